// Correcting a card in place: the card and its entry are two writes that a
// failure or a stop can come between, so the new card is noted first in a
// journal, and the next start finishes the pair from it.
#pragma once

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

enum class Correction {
    corrected,           // both files open at unit k + 1
    moved,               // card k is no longer the card shown: nothing written, both closed
    busy,                // another program wrote the whole wait: nothing written
    history_in_the_way,  // the card could not be kept (the line names what is in the history's
                         // place): nothing written, both closed
    journal_in_the_way,  // a TEMP.COR that is not this program's stands: nothing written, both closed
};

// Rewrites card k (from 0) and its entry, under the folder's lock and only
// while card k still holds the bytes `shown`; every step is guarded, so a
// card that cannot be written back ends the program. Leaves both files open
// at unit k + 1, so that a scan or an append can go on from there.
Answer<Correction> correct_card(Pair& pair, std::int32_t k, const std::uint8_t* shown,
                                const std::uint8_t* record, const std::uint8_t* entry);

// Why a correction may not begin: a TEMP.COR stands (the journal could not
// be made new), the card file holds more cards than a pair may, a file
// stands in the history's place (the line is its name), or another
// program wrote the whole wait. A journal whose maker holds the lock is
// waited for as the lock is; one that stands under the lock was left by a
// program that ended, and this edition's is finished first.
enum class CorrectionBlock { none, journal_in_the_way, full, history_in_the_way, busy };
Answer<CorrectionBlock> correction_blocked(Pair& pair);

// At start: a whole journal whose card is still the old or the new one is
// written again; any other journal is dropped. Failures are left for later.
void finish_pending_correction(const Edition& edition);

}  // namespace pairstore
