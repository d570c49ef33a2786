// The history beside a pair: every card as it was before a deletion or a
// correction took it away, so that nothing is lost even by mistake.
//
// NAME.HIS beside NAME.DTA. All numbers little-endian.
//   header, 32 bytes:
//     0  16  "CARDBASE HISTORY"
//    16   1  format, 1
//    17   1  edition of the cards, 1 or 2
//    18   2  card size (1284 or 676)
//    20   2  entry size (card size + 16)
//    22  10  zero
//   then entries of the entry size, oldest first:
//     0   2  year        2  1  month    3  1  day
//     4   1  hour        5  1  minute   6  1  second
//     7   1  'D' deleted, 'C' corrected
//     8   1  edition of the card
//     9   3  zero
//    12   R  the card's bytes as they were in the card file
//  12+R   4  FNV-1a checksum of the entry's bytes before it
// An entry is appended and flushed before the pair changes, so a card is in
// the pair or in its history whatever stops the program in between; a
// change whose card cannot be kept does not go ahead. Bytes after the last
// whole entry are an append that never finished; they are dropped by the
// next one. A file under the name without a whole header of the pair's
// edition is a stranger's and never written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/pairstore/answer.h"
#include "common/pairstore/change_point.h"
#include "common/pairstore/pair.h"
#include "platform/core/runtime.h"

namespace pairstore {

inline constexpr std::int32_t history_header_size = 32;
// A history keeps at most this many cards. When a change would make it hold
// more, the oldest are dropped in one rewrite so that this many remain,
// which puts the next rewrite 1024 changes away.
inline constexpr std::int32_t max_history_cards = 32767;
inline constexpr std::int32_t history_cards_after_trim = max_history_cards - 1023;

std::int32_t history_entry_size(const Edition& edition);

// NAME.HIS for the card file NAME.DTA.
std::string history_name_of(std::string_view record_name);

// Appends `card` to the pair's history, made new when there is none; then
// drops the oldest cards past the bound through a work file and a rename.
// Under the folder's lock. For not_history, the line is the name of the
// file in the way.
Answer<Kept> keep_card(const Pair& pair, ChangeKind kind, std::span<const std::uint8_t> card);

// Whether a file in the history's place would refuse the next change (the
// line is its name); free also when the look fails. Looked at only, before
// the operator types a correction.
enum class HistoryPlace { free, in_the_way };
Answer<HistoryPlace> history_in_the_way(const Pair& pair);

// Where the date and time of a kept card come from: the host's local time
// unless the program gives its own clock.
using HistoryClock = plat::DateTime (*)();
void set_history_clock(HistoryClock clock);

struct HistoryCard {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ChangeKind kind = ChangeKind::deletion;
    int edition = 0;
    Bytes card;                           // a copy, unless the read was asked for none
    const std::uint8_t* bytes = nullptr;  // the card in the reader's block, until its next read
    bool sound = false;                   // checksum, kind and edition as written
};

struct HistoryReader {
    enum class State { missing, history, not_history } state = State::missing;
    const Edition* edition = nullptr;  // of a history
    std::int32_t count = 0;            // whole entries
    std::int64_t cut_short = 0;        // bytes of an entry never finished, or of a header
    dos::File file;
    // Entries read ahead in one read, their checksums worked out together:
    // a listing reads the history in order.
    Bytes block;
    std::vector<std::uint32_t> block_sums;
    std::int32_t block_first = 0;
    std::int32_t block_count = 0;
    std::int32_t file_at = -1;  // the entry the file stands at; -1 when not known
};
// Opens a history for reading and measures it; failed, with the code and
// line of the call, when the disk failed. A missing file or one that is not
// a history is a state, not a failure.
Answer<Opening> open_history(const std::string& name, HistoryReader& reader);
// Entry n, from 0, of an open history; failed, with the code, when the read
// failed. Entries after it are read with it, for the calls that ask for
// them next.
// With `copy` false the card is left in the reader's block (card.bytes), for
// a listing that looks at a few of its bytes only.
enum class Reading { read, failed };
Answer<Reading> read_history_card(HistoryReader& reader, std::int32_t n, HistoryCard& card, bool copy = true);
void close_history(HistoryReader& reader);

}  // namespace pairstore
