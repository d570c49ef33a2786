// The time of day in seven-segment digits, for the main menu's header bar.
#pragma once

#include <string>
#include <string_view>

namespace plat {
class Framebuffer;
}

namespace cardbase {

// A clock character takes a cell 16 pixels wide and draws within columns
// 0..11 and rows 0..16 of it, in the current colour. Digits and ":" only;
// any other character takes its cell and draws nothing.
inline constexpr int clock_cell_width = 16;
void draw_clock_char(char ch, int x, int y);
void draw_clock_char(plat::Framebuffer& fb, char ch, int x, int y);
// The characters from left to right, 16 pixels apart (the first 160).
void draw_clock_text(int x, int y, std::string_view text);
void draw_clock_text(plat::Framebuffer& fb, int x, int y, std::string_view text);

// The clock as it stands on the screen: what it drew and where, and the
// colour of the area under it, in which it wipes old digits out.
struct ClockFace {
    int x = 0, y = 0;
    int background = 0;
    int hour = 0, minute = 0, second = 0;
    std::string hours, minutes, seconds;  // the two-digit texts drawn
};
// hh:mm:ss, two digits each.
std::string clock_text(const ClockFace& face);
// Draws the whole time in black at x, y; the ink is the background again.
ClockFace draw_clock_face(int x, int y, int hour, int minute, int second);
// Redraws only the digits that changed: seconds, then minutes, then hours.
void advance_clock(ClockFace& face, int hour, int minute, int second);

// Shows the running time at x, y until a key is waiting (the key stays
// unread), the area under it being of the current colour. `text` holds the
// last time shown, hh:mm:ss.
void run_clock(std::string& text, int x, int y);

}  // namespace cardbase
