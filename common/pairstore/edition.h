// The edition of a pair as the store sees it at run time: sizes and fields
// taken from the edition's table, so that one library serves both editions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/records/edition1.h"
#include "common/records/edition2.h"

namespace pairstore {

struct Edition {
    int number;
    int record_size;
    int entry_size;
    int key_count;
    std::span<const records::Field> fields;
    const char* default_record_file;
    const char* default_index_file;
};

inline constexpr Edition edition1{records::edition1::number,
                                  records::edition1::record_size,
                                  records::edition1::entry_size,
                                  records::edition1::key_count,
                                  records::edition1::fields,
                                  records::edition1::default_record_file,
                                  records::edition1::default_index_file};
inline constexpr Edition edition2{records::edition2::number,
                                  records::edition2::record_size,
                                  records::edition2::entry_size,
                                  records::edition2::key_count,
                                  records::edition2::fields,
                                  records::edition2::default_record_file,
                                  records::edition2::default_index_file};

const Edition* edition_by_number(int number);

// The edition whose sizes fit the two files best: whole cards, whole entries
// and as many entries as cards. Nothing when both fit equally or neither
// does; two empty files fit either, and then edition 2 is as good as any.
const Edition* edition_from_sizes(std::int64_t card_bytes, std::int64_t index_bytes);
// True when the sizes are whole cards and entries of `e` in equal numbers.
bool fits_exactly(const Edition& e, std::int64_t card_bytes, std::int64_t index_bytes);

// A pair holds at most this many cards: record numbers are signed 16-bit.
inline constexpr std::int32_t max_cards = 32767;

// A field's text length, cut to its capacity.
int text_length(const std::uint8_t* bytes, const records::Field& f);
// The entry adding writes for a card: each key field's text cut to its
// capacity, every other byte 0.
void entry_of(const Edition& e, const std::uint8_t* record, std::uint8_t* entry);
// Card (or entry) and entry agree on the texts of the key fields.
bool same_keys(const Edition& e, const std::uint8_t* a, const std::uint8_t* b);

}  // namespace pairstore
