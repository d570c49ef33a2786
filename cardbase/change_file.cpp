#include "cardbase/change_file.h"

#include "cardbase/delete_record.h"
#include "cardbase/enter_key.h"
#include "cardbase/record_form.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/dos/file_list.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
using namespace screen;

namespace {

void change_screen(const std::string& record_name) {
    set_background(1);
    ink_white();
    dialogs::clear_to_border();
    set_ink(colour::yellow);
    record_header(t::change_caption, record_name, -1);
    set_ink(colour::light_cyan);
    draw_text(10, 55, t::change_instruction1);
    draw_text(10, 80, t::change_instruction2);
    filled_frame(5, 105, 120, 135);
    ink_black();
    draw_text(28, 115, t::file_name_caption);
    ink_white();
    set_ink(colour::light_grey);
    filled_frame(4, 138, 635, 477);
    ink_black();
    outline(6, 140, 633, 170);
    draw_text(centre_x_for_length(t::file_list_heading.cells), 152, t::file_list_heading);
    dosui::list_files(".DTA", false);
    set_ink(colour::light_cyan);
    plat::screen().set_visual_page(state.display_page);
}

std::uint16_t refuse(std::uint16_t code) {
    std::string line(t::pair_not_made.text);
    line += std::to_string(code);
    line += t::press_enter_tail.text;
    bottom_notice(line);
    return code;
}

// Makes the missing files of a pair that did not open; 0, or the code that
// stood in the way (with its notice shown).
std::uint16_t make_missing_files(records::RecordFiles& pair) {
    const auto made = pairstore::make_pair(pair);
    switch (made.outcome) {
        case pairstore::Made::made:
            return 0;
        case pairstore::Made::busy:
            bottom_notice(t::card_file_busy);
            return dos::code::access_denied;
        case pairstore::Made::index_alone:
            bottom_notice(t::index_without_cards);
            return made.code;
        case pairstore::Made::refused:
            break;
    }
    return refuse(made.code);
}

}  // namespace

void change_data_file(records::RecordFiles& pair) {
    if (!pair.read_only && !dosui::write_probe()) return;
    plat::screen().set_active_page(state.display_page);
    const std::string old_record_name = pair.record_name, old_index_name = pair.index_name;
    const bool old_read_only = pair.read_only;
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
            // It comes back as it was: one only looked at stays so.
            if (pair.record_name != old_record_name) {
                records::bind_pair(pair, old_record_name, old_index_name);
                pair.read_only = old_read_only;
            }
            return;
        }
        dialogs::upcase_ascii_letters(text);
        // TEMP.DTA is the work copy of every deletion's index: a pair of
        // that name would be emptied by the first deletion.
        const pairstore::BaseName named = pairstore::pair_base(text);
        if (named.rule == pairstore::NameRule::reserved) {
            bottom_notice(t::temp_refused);
            continue;
        }
        const std::string record_name = pairstore::record_name_of(named.base);
        const std::string index_name = pairstore::index_name_of(named.base);
        // The other edition's cards are not this program's to write: not
        // even an index is made for them.
        if (pairstore::of_other_edition(records::own_edition(), record_name, index_name)) {
            bottom_notice(t::other_edition);
            continue;
        }
        records::bind_pair(pair, record_name, index_name);
        if (pairstore::open_as_found(pair).is(pairstore::Opening::open)) {
            if (!pair.read_only) pairstore::complete_short_index(pair);
            return;
        }
        if (!dos::folder_takes_files()) {
            bottom_notice(t::read_only_folder);
            continue;
        }
        if (make_missing_files(pair) == 0) return;
    }
}

}  // namespace cardbase
