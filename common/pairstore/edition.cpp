/*
 * Picks the edition by number or by the sizes of a pair's files, and derives an index entry from a
 * card. A key is a length byte followed by its text and sits at the same offset in card and entry,
 * so entry_of copies without translating and same_keys can compare a card with an entry.
 */
#include "common/pairstore/edition.h"

#include <algorithm>
#include <cstring>

namespace pairstore {

const Edition* edition_by_number(int number) {
    if (number == 1) return &edition1;
    if (number == 2) return &edition2;
    return nullptr;
}

// Whole units in both files and equally many of them; two empty files fit as well.
bool fits_exactly(const Edition& e, std::int64_t card_bytes, std::int64_t index_bytes) {
    return card_bytes % e.record_size == 0 && index_bytes % e.entry_size == 0 &&
           card_bytes / e.record_size == index_bytes / e.entry_size;
}

const Edition* edition_from_sizes(std::int64_t card_bytes, std::int64_t index_bytes) {
    if (card_bytes == 0 && index_bytes == 0) return &edition2;
    // A file of whole units is the stronger sign; equal counts of nothing,
    // as two small files give, say nothing.
    auto score = [&](const Edition& e) {
        // With cards of 100 bytes and entries of 20, files of 300 and 60 bytes score 2 + 2 + 1 =
        // 5, files of 300 and 80 only 4.
        const std::int64_t cards = card_bytes / e.record_size;
        return (card_bytes % e.record_size == 0 ? 2 : 0) + (index_bytes % e.entry_size == 0 ? 2 : 0) +
               (cards > 0 && cards == index_bytes / e.entry_size ? 1 : 0);
    };
    const int one = score(edition1), two = score(edition2);
    // A tie names no edition, so callers must expect null.
    if (one == two) return nullptr;
    return one > two ? &edition1 : &edition2;
}

int text_length(const std::uint8_t* bytes, const records::Field& f) {
    // A length byte of 200 in a field of 30 counts as 30, which keeps copies and comparisons
    // inside the field.
    return std::min<int>(bytes[f.offset], f.capacity);
}

void entry_of(const Edition& e, const std::uint8_t* record, std::uint8_t* entry) {
    // Clears what lies behind each text, so equal keys give equal entries.
    std::memset(entry, 0, static_cast<std::size_t>(e.entry_size));
    for (int i = 0; i < e.key_count; ++i) {
        const records::Field& field = e.fields[static_cast<std::size_t>(i)];
        const int length = text_length(record, field);
        entry[field.offset] = static_cast<std::uint8_t>(length);
        std::memcpy(entry + field.offset + 1, record + field.offset + 1, static_cast<std::size_t>(length));
    }
}

bool same_keys(const Edition& e, const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < e.key_count; ++i) {
        const records::Field& field = e.fields[static_cast<std::size_t>(i)];
        const int n = text_length(a, field);
        if (n != text_length(b, field) ||
            std::memcmp(a + field.offset + 1, b + field.offset + 1, static_cast<std::size_t>(n)) != 0)
            return false;
    }
    return true;
}

}  // namespace pairstore
