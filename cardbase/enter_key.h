// The keys drawn on the notices and questions.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/texts/screen_text.h"

namespace cardbase {

// A raised key 50 by 24 pixels at x, y with its label; on the monochrome
// display a framed key, whose label black on black could not be seen.
void key_cap(int x, int y, const texts::ScreenText& label);

// The Enter key at x, y, its outline drawn again in `outline_colour`, and
// `what` beside it in `text_colour`; then keys are read until Enter.
void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what);

// A notice on the bottom line with a beep, standing until Enter; the ink is
// the caller's again afterwards.
void bottom_notice(std::string_view text);
// "The card file cannot be read (DOS error n). Press Enter." on the bottom line.
void unreadable_notice(std::uint16_t code);

}  // namespace cardbase
