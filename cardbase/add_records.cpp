#include "cardbase/add_records.h"

#include "cardbase/enter_key.h"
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

// Runs one file step and tells whether it failed. The I/O status keeps its
// rule: a failure replaces the code, a success leaves it as it was.
template <class Step>
bool step_ok(Step step) {
    const std::uint16_t before = dos::io_result();
    step();
    const std::uint16_t code = dos::io_result();
    dos::set_io_status(code != 0 ? code : before);
    return code == 0;
}

bool size_of(dos::File& file, std::int32_t& units) {
    return step_ok([&] { units = dos::file_size(file); });
}

// Cuts a file back to `units` and checks that it took. Always cut: a write
// that failed may have left part of a unit, which the size in units hides.
bool cut_back(dos::File& file, std::int32_t units) {
    std::int32_t now = -1;
    return step_ok([&] { dos::truncate_units(file, units); }) && size_of(file, now) && now == units;
}

enum class Append { stored, not_stored, damaged };

// Appends the card at the end of the card file and its entry at the same
// number. Both sizes are measured first and nothing is written when a size,
// a seek or the index's completion fails; on a failed write each file goes
// back to exactly what it held, and a file that cannot be put back is told
// apart, without cutting the other to match.
Append append_card(records::RecordFiles& pair, std::int32_t& number, const records::DataRecord& record,
                   const records::IndexEntry& entry) {
    std::int32_t cards = 0, entries = 0;
    if (!size_of(pair.record_file, cards) || !size_of(pair.index_file, entries)) return Append::not_stored;
    if (cards >= max_records) return Append::not_stored;
    if (entries < cards) {
        if (!records::complete_index(pair, cards, entries))
            return cut_back(pair.index_file, entries) ? Append::not_stored : Append::damaged;
        entries = cards;
    }
    // An index longer than its card file keeps its extra entries; the one the
    // new entry replaces is put back if the card cannot be stored.
    records::IndexEntry replaced{};
    const bool replaces = entries > cards;
    if (replaces && !(step_ok([&] { dos::seek_unit(pair.index_file, cards); }) &&
                      step_ok([&] { dos::read_unit(pair.index_file, replaced.data()); })))
        return Append::not_stored;
    // Both seeks before the first write: a seek that fails leaves nothing to
    // take back.
    if (!step_ok([&] { dos::seek_unit(pair.record_file, cards); }) ||
        !step_ok([&] { dos::seek_unit(pair.index_file, cards); }))
        return Append::not_stored;
    const bool card_written = step_ok([&] { dos::write_unit(pair.record_file, record.data()); });
    const bool stored = card_written && step_ok([&] { dos::write_unit(pair.index_file, entry.data()); });
    if (stored) {
        number = cards;
        return Append::stored;
    }
    bool back = cut_back(pair.record_file, cards);
    if (card_written || replaces) {
        if (replaces)
            back = step_ok([&] { dos::seek_unit(pair.index_file, cards); }) &&
                   step_ok([&] { dos::write_unit(pair.index_file, replaced.data()); }) && back;
        else
            back = cut_back(pair.index_file, entries) && back;
    }
    return back ? Append::not_stored : Append::damaged;
}

// Opens the pair for appending and makes its index as long as its card
// file; the card count, or nothing when the pair cannot take cards now.
enum class Opened { ready, full, failed };
Opened open_for_append(records::RecordFiles& pair, std::int32_t& number) {
    // Both opens are tried, as the pair's open test does.
    const bool record_opened = step_ok([&] { dos::open_file(pair.record_file, ed::record_size); });
    const bool index_opened = step_ok([&] { dos::open_file(pair.index_file, ed::entry_size); });
    const bool opened = record_opened && index_opened;
    std::int32_t cards = 0, entries = 0;
    if (!opened || !size_of(pair.record_file, cards) || !size_of(pair.index_file, entries))
        return Opened::failed;
    number = cards;
    if (cards >= max_records) return Opened::full;
    if (entries < cards && !records::complete_index(pair, cards, entries)) {
        cut_back(pair.index_file, entries);
        return Opened::failed;
    }
    return Opened::ready;
}

// Closes what is open; false when a flush or a close failed, so that the
// cards may not be on the disk.
bool close_checked(dos::File& file) {
    if (file.fd < 0) return true;
    return step_ok([&] { dos::close_file(file); });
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
    std::int32_t number = 0;
    switch (open_for_append(pair, number)) {
        case Opened::ready:
            break;
        case Opened::full:
            bottom_notice(t::file_full);
            records::close_pair(pair);
            return;
        case Opened::failed:
            bottom_notice(t::cannot_store);
            close_checked(pair.record_file);
            close_checked(pair.index_file);
            return;
    }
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
        const Append appended = append_card(pair, number, record, entry);
        if (appended != Append::stored) {
            bottom_notice(appended == Append::damaged ? t::not_taken_back : t::not_stored);
            break;
        }
        set_ink(7);
        dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        for (;;) {
            const std::uint8_t key = read_until({keys::ctrl_c, keys::enter});
            if (key == keys::ctrl_c) break;
            // The card just written, counted from 1.
            const int m = number + 1;
            if (!close_checked(pair.record_file)) bottom_notice(t::not_saved);
            set_ink(7);
            dialogs::show_correction_prompt();
            correct_record(record, m, pair.record_file, entry, pair.index_file);
            set_ink(7);
            dialogs::bottom_line_box(t::added_instruction.cells, t::added_instruction);
        }
        ++number;
    }
    // Both are closed, whatever the first close gave.
    const bool record_saved = close_checked(pair.record_file);
    const bool index_saved = close_checked(pair.index_file);
    if (!record_saved || !index_saved) bottom_notice(t::not_saved);
}

}  // namespace cardbase
