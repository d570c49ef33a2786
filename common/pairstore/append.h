// Adding cards: the pair opened for appending, and one card with its entry
// appended so that a failure at any step leaves the files as they were.
#pragma once

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

// Opens the pair for appending and makes its index as long as its card
// file; the value is the card count (ready, full, and failed after both
// were measured). The code and line are those of a failed step.
enum class Opened { ready, full, failed, busy };
Answer<Opened, std::int32_t> open_for_append(Pair& pair);

// Appends the card at the end of the card file and its entry at the same
// number, which is the value of a stored answer, under the folder's lock and to the files
// under the pair's names now (busy: another program wrote the whole wait). Both sizes are measured first and
// nothing is written when a size, a seek or the index's completion fails; on a failed write each file goes
// back to exactly what it held, and a file that cannot be put back is told apart (damaged), without cutting
// the other to match. A stored card and its entry are flushed to the disk,
// the card file first.
enum class Append { stored, not_stored, damaged, busy };
Answer<Append, std::int32_t> append_card(Pair& pair, const std::uint8_t* record, const std::uint8_t* entry);

// Closes what is open; not_saved when a flush or a close failed, so that
// the cards may not be on the disk.
enum class Saved { saved, not_saved };
Answer<Saved> close_checked(dos::File& file);

}  // namespace pairstore
