// Deleting a card: both files written again without the card and its entry,
// as whole work copies that a marker commits before they replace the pair.
#pragma once

#include "common/pairstore/pair.h"

namespace pairstore {

enum class Compaction {
    deleted,     // both files hold the new copies
    failed,      // both files as they were, the work files gone
    in_the_way,  // a work file of another origin is there: nothing touched
    pending,     // both copies whole, a rename failed: the next start finishes it
    full,        // the card file holds more cards than a pair may: not copied
};

// Writes both files of the pair again without card k; both files must be
// closed. None of the steps stops the program; a failure stays in the I/O
// status. For in_the_way, `blocking` gets the name of the file in the way.
Compaction compact_pair(Pair& pair, std::int32_t k, std::string* blocking = nullptr);

// Finishes or undoes what a deletion that stopped half-way left in the
// folder; true when nothing of one is left. Work files without this
// program's marker are not its own and stay as they are.
bool finish_pending_deletion();

}  // namespace pairstore
