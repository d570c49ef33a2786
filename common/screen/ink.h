// The ink with its monochrome rule, frames, buttons, key boxes, panels and
// the warning beep.
#pragma once

#include "common/texts/screen_text.h"

namespace screen {

// The palette's colours by name, as set_ink takes them.
namespace colour {
inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
                     light_grey = 7, dark_grey = 8, light_blue = 9, light_green = 10, light_cyan = 11,
                     light_red = 12, light_magenta = 13, yellow = 14, white = 15;
}  // namespace colour

// True once open_graphics found the Hercules adapter.
extern bool mono_display;

// Detects the adapter and enters the program's mode.
void open_graphics();
void set_ink(int colour);  // non-zero becomes 15 on the monochrome display
void ink_black();
void ink_white();
int ink();
void clear_screen();
void set_background(int colour);
void beep();

void hline(int x1, int x2, int y);
void outline(int x1, int y1, int x2, int y2);
void double_frame(int x1, int y1, int x2, int y2);
void filled_frame(int x1, int y1, int x2, int y2);
void cleared_frame(int x1, int y1, int x2, int y2);
void key_box(int cells, int x1, int y1, int x2, int y2, const char* text);
// A key of the keyboard drawn on a notice or question: raised, `width` by 24
// pixels at x, y with its label in black, its outline drawn again in
// `outline_colour` when that is not negative; on the monochrome display a
// framed key, whose black label on black could not be seen.
void key_cap(int x, int y, const texts::ScreenText& label, int width = 50, int outline_colour = -1);
void button(int x1, int y1, int x2, int y2, int face, int light, int shadow);
void panel(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4);

// x1 + round(span / 2) with halves away from zero, as boxes centre captions.
int centred_offset(int x1, int x2, int cells);

}  // namespace screen
