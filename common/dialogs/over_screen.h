// Questions that come over whatever screen is up (the window's close
// button), and the window's title bar.
#pragma once

#include <string_view>

namespace dialogs {

// Asks `question` on the page on display, over the screen as it stands. When
// it returns false (go on) the area x1,y1-x2,y2 (viewport coordinates), the
// active page, the ink and the fill, and the last key read are as they were.
// When it returns true they are left as the question drew them, on the page
// on display, for the program's leaving screen.
bool ask_over_screen(int x1, int y1, int x2, int y2, bool (*question)());

// "QSL CardBase - GENERAL2.DTA": the program and the card file in use,
// with `mark` after it (a pair that may only be looked at).
void show_card_file_in_title(std::string_view program_title, std::string_view card_file,
                             std::string_view mark = {});

}  // namespace dialogs
