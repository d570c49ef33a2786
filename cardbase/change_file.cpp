#include "cardbase/change_file.h"

#include <algorithm>

#include "cardbase/delete_record.h"
#include "cardbase/enter_key.h"
#include "cardbase/record_form.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/dos/file_list.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
namespace ed = records::edition;
using namespace screen;

namespace {

void change_screen(const std::string& record_name) {
    set_background(1);
    ink_white();
    dialogs::clear_to_border();
    set_ink(14);
    record_header(t::change_caption, record_name, -1);
    set_ink(11);
    draw_text(10, 55, t::change_instruction1);
    draw_text(10, 80, t::change_instruction2);
    filled_frame(5, 105, 120, 135);
    ink_black();
    draw_text(28, 115, t::file_name_caption);
    ink_white();
    set_ink(7);
    filled_frame(4, 138, 635, 477);
    ink_black();
    outline(6, 140, 633, 170);
    draw_text(centre_x_for_length(t::file_list_heading.cells), 152, t::file_list_heading);
    dosui::list_files(".DTA", false);
    set_ink(11);
    plat::screen().set_visual_page(state.display_page);
}

std::uint16_t refuse(std::uint16_t code) {
    std::string line(t::pair_not_made.text);
    line += std::to_string(code);
    line += t::press_enter_tail.text;
    bottom_notice(line);
    return code;
}

// Makes the missing files of a pair that did not open, never emptying one
// that is there: neither file gives a new empty pair, a card file alone
// gets its index made from its cards. 0, or the code that stood in the way
// (with its notice shown).
std::uint16_t make_pair(records::RecordFiles& pair) {
    const bool cards_there = dos::file_exists(pair.record_name);
    const bool index_there = dos::file_exists(pair.index_name);
    if (const std::uint16_t s = dos::io_result(); s != 0) return refuse(s);
    if (index_there && !cards_there) {
        bottom_notice(t::index_without_cards);
        return 2;
    }
    if (cards_there && index_there) {
        // Both are there and would not open: say why.
        std::uint16_t s = records::open_status(pair.record_file, ed::record_size);
        if (s == 0) s = records::open_status(pair.index_file, ed::entry_size);
        return s == 0 ? 0 : refuse(s);
    }
    if (cards_there) {
        dos::open_file(pair.record_file, ed::record_size);
        if (dos::io_status() == 0) dos::create_new_file(pair.index_file, ed::entry_size);
        const std::int32_t cards = std::min(dos::file_size(pair.record_file), records::max_cards);
        if (dos::io_status() == 0) records::complete_index(pair, cards, 0);
    } else {
        dos::create_new_file(pair.record_file, ed::record_size);
        if (dos::io_status() == 0) dos::create_new_file(pair.index_file, ed::entry_size);
    }
    const std::uint16_t s = dos::io_result();
    if (s != 0) {
        const bool made_cards = !cards_there && pair.record_file.fd >= 0;
        const bool made_index = pair.index_file.fd >= 0;
        if (pair.record_file.fd >= 0) dos::close_file(pair.record_file);
        if (pair.index_file.fd >= 0) dos::close_file(pair.index_file);
        // What this step made goes again, so that no half pair stays.
        if (made_cards) dos::erase_file(pair.record_file);
        if (made_index) dos::erase_file(pair.index_file);
        dos::io_result();
        return refuse(s);
    }
    // Closing the new pair is guarded: files that cannot be closed end the
    // program.
    dos::close_file(pair.record_file);
    dos::guard();
    dos::close_file(pair.index_file);
    dos::guard();
    return 0;
}

}  // namespace

void change_data_file(records::RecordFiles& pair) {
    if (!dosui::write_probe()) return;
    plat::screen().set_active_page(state.display_page);
    const std::string old_record_name = pair.record_name, old_index_name = pair.index_name;
    for (;;) {
        change_screen(pair.record_name);
        std::string text;
        do {
            text.clear();
            edit_line(2, 130, 115, 194, text);
        } while (text != "0" && text.size() < 2);
        if (text == "0") {
            // A pair that could not be made is not kept: back to the one the
            // item started with.
            if (pair.record_name != old_record_name)
                records::bind_pair(pair, old_record_name, old_index_name);
            return;
        }
        dialogs::upcase_ascii_letters(text);
        // TEMP.DTA is the work copy of every deletion's index: a pair of
        // that name would be emptied by the first deletion.
        if (text == "TEMP") {
            bottom_notice(t::temp_refused);
            continue;
        }
        records::bind_pair(pair, text + ".DTA", text + ".IDX");
        if (records::test_open_pair(pair.record_file, pair.index_file)) return;
        if (make_pair(pair) == 0) return;
    }
}

}  // namespace cardbase
