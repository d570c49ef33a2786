#include "common/pairstore/scan.h"

#include "common/pairstore/answer.h"
#include "common/pairstore/compact.h"
#include "common/pairstore/names.h"

namespace pairstore {

namespace {

// The end of a file as a step: a look that fails is a failed read, not the
// end, so that a walk it stops is never taken for one that saw every unit.
bool at_end_step(dos::File& file, std::uint16_t& failed) {
    bool end = true;
    if ((failed = dos::code_of([&] { end = dos::at_end(file); })) != 0) return true;
    return end;
}

// Step::shortened when another program's deletion replaced the files since
// they were opened, or is putting its copies in place now: a card read then
// may be of another pair than the entry that found it. Step::failed, with
// its code, when the look fails, so that a walk it stops is never taken for
// one that saw every card.
Step still_the_pair(Pair& pair, bool with_index, std::uint16_t& failed) {
    bool same = false;
    failed = dos::code_of([&] {
        same = dos::still_bound(pair.record_file) && (!with_index || dos::still_bound(pair.index_file)) &&
               !dos::file_exists(renames_marker_name, dos::NameCase::exact);
    });
    if (failed != 0) return Step::failed;
    return same ? Step::got : Step::shortened;
}

}  // namespace

// Readers open for reading only: a pair that may only be looked at is read
// as well as any other.
Answer<Opening> open_scan(Pair& pair) {
    finish_pending_deletion();
    dos::open_file_reading(pair.index_file, entry_unit(pair));
    dos::open_file_reading(pair.record_file, record_unit(pair));
    const std::uint16_t failed = dos::io_result();
    pair.cards_seen = failed == 0 ? dos::file_size(pair.record_file) : 0;
    if (failed != dos::code::none) return {Opening::failed, failed, dos::failure_line(failed)};
    return {Opening::open};
}

Answer<Step, std::int32_t> next_entry(Pair& pair, std::uint8_t* entry) {
    std::uint16_t failed = 0;
    if (at_end_step(pair.index_file, failed))
        return failed != 0 ? Answer<Step, std::int32_t>{Step::failed, failed, dos::failure_line(failed)}
                           : Answer<Step, std::int32_t>{Step::end};
    dos::read_unit(pair.index_file, entry);
    if ((failed = dos::io_result()) != 0) return {Step::failed, failed, dos::failure_line(failed)};
    return {Step::got, dos::code::none, {}, dos::file_position(pair.index_file) - 1};
}

Answer<Step> read_card(Pair& pair, std::int32_t k, std::uint8_t* card) {
    std::uint16_t failed = 0;
    const auto answer = [&](Step step) -> Answer<Step> {
        if (failed == dos::code::none) return step;
        return {step, failed, dos::failure_line(failed)};
    };
    dos::seek_unit(pair.record_file, k);
    dos::read_unit(pair.record_file, card);
    if (const std::uint16_t s = dos::io_result(); s != 0) {
        if (s != dos::code::short_read) {
            failed = s;
            return answer(Step::failed);
        }
        // Passed by when the index is only longer than its card file; the
        // end when the cards it had are no longer all there.
        // The status is clear from here: what the scan carried is not this
        // card's failure.
        const std::int32_t now = dos::file_size(pair.record_file);
        dos::io_result();
        if (const Step whole = still_the_pair(pair, true, failed); whole != Step::got) return answer(whole);
        return answer(k < pair.cards_seen && now < pair.cards_seen ? Step::shortened : Step::missing);
    }
    // A match is never shown from one pair's index and another's cards.
    return answer(still_the_pair(pair, true, failed));
}

std::int32_t card_position(Pair& pair) {
    const std::int32_t m = dos::file_position(pair.record_file);
    dos::close_file(pair.record_file);
    return m;
}

Answer<Opening> reopen_scan_at(Pair& pair, std::int32_t next) {
    Steps steps;
    steps.run([&] {
        dos::open_file_reading(pair.record_file, record_unit(pair));
        dos::open_file_reading(pair.index_file, entry_unit(pair));
        dos::seek_unit(pair.index_file, next);
    });
    return steps.answer(steps.ok() ? Opening::open : Opening::failed);
}

Answer<Opening, std::int32_t> open_listing(Pair& pair) {
    finish_pending_deletion();
    Steps steps;
    pair.cards_seen = 0;
    if (steps.run([&] { dos::open_file_reading(pair.record_file, record_unit(pair)); }))
        steps.run([&] { pair.cards_seen = dos::file_size(pair.record_file); });
    return steps.answer(pair.record_file.fd >= 0 ? Opening::open : Opening::failed, pair.cards_seen);
}

Answer<Step, std::int32_t> next_card(Pair& pair, std::uint8_t* card) {
    std::uint16_t failed = 0;
    if (at_end_step(pair.record_file, failed)) {
        if (failed != 0) return {Step::failed, failed, dos::failure_line(failed)};
        // Fewer cards than were counted: another program cut the file short.
        std::int32_t at = 0;
        const bool looked =
            dos::code_of([&] { at = dos::file_position(pair.record_file); }) == dos::code::none;
        return looked && at < pair.cards_seen ? Step::shortened : Step::end;
    }
    failed = dos::code_of([&] { dos::read_unit(pair.record_file, card); });
    // Cut short by another program between the test and the read.
    if (failed == dos::code::short_read) return {Step::shortened};
    if (failed != 0) return {Step::failed, failed, dos::failure_line(failed)};
    // A failure to tell the position is left for the next step to meet.
    const std::int32_t k = dos::file_position(pair.record_file) - 1;
    // Another program's deletion put new files in place: the walk ends
    // rather than go on in a file it did not count.
    const Step whole = still_the_pair(pair, false, failed);
    if (failed != 0) return {whole, failed, dos::failure_line(failed)};
    return {whole, dos::code::none, {}, k};
}

bool open_cards(const Edition& edition, dos::File& file, std::int32_t& cards) {
    dos::open_file_reading(file, static_cast<std::uint32_t>(edition.record_size));
    if (dos::io_status() != 0) return false;
    // Bytes after the last whole card are never read.
    cards = dos::file_size(file);
    return dos::io_status() == 0;
}

bool read_cards(dos::File& file, std::uint8_t* into, std::int32_t n) {
    dos::read_block(file, into, static_cast<std::size_t>(n));
    return dos::io_status() == 0;
}

std::int32_t cards_now(dos::File& file) {
    std::int32_t now = 0;
    const std::uint16_t failed = dos::code_of([&] { now = dos::file_size(file); });
    // The failure stays in the status, as every step of the converter's read.
    if (failed != 0) dos::set_io_status(failed);
    return failed != 0 ? 0 : now;
}

void close_listing(Pair& pair) { dos::close_file(pair.record_file); }

}  // namespace pairstore
