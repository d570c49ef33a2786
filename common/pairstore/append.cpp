#include "common/pairstore/append.h"

#include <algorithm>
#include <cstdint>

#include "common/pairstore/compact.h"
#include "common/pairstore/pair_lock.h"

namespace pairstore {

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

// Opens both files again when another program's deletion put new ones
// under their names: a write always goes to the files that stand there now.
// Then measures both, in whole units.
bool follow_renames(Pair& pair, std::int32_t& cards, std::int32_t& entries) {
    bool bound = false;
    std::int64_t card_bytes = 0, entry_bytes = 0;
    if (!step_ok([&] {
            bound = dos::still_bound(pair.record_file, &card_bytes) &&
                    dos::still_bound(pair.index_file, &entry_bytes);
        }))
        return false;
    if (bound) {
        // The looks that found them bound measured them too.
        cards = static_cast<std::int32_t>(
            std::min<std::int64_t>(card_bytes / pair.edition->record_size, INT32_MAX));
        entries = static_cast<std::int32_t>(
            std::min<std::int64_t>(entry_bytes / pair.edition->entry_size, INT32_MAX));
        return true;
    }
    return step_ok([&] { dos::open_file(pair.record_file, record_unit(pair)); }) &&
           step_ok([&] { dos::open_file(pair.index_file, entry_unit(pair)); }) &&
           size_of(pair.record_file, cards) && size_of(pair.index_file, entries);
}

}  // namespace

Append append_card(Pair& pair, std::int32_t& number, const std::uint8_t* record, const std::uint8_t* entry) {
    const WriteLock lock;
    if (lock.busy()) return Append::busy;
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return Append::busy;
    // Measured again under the lock: another program may have added or
    // deleted cards since this one last wrote.
    std::int32_t cards = 0, entries = 0;
    if (!follow_renames(pair, cards, entries)) return Append::not_stored;
    if (cards >= max_cards) return Append::not_stored;
    if (entries < cards) {
        if (!complete_index(pair, cards, entries))
            return cut_back(pair.index_file, entries) ? Append::not_stored : Append::damaged;
        entries = cards;
    }
    // An index longer than its card file keeps its extra entries; the one the
    // new entry replaces is put back if the card cannot be stored.
    Bytes replaced(static_cast<std::size_t>(pair.edition->entry_size));
    const bool replaces = entries > cards;
    if (replaces && !(step_ok([&] { dos::seek_unit(pair.index_file, cards); }) &&
                      step_ok([&] { dos::read_unit(pair.index_file, replaced.data()); })))
        return Append::not_stored;
    // Both seeks before the first write: a seek that fails leaves nothing to
    // take back.
    if (!step_ok([&] { dos::seek_unit(pair.record_file, cards); }) ||
        !step_ok([&] { dos::seek_unit(pair.index_file, cards); }))
        return Append::not_stored;
    const bool card_written = step_ok([&] { dos::write_unit(pair.record_file, record); });
    // On the disk before the screen says stored and shows the next blank
    // card, the card first: an entry never stands for a card the disk lost.
    const bool stored = card_written && step_ok([&] { dos::write_unit(pair.index_file, entry); }) &&
                        step_ok([&] { dos::flush_file(pair.record_file); }) &&
                        step_ok([&] { dos::flush_file(pair.index_file); });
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

Opened open_for_append(Pair& pair, std::int32_t& number) {
    const WriteLock lock;
    if (lock.busy()) return Opened::busy;
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return Opened::busy;
    // Both opens are tried, as the pair's open test does.
    const bool record_opened = step_ok([&] { dos::open_file(pair.record_file, record_unit(pair)); });
    const bool index_opened = step_ok([&] { dos::open_file(pair.index_file, entry_unit(pair)); });
    const bool opened = record_opened && index_opened;
    std::int32_t cards = 0, entries = 0;
    if (!opened || !size_of(pair.record_file, cards) || !size_of(pair.index_file, entries))
        return Opened::failed;
    number = cards;
    if (cards >= max_cards) return Opened::full;
    if (entries < cards && !complete_index(pair, cards, entries)) {
        cut_back(pair.index_file, entries);
        return Opened::failed;
    }
    return Opened::ready;
}

bool close_checked(dos::File& file) {
    if (file.fd < 0) return true;
    return step_ok([&] { dos::close_file(file); });
}

}  // namespace pairstore
