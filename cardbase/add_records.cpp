#include "cardbase/add_records.h"

#include "cardbase/record_form.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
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

void bottom_notice(std::string_view text) {
    set_ink(7);
    dialogs::bottom_line_box(counted_cells(text), text);
    beep();
    read_until({keys::enter});
}

// Appends the card and its entry at `number`; on any failure both files are
// cut back to what they held, so no half card and no lonely entry remain.
bool append_card(records::RecordFiles& pair, int number, const records::DataRecord& record,
                 const records::IndexEntry& entry) {
    const std::uint16_t earlier = dos::io_result();
    dos::seek_unit(pair.record_file, number);
    dos::write_unit(pair.record_file, record.data());
    std::uint16_t failed = dos::io_result();
    if (failed == 0) {
        dos::seek_unit(pair.index_file, number);
        dos::write_unit(pair.index_file, entry.data());
        failed = dos::io_result();
    }
    if (failed == 0 && earlier == 0) return true;
    dos::truncate_units(pair.record_file, number);
    dos::truncate_units(pair.index_file, number);
    dos::io_result();
    return false;
}

}  // namespace

void free_space_notice() {
    const std::int32_t cards = dos::free_space() / (ed::record_size + ed::entry_size);
    panel(10, 13, 260, 100, 8, 7, 0, 2);
    set_ink(1);
    draw_text(30, 37, t::free_space_line);
    set_ink(6);
    std::string line(t::free_space_label.text);
    line += std::to_string(cards);
    line += t::free_space_unit.text;
    draw_text(30, 67, line);
    plat::delay_ms(2000);
}

void type_remaining_fields(records::DataRecord& record, const std::string& key1) {
    records::set_field_text(record, ed::fields[0], key1);
    ink_white();
    for (int row = 2; row <= ed::field_count; ++row) {
        const auto& r = ed::rows[row - 1];
        const records::Field& field = ed::fields[row - 1];
        std::string text;
        do {
            edit_line(r.mode, r.text_x, r.text_y, r.limit_adding, text, field.capacity);
        } while (row == 2 && text.empty());
        records::set_field_text(record, field, text);
    }
}

void add_records(records::RecordFiles& pair) {
    if (!dosui::write_probe()) return;
    free_space_notice();
    dos::open_file(pair.record_file, ed::record_size);
    dos::open_file(pair.index_file, ed::entry_size);
    int number = dos::file_size(pair.record_file);
    // Entry k belongs to record k: new entries go where their records go,
    // even when a pair from elsewhere has more or fewer entries than records.
    records::complete_index(pair);
    dos::seek_unit(pair.record_file, number);
    dos::seek_unit(pair.index_file, number);
    std::string key1;
    for (;;) {
        if (number >= max_records) {
            bottom_notice(t::file_full);
            break;
        }
        new_record_screen(key1, pair.record_name, number);
        if (key1 == "0") break;
        records::DataRecord record{};
        type_remaining_fields(record, key1);
        records::IndexEntry entry = records::entry_of(record);
        if (!append_card(pair, number, record, entry)) {
            bottom_notice(t::not_stored);
            break;
        }
        set_ink(7);
        dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        for (;;) {
            const std::uint8_t key = read_until({keys::ctrl_c, keys::enter});
            if (key == keys::ctrl_c) break;
            const int m = dos::file_position(pair.record_file);
            dos::close_file(pair.record_file);
            set_ink(7);
            dialogs::show_correction_prompt();
            correct_record(record, m, pair.record_file, entry, pair.index_file);
            set_ink(7);
            dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        }
        ++number;
    }
    records::close_pair(pair);
}

}  // namespace cardbase
