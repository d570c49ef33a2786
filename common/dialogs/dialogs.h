// One-line boxes, the screen border, the correction prompt, the printer
// readiness check and the upper-casing of typed input.
#pragma once

#include <string>
#include <string_view>

namespace dialogs {

// The prompt strip at the foot of the record manager's screens.
inline constexpr int bottom_line_left = 4, bottom_line_top = 447, bottom_line_right = 635,
                     bottom_line_bottom = 477;

// A solid block in the ink with black text centred on the screen width.
void message_box(int cells, int x1, int y1, int x2, int y2, std::string_view text);
void bottom_line_box(int cells, std::string_view text);
// Clears the screen and frames it; the converter's screen ends at row 347.
void clear_to_border(int bottom = 479);
void show_correction_prompt();
// True once the printer is ready, false when the operator gave up with Esc.
bool wait_printer_ready(int printer);
void upcase_ascii_letters(std::string& text);

}  // namespace dialogs
