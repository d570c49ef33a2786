#include "common/pairstore/append.h"

#include <algorithm>
#include <cstdint>

#include "common/pairstore/answer.h"
#include "common/pairstore/compact.h"
#include "common/pairstore/pair_lock.h"

namespace pairstore {

namespace {

bool size_of(Steps& steps, dos::File& file, std::int32_t& units) {
    return steps.run([&] { units = dos::file_size(file); });
}

// Cuts a file back to `units` and checks that it took. Always cut: a write
// that failed may have left part of a unit, which the size in units hides.
bool cut_back(Steps& steps, dos::File& file, std::int32_t units) {
    std::int32_t now = -1;
    return steps.run([&] { dos::truncate_units(file, units); }) && size_of(steps, file, now) && now == units;
}

// Opens both files again when another program's deletion put new ones
// under their names: a write always goes to the files that stand there now.
// Then measures both, in whole units.
bool follow_renames(Steps& steps, Pair& pair, std::int32_t& cards, std::int32_t& entries) {
    bool bound = false;
    std::int64_t card_bytes = 0, entry_bytes = 0;
    if (!steps.run([&] {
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
    return steps.run([&] { dos::open_file(pair.record_file, record_unit(pair)); }) &&
           steps.run([&] { dos::open_file(pair.index_file, entry_unit(pair)); }) &&
           size_of(steps, pair.record_file, cards) && size_of(steps, pair.index_file, entries);
}

}  // namespace

Answer<Append, std::int32_t> append_card(Pair& pair, const std::uint8_t* record, const std::uint8_t* entry) {
    const WriteLock lock;
    if (lock.busy()) return {Append::busy};
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return {Append::busy};
    Steps steps;
    // Measured again under the lock: another program may have added or
    // deleted cards since this one last wrote.
    std::int32_t cards = 0, entries = 0;
    if (!follow_renames(steps, pair, cards, entries)) return steps.answer(Append::not_stored);
    if (cards >= max_cards) return {Append::not_stored};
    if (entries < cards) {
        const auto completed = complete_index(pair, cards, entries);
        steps.note(completed);
        if (!completed.is(Completed::completed))
            return steps.answer(cut_back(steps, pair.index_file, entries) ? Append::not_stored
                                                                          : Append::damaged);
        entries = cards;
    }
    // An index longer than its card file keeps its extra entries; the one the
    // new entry replaces is put back if the card cannot be stored.
    Bytes replaced(static_cast<std::size_t>(pair.edition->entry_size));
    const bool replaces = entries > cards;
    if (replaces && !(steps.run([&] { dos::seek_unit(pair.index_file, cards); }) &&
                      steps.run([&] { dos::read_unit(pair.index_file, replaced.data()); })))
        return steps.answer(Append::not_stored);
    // Both seeks before the first write: a seek that fails leaves nothing to
    // take back.
    if (!steps.run([&] { dos::seek_unit(pair.record_file, cards); }) ||
        !steps.run([&] { dos::seek_unit(pair.index_file, cards); }))
        return steps.answer(Append::not_stored);
    const bool card_written = steps.run([&] { dos::write_unit(pair.record_file, record); });
    // On the disk before the screen says stored and shows the next blank
    // card, the card first: an entry never stands for a card the disk lost.
    const bool stored = card_written && steps.run([&] { dos::write_unit(pair.index_file, entry); }) &&
                        steps.run([&] { dos::flush_file(pair.record_file); }) &&
                        steps.run([&] { dos::flush_file(pair.index_file); });
    if (stored) return steps.answer(Append::stored, cards);
    bool back = cut_back(steps, pair.record_file, cards);
    if (card_written || replaces) {
        if (replaces)
            back = steps.run([&] { dos::seek_unit(pair.index_file, cards); }) &&
                   steps.run([&] { dos::write_unit(pair.index_file, replaced.data()); }) && back;
        else
            back = cut_back(steps, pair.index_file, entries) && back;
    }
    return steps.answer(back ? Append::not_stored : Append::damaged);
}

Answer<Opened, std::int32_t> open_for_append(Pair& pair) {
    const WriteLock lock;
    if (lock.busy()) return {Opened::busy};
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return {Opened::busy};
    Steps steps;
    // Both opens are tried, as the pair's open test does.
    const bool record_opened = steps.run([&] { dos::open_file(pair.record_file, record_unit(pair)); });
    const bool index_opened = steps.run([&] { dos::open_file(pair.index_file, entry_unit(pair)); });
    const bool opened = record_opened && index_opened;
    std::int32_t cards = 0, entries = 0;
    if (!opened || !size_of(steps, pair.record_file, cards) || !size_of(steps, pair.index_file, entries))
        return steps.answer(Opened::failed);
    if (cards >= max_cards) return steps.answer(Opened::full, cards);
    const auto completed = entries < cards ? complete_index(pair, cards, entries) : Completed::completed;
    steps.note(completed);
    if (!completed.is(Completed::completed)) {
        cut_back(steps, pair.index_file, entries);
        return steps.answer(Opened::failed, cards);
    }
    return steps.answer(Opened::ready, cards);
}

Answer<Saved> close_checked(dos::File& file) {
    Steps steps;
    if (file.fd >= 0) steps.run([&] { dos::close_file(file); });
    return steps.answer(steps.ok() ? Saved::saved : Saved::not_saved);
}

}  // namespace pairstore
