// The text file's layout: one captioned line per field of a card, then a
// separator line; every line ends in CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/records/edition.h"

namespace cardconv {

using FieldTable = std::array<std::string, records::edition::field_count>;

// The fields' texts, each cut to its capacity and to 160 bytes.
void unpack_record(const records::DataRecord& record, FieldTable& fields);

// The caption column of line k (from 1): 13 cells, marked with byte 2 around
// the caption text, or 13 blanks.
std::string_view caption(int k);
// The closing word after the values of the number fields ("  logged"); empty in
// an edition without them.
std::string_view closing_word();
bool has_closing_word(int k);

// 207 followed by a run of 224..227 moves behind the run.
std::string reorder(std::string_view text);
// Line k of a card without its line end: caption, text, closing word, cut to
// 160 bytes, reordered.
std::string line_text(int k, std::string_view field);
// The whole block of a card: its lines and the separator, line ends included.
void append_block(const records::DataRecord& record, std::string& out);

// The most bytes the block of one card can take.
inline constexpr std::size_t block_limit = records::edition::field_count * (160 + 2) + 3;
// The block of the card whose bytes begin at `record`, written at `out`,
// which has room for block_limit bytes; returns the end of what was written.
char* lay_out_block(const std::uint8_t* record, char* out);

}  // namespace cardconv
