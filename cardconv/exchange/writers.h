// The cards of a pair as ADIF (ADI or ADX) or CSV: a head, one record or row
// per card, a tail. Each card's bytes go through the mapping and the letter
// table; nothing is invented (a card has no time and no mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/pairstore/edition.h"

namespace exchange {

enum class Format { text, adi, adx, csv };

// "adi", "adx", "csv", "text"; and back (false for another word).
const char* format_word(Format f);
bool format_from_word(std::string_view word, Format& f);
// The extension an export gets beside the pair: ".ADI", ".ADX", ".CSV"; ""
// for the text file, which keeps the base name.
const char* extension_of(Format f);

struct ExportCounts {
    std::int64_t cards = 0;
    std::int64_t unknown_codes = 0;    // codes without a character, written as U+FFFD
    std::int64_t left_out_fields = 0;  // ADI: fields whose letters ADI cannot hold
    std::int64_t left_out_cards = 0;   // cards that lost one or more of them
    std::int64_t with_date = 0;        // cards written with a QSO_DATE
};

// The file's head: ADI's header, ADX's prolog and header, CSV's header row.
// `source` names the card file in ADI's header line.
void write_head(Format f, const pairstore::Edition& e, std::string_view source, std::string& out);
// One card, its bytes as the card file holds them.
void write_card(Format f, const pairstore::Edition& e, const std::uint8_t* card, std::string& out,
                ExportCounts& counts);
void write_tail(Format f, std::string& out);

// The most bytes one card can take in any format.
std::size_t card_limit(const pairstore::Edition& e);

}  // namespace exchange
