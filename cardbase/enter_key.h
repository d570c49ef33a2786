// The keys drawn on the notices and questions.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/dialogs/dialogs.h"
#include "common/texts/screen_text.h"

namespace cardbase {

// The Enter key at x, y, its outline drawn again in `outline_colour`, and
// `what` beside it in `text_colour`; then keys are read until Enter.
void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what);

// The record manager's screens tell their notices on the bottom line.
using dialogs::bottom_notice;

// After a deletion or a correction: the notice that its card could not be
// kept in the history, once a run, when a file of that name is not one.
void history_notice();
// "The card file cannot be read (DOS error n). Press Enter." on the bottom line.
void unreadable_notice(std::uint16_t code);

}  // namespace cardbase
