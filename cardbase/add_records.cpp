/*
 * Appends newly typed cards to the given pair until the key "0" is typed or something stops the
 * run. A card goes from new_record_screen and type_remaining_fields into a record, its index entry
 * is derived from that record, and append_card writes both. Once stored, the card can be corrected
 * repeatedly before the next blank form. The results of opening, appending and closing go to
 * carry_failure, while notices tell the user. Leaving the outer loop closes both files.
 */
#include "cardbase/add_records.h"

#include "cardbase/enter_key.h"
#include "cardbase/record_form.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/pairstore/append.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
namespace ed = records::edition;
using namespace screen;

using pairstore::Append;
using pairstore::close_checked;
using pairstore::Opened;
using pairstore::Saved;

void free_space_notice() {
    // A card takes one record and one index entry, so the divisor is both sizes together. Whole
    // division drops the rest: if the two came to 300 bytes, 1000 free bytes would give 3 cards.
    const std::int32_t cards = dos::free_space() / (ed::record_size + ed::entry_size);
    panel(10, 13, 260, 100, 8, 7, 0, 2);
    set_ink(colour::blue);
    draw_text(30, 37, t::free_space_line);
    set_ink(colour::brown);
    std::string line(t::free_space_label.text);
    line += std::to_string(cards);
    line += t::free_space_unit.text;
    draw_text(30, 67, line);
    // The notice stands for two seconds and waits for no key.
    plat::delay_ms(2000);
}

void type_remaining_fields(records::DataRecord& record, const std::string& key1) {
    // The key was typed on new_record_screen, so it is stored without asking and the loop starts
    // at row 2. Rows count from 1 but the arrays from 0: row 2 uses fields[1].
    records::set_field_text(record, ed::fields[0], key1);
    ink_white();
    for (int row = 2; row <= ed::field_count; ++row) {
        const auto& r = ed::rows[row - 1];
        const records::Field& field = ed::fields[row - 1];
        std::string text;
        do {
            // An empty second field is asked for again; the later ones may stay empty.
            edit_line(r.mode, r.text_x, r.text_y, r.limit_adding, text, field.capacity);
        } while (row == 2 && text.empty());
        records::set_field_text(record, field, text);
    }
}

void add_records(records::RecordFiles& pair) {
    if (pair.read_only) {
        bottom_notice(t::read_only_pair);
        return;
    }
    if (!dosui::write_probe()) return;
    free_space_notice();
    const auto opened = pairstore::open_for_append(pair);
    pairstore::carry_failure(opened);
    std::int32_t number = opened.value;
    switch (opened.outcome) {
        case Opened::ready:
            break;
        case Opened::full:
            bottom_notice(t::file_full);
            pairstore::close_pair(pair);
            return;
        case Opened::busy:
            bottom_notice(t::card_file_busy);
            return;
        case Opened::failed:
            bottom_notice(t::cannot_store);
            pairstore::carry_failure(close_checked(pair.record_file));
            pairstore::carry_failure(close_checked(pair.index_file));
            return;
    }
    std::string key1;
    for (;;) {
        // Numbers count from 0: 32766 is still taken, 32767 ends the run before a form is shown.
        if (number >= max_records) {
            bottom_notice(t::file_full);
            break;
        }
        new_record_screen(key1, pair.record_name, number);
        if (key1 == "0") break;
        records::DataRecord record{};
        type_remaining_fields(record, key1);
        records::IndexEntry entry = records::entry_of(record);
        const auto appended = pairstore::append_card(pair, record.data(), entry.data());
        pairstore::carry_failure(appended);
        if (appended.is(Append::busy)) {
            bottom_notice(t::card_file_busy);
            break;
        }
        if (!appended.is(Append::stored)) {
            bottom_notice(appended.is(Append::damaged) ? t::not_taken_back : t::not_stored);
            break;
        }
        // The number append_card gives replaces the one shown on the form; the correction and the
        // next form count from it.
        number = appended.value;
        set_ink(colour::light_grey);
        dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        for (;;) {
            const std::uint8_t key = read_until({keys::ctrl_c, keys::enter});
            if (key == keys::ctrl_c) break;
            // The card just written, counted from 1.
            const int m = number + 1;
            const auto closed = close_checked(pair.record_file);
            pairstore::carry_failure(closed);
            if (closed.is(Saved::not_saved)) bottom_notice(t::not_saved);
            set_ink(colour::light_grey);
            dialogs::show_correction_prompt();
            // After true the instruction returns and the card can be corrected again; false goes
            // on to the next card, as Ctrl-C does.
            if (!correct_record(record, m, pair, entry)) break;
            set_ink(colour::light_grey);
            dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        }
        ++number;
    }
    // Both are closed, whatever the first close gave.
    const auto record_saved = close_checked(pair.record_file);
    pairstore::carry_failure(record_saved);
    const auto index_saved = close_checked(pair.index_file);
    pairstore::carry_failure(index_saved);
    if (record_saved.is(Saved::not_saved) || index_saved.is(Saved::not_saved)) bottom_notice(t::not_saved);
}

}  // namespace cardbase
