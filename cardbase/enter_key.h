// The keys drawn on the notices and questions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dialogs/dialogs.h"
#include "common/texts/screen_text.h"

namespace cardbase {

// The Enter key at x, y, its outline drawn again in `outline_colour`, and
// `what` beside it in `text_colour`; then keys are read until Enter.
void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what);

// The record manager's screens tell their notices on the bottom line.
using dialogs::bottom_notice;

// A deletion or a correction refused because the file `name` stands in the
// history's place; `head` says which ("Card not deleted: ").
void history_in_way_notice(std::string_view head, const std::string& name);
// "The card file cannot be read (DOS error n). Press Enter." on the bottom line.
void unreadable_notice(std::uint16_t code);

}  // namespace cardbase
