/*
 * Decides which of the two editions' unit sizes a card file and its index were written with. File
 * sizes are asked first; only when they settle nothing are the first card and entry read as units
 * of each edition and scored. The functions taking names load sizes and first bytes through
 * read_start and hand them to the forms that work on plain values. They differ in the I/O status:
 * edition_of_pair puts the earlier one back, while choose_edition clears it and leaves a read
 * failure there for its caller.
 */
#include "common/pairstore/edition_rule.h"

#include <algorithm>
#include <vector>

#include "platform/core/dos_files.h"

namespace pairstore {

namespace {

// Each field starts with its length byte, which may not exceed the field's capacity. For an entry
// only the first key_count fields are checked, at the same offsets as in the card, so the key
// fields must come first in the table.
bool lengths_fit(const Edition& e, std::span<const std::uint8_t> unit, std::size_t field_count) {
    for (std::size_t i = 0; i < field_count; ++i) {
        const records::Field& f = e.fields[i];
        // The offset is tested before the byte is read, as the unit may be shorter than the table
        // expects.
        if (static_cast<std::size_t>(f.offset) >= unit.size() || unit[f.offset] > f.capacity) return false;
    }
    return true;
}

// How well the first card and entry read as units of `e`.
int content_score(const Edition& e, std::span<const std::uint8_t> card, std::span<const std::uint8_t> entry) {
    if (card.size() < static_cast<std::size_t>(e.record_size)) return 0;
    // The buffer may hold the larger edition's unit; the rest is no part of this edition's card.
    card = card.first(static_cast<std::size_t>(e.record_size));
    if (!lengths_fit(e, card, e.fields.size())) return 0;
    // 0 means the card does not read as this edition's, 1 that it does, 2 that the entry carries
    // the same keys too. A missing or short entry leaves the score at 1.
    int score = 1;
    if (entry.size() >= static_cast<std::size_t>(e.entry_size)) {
        entry = entry.first(static_cast<std::size_t>(e.entry_size));
        const auto keys = static_cast<std::size_t>(e.key_count);
        if (lengths_fit(e, entry, keys) && same_keys(e, card.data(), entry.data())) ++score;
    }
    return score;
}

// The first bytes of a file, as many as the larger edition's unit; false,
// the status kept, when it cannot be read. A missing file may be empty.
bool first_bytes(const std::string& name, std::size_t count, std::int64_t& size,
                 std::vector<std::uint8_t>& into, bool may_be_missing) {
    dos::File file;
    dos::assign(file, name);
    dos::open_text(file);
    if (const std::uint16_t s = dos::io_status(); s != 0) {
        size = 0;
        into.clear();
        // Status 2 is a file that was not found. Only where that is allowed is it cleared and
        // answered as an empty file of size 0.
        if (s != 2 || !may_be_missing) return false;
        dos::io_result();
        return true;
    }
    size = dos::file_bytes(file);
    // A file shorter than `count` gives a shorter buffer, not one padded to the full unit; `size`
    // still holds the file's whole length.
    into.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(count))),
                0);
    if (!into.empty()) dos::read_block(file, into.data(), into.size());
    if (dos::io_status() != 0) {
        // The code is taken before the close and put back after it, so that the caller sees why
        // the read failed, not how the close went.
        const std::uint16_t s = dos::io_result();
        dos::close_file(file);
        dos::set_io_status(s);
        return false;
    }
    dos::close_file(file);
    return dos::io_status() == 0;
}

}  // namespace

const Edition* edition_of(std::int64_t card_bytes, std::int64_t index_bytes,
                          std::span<const std::uint8_t> first_card,
                          std::span<const std::uint8_t> first_entry) {
    // Answered before the sizes are asked, since edition_from_sizes would settle two empty files
    // as edition 2.
    if (card_bytes == 0 && index_bytes == 0) return nullptr;
    if (const Edition* by_sizes = edition_from_sizes(card_bytes, index_bytes)) return by_sizes;
    // The contents speak only where the card file is whole cards of both: a
    // damaged file is not given to the other edition on a guess.
    if (card_bytes % edition1.record_size != 0 || card_bytes % edition2.record_size != 0) return nullptr;
    // If both editions accept the card but only edition 2 finds its keys in the entry, the scores
    // are 1 and 2 and edition 2 is taken; 1 and 1 stays undecided. An empty card file beside an
    // index with entries scores 0 for both.
    const int one = content_score(edition1, first_card, first_entry);
    const int two = content_score(edition2, first_card, first_entry);
    if (one == two) return nullptr;
    return one > two ? &edition1 : &edition2;
}

