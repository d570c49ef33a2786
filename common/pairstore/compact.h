// Deleting a card: both files written again without the card and its entry,
// as whole work copies that a marker commits before they replace the pair.
#pragma once

#include "common/pairstore/pair.h"

namespace pairstore {

enum class Compaction {
    deleted,             // both files hold the new copies
    failed,              // both files as they were, the work files gone
    in_the_way,          // a work file of another origin is there: nothing touched
    pending,             // both copies whole, a rename failed: the next write or start finishes it
    moved,               // card k is no longer the card shown: nothing touched
    busy,                // another program wrote the whole wait: nothing touched
    full,                // the card file holds more cards than a pair may: not copied
    history_in_the_way,  // the card could not be kept: `blocking` names the file in the history's place
};

// Writes both files of the pair again without card k; both files must be
// closed. Under the folder's lock, and when `shown` is given, only while
// card k still holds those bytes. None of the steps stops the program; a
// failure stays in the I/O status. For in_the_way, `blocking` gets the name
// of the file in the way.
Compaction compact_pair(Pair& pair, std::int32_t k, const std::uint8_t* shown = nullptr,
                        std::string* blocking = nullptr);

// True when a program that still runs has the new copies of this pair
// waiting for their renames: a write now would be lost when it makes them.
bool deletion_due_elsewhere(const Pair& pair);

// True when card k of the card file under the pair's name holds the bytes
// `shown`; `failed` gets the code of a read that failed (0 when the card
// is only gone). The card file is closed again.
bool card_is_still(Pair& pair, std::int32_t k, const std::uint8_t* shown, std::uint16_t& failed);

// Finishes or undoes what a deletion that stopped half-way left in the
// folder, when the program that made it is this one or has ended; true when
// nothing of one is left. Work files without this program's marker are not
// its own and stay as they are.
bool finish_pending_deletion();

}  // namespace pairstore
