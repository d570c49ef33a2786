// The correction's journal: the pair's names, the card's number, the card
// before and after and the new entry, with a checksum.
#pragma once

#include "common/pairstore/pair.h"

namespace pairstore {

// Notes that card k of the pair goes from `before` to `after`, flushed to
// the disk with its folder; every step guarded.
void note_correction(const Pair& pair, std::int32_t k, const std::uint8_t* before, const std::uint8_t* after,
                     const std::uint8_t* entry);
// The correction is on the disk: the journal goes.
void drop_correction_journal();

struct JournalNote {
    std::string record_name, index_name;
    std::int32_t k = 0;
    Bytes before, after, entry;
};
// A whole journal of this edition with names of a pair; false otherwise.
bool read_correction_journal(const Edition& edition, JournalNote& note);

// Whose the TEMP.COR of the folder is, told by its content: one of this
// edition, whole or cut short by a stop (an empty file included), is own;
// anything else (a user's file, a link, the other edition's journal) is
// left alone. `match` says whether a twin in another case counts (see
// dos::NameCase).
enum class JournalOrigin { none, own, foreign };
JournalOrigin journal_origin(const Edition& edition, dos::NameCase match);

}  // namespace pairstore
