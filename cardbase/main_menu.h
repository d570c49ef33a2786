// The main menu, its screen, the leave question and the closing screen.
#pragma once

#include <string>
#include <string_view>

namespace cardbase {

// "1".."5", ';' for F1 or '=' for F3.
char main_menu();
void draw_main_screen();
void show_menu_hint(int item);
int hint_cells(std::string_view text);
struct DateTexts {
    std::string date;
    std::string weekday;
};
DateTexts format_date(int year, int month, int day, int weekday);
void blank_area(int x1, int y1, int x2, int y2);
bool confirm_leave();
// The same question for the window's close button, which may come over any
// screen: Enter gives that screen back.
bool confirm_close();
void closing_screen();
void closing_pause();
// The leave question asked by the window's close button over any screen:
// Enter goes back to it, a lone Esc leaves as the menu's leave does.
void leave_on_close();

// The menu buttons' columns, by item 1..5; all span y 37 to 65.
inline constexpr int button_left[6] = {0, 0, 120, 256, 395, 536};
inline constexpr int button_right[6] = {0, 80, 216, 352, 512, 639};

}  // namespace cardbase
