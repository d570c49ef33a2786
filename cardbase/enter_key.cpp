#include "cardbase/enter_key.h"

#include "cardbase/texts.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"

namespace cardbase {

using namespace screen;

void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what) {
    const auto& enter = texts::cardbase::enter_key;
    button(x, y, x + 50, y + 24, 7, 15, 8);
    set_ink(outline_colour);
    outline(x, y, x + 50, y + 24);
    ink_black();
    draw_text(x + 5, y + 4, enter);
    set_ink(text_colour);
    draw_text(x + 53, y + 4, what);
    read_until({keys::enter});
}

}  // namespace cardbase