namespace {

// What the rule reads of a pair: both sizes and the first card and entry.
struct PairStart {
    // The sizes are those of the whole files; the buffers hold at most one unit of the larger
    // edition.
    std::int64_t card_bytes = 0, index_bytes = 0;
    std::vector<std::uint8_t> card, entry;
};

// False, the failure in the I/O status, when a file cannot be read.
bool read_start(const std::string& record_name, const std::string& index_name, PairStart& p) {
    // One read in the larger unit serves the scoring of both editions.
    const std::size_t card_unit =
        static_cast<std::size_t>(std::max(edition1.record_size, edition2.record_size));
    const std::size_t entry_unit =
        static_cast<std::size_t>(std::max(edition1.entry_size, edition2.entry_size));
    // A missing card file is a failure, a missing index is not. When the card file fails the index
    // is not tried, so the status still tells of the card file.
    return first_bytes(record_name, card_unit, p.card_bytes, p.card, false) &&
           first_bytes(index_name, entry_unit, p.index_bytes, p.entry, true);
}

}  // namespace

const Edition* edition_of_pair(const std::string& record_name, const std::string& index_name) {
    // Taken and cleared, so that the reads start from a clear status; it is put back before either
    // return.
    const std::uint16_t earlier = dos::io_result();
    PairStart p;
    const bool read = read_start(record_name, index_name, p);
    dos::set_io_status(earlier);
    if (!read) return nullptr;
    return edition_of(p.card_bytes, p.index_bytes, p.card, p.entry);
}

EditionChoice choose_edition(int asked, std::int64_t card_bytes, std::int64_t index_bytes,
                             std::span<const std::uint8_t> first_card,
                             std::span<const std::uint8_t> first_entry) {
    using Answer = EditionChoice::Answer;
    if (const Edition* e = edition_by_number(asked)) {
        // 3 - asked turns 1 into 2 and 2 into 1, which holds only while the editions are numbered
        // 1 and 2.
        const Edition& other = *edition_by_number(3 - asked);
        // The asked edition gives way only to an exact fit of the other one. Sizes that fit both
        // or neither leave it standing, and the contents are not consulted.
        if (card_bytes > 0 && !fits_exactly(*e, card_bytes, index_bytes) &&
            fits_exactly(other, card_bytes, index_bytes))
            return {Answer::other_edition, &other, card_bytes};
        return {Answer::edition, e, card_bytes};
    }
    // Told apart here, because edition_of gives nullptr both for empty files and for a pair it
    // cannot decide.
    if (card_bytes == 0 && index_bytes == 0) return {Answer::empty, nullptr, 0};
    if (const Edition* e = edition_of(card_bytes, index_bytes, first_card, first_entry))
        return {Answer::edition, e, card_bytes};
    return {Answer::untold, nullptr, card_bytes};
}

EditionChoice choose_edition(int asked, const std::string& record_name, const std::string& index_name) {
    dos::io_result();
    PairStart p;
    if (!read_start(record_name, index_name, p)) return {EditionChoice::Answer::unread, nullptr, 0};
    return choose_edition(asked, p.card_bytes, p.index_bytes, p.card, p.entry);
}

bool of_other_edition(const Edition& own, const std::string& record_name, const std::string& index_name) {
    const Edition* e = edition_of_pair(record_name, index_name);
    // Null covers unreadable, empty and undecided pairs alike, so true needs a positive finding.
    return e != nullptr && e->number != own.number;
}

}  // namespace pairstore
