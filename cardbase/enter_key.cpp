/*
 * Puts notices together from fixed texts and a name or number for the bottom line, and draws an
 * Enter key with words beside it, then waits until Enter is read.
 */
#include "cardbase/enter_key.h"

#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"

namespace cardbase {

using namespace screen;

void enter_key_notice(int x, int y, int outline_colour, int text_colour, std::string_view what) {
    key_cap(x, y, texts::cardbase::enter_key, 50, outline_colour);
    set_ink(text_colour);
    // With the key at 230, 171 the words start at 283, 175.
    draw_text(x + 53, y + 4, what);
    read_until({keys::enter});
}

void unreadable_notice(std::uint16_t code) {
    std::string line(texts::cardbase::unreadable_pair.text);
    line += std::to_string(code);
    line += texts::cardbase::press_enter_tail.text;
    bottom_notice(line);
}

void history_in_way_notice(std::string_view head, const std::string& name) {
    std::string line(head);
    line += name;
    line += texts::cardbase::history_in_way_tail.text;
    bottom_notice(line);
}

}  // namespace cardbase
