// The pair checker's reading of a card file and its index: the editions'
// sizes and fields, and the findings of one pass over both files' bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/pairstore/edition.h"

namespace cardcheck {

using pairstore::Edition;
using pairstore::edition1;
using pairstore::edition2;
using pairstore::edition_by_number;
using pairstore::edition_from_sizes;
using pairstore::fits_exactly;

// A pair holds at most this many cards: card numbers are signed 16-bit.
inline constexpr std::int64_t max_cards = pairstore::max_cards;
// Lines about single cards are shown up to this many; the rest are counted.
inline constexpr std::size_t max_detail_lines = 200;

struct Findings {
    std::int64_t card_bytes = 0;
    std::int64_t index_bytes = 0;
    std::int64_t cards = 0;
    std::int64_t entries = 0;
    std::int64_t partial_card = 0;   // bytes after the last whole card
    std::int64_t partial_entry = 0;  // bytes after the last whole entry
    std::vector<std::string> lines;  // the report: the counts, then the problems in file order
    std::size_t problems = 0;        // lines shown and not shown
    std::size_t hidden = 0;          // problems about single cards past max_detail_lines
    bool index_needs_writing = false;
    bool long_card_lengths = false;  // the repair leaves cards alone: these stay
    bool too_many_cards = false;

    bool sound() const { return problems == 0; }
};

// One pass over the pair: call begin with the files' sizes, then give every
// whole card in order with the entry of the same number (nullptr past the
// index's end), then finish.
class PairChecker {
public:
    PairChecker(const Edition& edition, std::string card_name, std::string index_name);

    void begin(std::int64_t card_bytes, std::int64_t index_bytes);
    void card(std::int64_t k, const std::uint8_t* record, const std::uint8_t* entry);
    const Findings& finish();

    const Edition& edition() const { return edition_; }
    const Findings& findings() const { return findings_; }

private:
    void problem(std::string line);
    void detail(std::string line);
    bool long_lengths(const char* what, std::int64_t k, const std::uint8_t* bytes, int field_count);

    const Edition& edition_;
    std::string card_name_;
    std::string index_name_;
    Findings findings_;
    std::size_t details_shown_ = 0;
};

// Both files in memory, as the fuzzer and the tests give them.
Findings check_pair_bytes(const Edition& edition, std::span<const std::uint8_t> cards,
                          std::span<const std::uint8_t> index, const std::string& card_name = "CARDS.DTA",
                          const std::string& index_name = "CARDS.IDX");

using pairstore::entry_of;

// The line the report closes with: sound, or how many problems.
std::string summary_line(const std::string& base, const Findings& findings);

}  // namespace cardcheck
