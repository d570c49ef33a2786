// The paged help viewer: one engine for the F1 help (using the program) and
// the F3 help (the keyboard layout), each reading its help page file.
#pragma once

#include <array>
#include <cstdint>

#include "common/texts/screen_text.h"
#include "platform/core/dos_files.h"

namespace cardbase {

// A help page file is a row of pages without a header. A page holds 14
// lines of 136 bytes: a length byte (0 to 135), then the line's codes.
inline constexpr int help_lines = 14;
inline constexpr int help_line_size = 136;
inline constexpr int help_line_limit = 135;
inline constexpr int help_page_size = help_lines * help_line_size;
using HelpPage = std::array<std::uint8_t, help_page_size>;

// What tells the two helps apart.
struct HelpInstance {
    const char* file;
    int line_x;  // line k of a page is drawn at line_x, 28k + line_y0
    int line_y0;
    int mono_origin;  // on the monochrome display the whole help starts here
    const texts::ScreenText& intro_title;
    const texts::ScreenText& key_help;
    const texts::FreeText& title;
    const texts::FreeText& missing_file;
};

extern const HelpInstance f1_help;
extern const HelpInstance f3_help;

// The opening question and, on Enter, the pages.
void help_entry(const HelpInstance& help);
// 1 for Esc, 2 for Enter.
int help_intro(const HelpInstance& help);
void view_help_pages(const HelpInstance& help);
// True when the file opens, for reading and writing, in units of a page.
bool test_open_help(dos::File& file);
// The 14 lines in the ink; a length above 135 counts as 135.
void draw_help_page(const HelpInstance& help, const HelpPage& page);

}  // namespace cardbase
