// One-line boxes and the bottom-line notice, the screen border, the leave
// question, the correction prompt, the printer readiness check and the
// upper-casing of typed input.
#pragma once

#include <string>
#include <string_view>

#include "common/texts/screen_text.h"

namespace dialogs {

// The prompt strip at the foot of the record manager's screens.
inline constexpr int bottom_line_left = 4, bottom_line_top = 447, bottom_line_right = 635,
                     bottom_line_bottom = 477;

// A solid block in the ink with black text centred on the screen width.
void message_box(int cells, int x1, int y1, int x2, int y2, std::string_view text);
void bottom_line_box(int cells, std::string_view text);
// A notice on the bottom line with a beep, standing until Enter; the ink is
// the caller's again afterwards.
void bottom_notice(std::string_view text);
// The bar at the top of a screen in the current ink: `caption` at its left,
// `centre` in the middle, `right` (if any) at x 550, all in black; the ink
// is the caller's again afterwards.
void heading_bar(std::string_view caption, std::string_view centre, std::string_view right = {});
// Clears the screen and frames it; the converter's screen ends at row 347.
void clear_to_border(int bottom = 479);
void show_correction_prompt();
// True once the printer is ready, false when the operator gave up with Esc.
bool wait_printer_ready(int printer);
void upcase_ascii_letters(std::string& text);

// The texts of the leave question, which both programs ask alike.
struct LeaveQuestion {
    const texts::ScreenText& question;
    const texts::ScreenText& enter_key;
    std::string_view enter_caption;
    const texts::ScreenText& esc_key;
    std::string_view esc_caption;
    int key_outline;  // the keys' outline colour; negative: none
};
// The panel with the question, Enter and Esc; true when a lone Esc leaves,
// false for Enter.
bool ask_leave(const LeaveQuestion& texts);

}  // namespace dialogs
