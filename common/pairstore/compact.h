// Deleting a card: both files written again without the card and its entry,
// as whole work copies that a marker commits before they replace the pair.
#pragma once

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

enum class Compaction {
    deleted,             // both files hold the new copies
    failed,              // both files as they were, the work files gone
    in_the_way,          // a work file of another origin is there (the line names it): nothing touched
    pending,             // both copies whole, a rename failed: the next write or start finishes it
    moved,               // card k is no longer the card shown: nothing touched
    busy,                // another program wrote the whole wait: nothing touched
    full,                // the card file holds more cards than a pair may: not copied
    history_in_the_way,  // the card could not be kept: the line names the file in the history's place
};

// Writes both files of the pair again without card k; both files must be
// closed. Under the folder's lock, and when `shown` is given, only while
// card k still holds those bytes. None of the steps stops the program; the
// answer holds the code of the first that failed (deleted and pending may
// come with one too: a flush after a rename).
Answer<Compaction> compact_pair(Pair& pair, std::int32_t k, const std::uint8_t* shown = nullptr);

// True when a program that still runs has the new copies of this pair
// waiting for their renames: a write now would be lost when it makes them.
bool deletion_due_elsewhere(const Pair& pair);

// Whether card k of the card file under the pair's name holds the bytes
// `shown`: a card that is gone has moved; unreadable comes with the code of
// the read that failed. The card file is closed again.
enum class Still { same, moved, unreadable };
Answer<Still> card_is_still(Pair& pair, std::int32_t k, const std::uint8_t* shown);

// Finishes or undoes what a deletion that stopped half-way left in the
// folder, when the program that made it is this one or has ended; true when
// nothing of one is left. Work files without this program's marker are not
// its own and stay as they are.
bool finish_pending_deletion();

}  // namespace pairstore
