// A record read from another logbook's file as a card: our own APP_ fields
// first (they hold the stored text of our own export), then the standard
// fields, their text through the letter table. What the card has no place
// for is named, never dropped in silence.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cardconv/exchange/readers.h"
#include "common/pairstore/edition.h"

namespace exchange {

struct CardOfRecord {
    std::vector<std::uint8_t> card;     // the edition's size, every byte after a text 0
    std::string refusal;                // not empty: the record cannot be a card
    std::vector<std::string> cut;       // "NAME cut to 50 codes (it had 62)"
    int folded = 0;                     // Latin letters that lost a diacritic
    int line_ends = 0;                  // line ends and tabs of a multi-line text, each kept as a blank
    std::vector<std::string> no_place;  // the names of the fields the card keeps nothing of
};

CardOfRecord card_of_record(const pairstore::Edition& e, const Record& r);
// The same into `card` (the edition's size, every byte 0), the rest into
// `out`, whose card stays as it is; for a run over many records, with no
// allocation of its own for a card.
void card_into(const pairstore::Edition& e, const Record& r, std::uint8_t* card, CardOfRecord& out);

// What tells duplicates apart: edition 2 the call sign and the band, edition
// 1 the call sign and the QSO date, each read as ADIF reads it (upper-case
// call, "20 M" the same band as "20m"); from a card or from its entry.
std::string duplicate_key(const pairstore::Edition& e, const std::uint8_t* card_or_entry);
// The same into `key`, whose room is used again.
void duplicate_key_into(const pairstore::Edition& e, const std::uint8_t* card_or_entry, std::string& key);

}  // namespace exchange
