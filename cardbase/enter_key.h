// The Enter key of the notices that wait for Enter alone.
#pragma once

#include <string_view>

namespace cardbase {

// A raised key 50 by 24 pixels at x, y, its outline drawn again in
// `outline_colour`, "Enter" on it, and `what` beside it in `text_colour`;
// then keys are read until Enter.
void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what);

}  // namespace cardbase
