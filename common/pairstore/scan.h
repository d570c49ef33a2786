// Readers of a pair: the search's scan of the index with the cards it
// matches, and the listing's walk through the cards. They write nothing.
#pragma once

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

// Opens both files for a scan of the index from entry 0; failed with the
// code of the open (a code the caller left in the status counts as one). A
// deletion this program could not finish is finished first.
Answer<Opening> open_scan(Pair& pair);

enum class Step {
    got,        // the unit was read
    end,        // no more units
    missing,    // no card of that number: the card file is shorter than its index
    shortened,  // another program cut the card file short or replaced the pair while it was read
    failed,     // a read failed; the answer holds its code
};
// The next entry of the scan; its number is the value. A code left in the
// status before counts as the read's, as a DOS reader met it.
Answer<Step, std::int32_t> next_entry(Pair& pair, std::uint8_t* entry);
// Card k of an open pair.
Answer<Step> read_card(Pair& pair, std::int32_t k, std::uint8_t* card);
// The number after the card just read, counted from 1 as the screens show
// it; the card file is closed for the correction that follows.
std::int32_t card_position(Pair& pair);
// The scan goes on at entry `next` of a pair opened again; failed with the
// code of the last step that failed, the files then left for the next read
// to meet.
Answer<Opening> reopen_scan_at(Pair& pair, std::int32_t next);

// The listing: the card file opened with its card count as the value
// (failed, 0, when it cannot be opened), then the cards in turn, each with
// its number.
Answer<Opening, std::int32_t> open_listing(Pair& pair);
Answer<Step, std::int32_t> next_card(Pair& pair, std::uint8_t* card);
void close_listing(Pair& pair);

// The converter's read of a card file on its own: opened with the
// edition's card size and measured, then read in blocks of whole cards.
// False at a failed step; the I/O status holds its code.
bool open_cards(const Edition& edition, dos::File& file, std::int32_t& cards);
bool read_cards(dos::File& file, std::uint8_t* into, std::int32_t n);
// The whole cards the open file holds now; 0 when it cannot be measured.
std::int32_t cards_now(dos::File& file);

}  // namespace pairstore
