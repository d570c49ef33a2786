#include "cardbase/enter_key.h"

#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"

namespace cardbase {

using namespace screen;

void key_cap(int x, int y, const texts::ScreenText& label) {
    if (mono_display) {
        key_box(label.cells, x, y - 1, x + 50, y + 19, label.text.data());
        return;
    }
    button(x, y, x + 50, y + 24, 7, 15, 8);
    ink_black();
    draw_text(x + 5, y + 4, label);
}

void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what) {
    key_cap(x, y, texts::cardbase::enter_key);
    if (!mono_display) {
        set_ink(outline_colour);
        outline(x, y, x + 50, y + 24);
    }
    set_ink(text_colour);
    draw_text(x + 53, y + 4, what);
    read_until({keys::enter});
}

void unreadable_notice(std::uint16_t code) {
    std::string line(texts::cardbase::unreadable_pair.text);
    line += std::to_string(code);
    line += texts::cardbase::press_enter_tail.text;
    bottom_notice(line);
}

void bottom_notice(std::string_view text) {
    const int noted = screen::ink();
    screen::set_ink(7);
    dialogs::bottom_line_box(screen::counted_cells(text), text);
    screen::beep();
    screen::read_until({screen::keys::enter});
    screen::set_ink(noted);
}

}  // namespace cardbase
