// The converter's menu and the screens around it: title bar, item hints,
// title panel, help page, leave question, and the keys drawn on them.
#pragma once

#include "common/texts/screen_text.h"

namespace cardconv {

// The rectangles of the menu items, 1..3, on the band y 37 to 64.
inline constexpr int item_left[4] = {0, 0, 265, 536};
inline constexpr int item_right[4] = {0, 105, 380, 639};
inline constexpr int menu_top = 37, menu_bottom = 64;

// '1', '2', '3' or ';' (F1).
char converter_menu();
void draw_converter_screen();
void show_item_hint(int item);
void draw_title_panel();
void draw_help_screen();
void show_help();
void clear_to_black(int x1, int y1, int x2, int y2);
// True when the operator leaves with a lone Esc; false for Enter.
bool confirm_leave();
// The same question for the window's close button, which may come over any
// screen: Enter gives that screen back.
bool confirm_close();

// The Enter key at 230,171 and `caption` in white beside it; then keys are
// read until Enter.
void wait_for_enter();

}  // namespace cardconv
