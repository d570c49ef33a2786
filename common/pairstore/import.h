// Many cards appended at once, from another program's file: one change of
// the pair. Under the folder's lock for the whole of it, a marker that holds
// the sizes before is made new and flushed first, then every card and entry
// is written and both files flushed once, then the marker goes. A program
// that finds the marker of one that stopped on the way cuts both files back
// to those sizes, so the pair is always as it was or holds every new card.
#pragma once

#include <functional>
#include <string>

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

inline constexpr const char* import_marker_name = "TEMP.IMP";

// The cards to append, chosen under the lock from the entries the index
// holds then (the duplicates are told from them): whole cards of the pair's
// edition, one after another.
struct ImportBatch {
    Bytes cards;
    // Their entries as entry_of makes them, one after another, when the
    // chooser made them with the cards; left empty, they are made here.
    Bytes entries;
    std::int32_t count = 0;
};
using ChooseCards = std::function<void(const std::uint8_t* entries, std::int32_t count, ImportBatch& batch)>;

enum class Imported {
    stored,         // every card of the batch is in the pair (none, for an empty batch)
    dry_run,        // chosen and counted, nothing written
    full,           // the pair would pass max_cards: nothing written
    busy,           // another program wrote the whole wait: nothing written
    read_only,      // the pair may only be looked at: nothing written
    in_the_way,     // a file under the marker's name that is not ours: nothing written
    extra_entries,  // the index holds entries without cards: nothing written
    failed,         // a step failed: the pair is as it was
    damaged,        // a step failed and the files could not be cut back: the marker stays for the next start
};

struct ImportCounts {
    std::int32_t before = 0;  // cards in the pair before
    std::int32_t chosen = 0;  // cards the batch held
};
// The code and line are those of a failed step (the line also names a file
// in the way).
using ImportOutcome = Answer<Imported, ImportCounts>;

// Appends the chosen cards to the pair (both files closed) as one change;
// with `dry_run` chooses them and writes nothing.
ImportOutcome import_cards(Pair& pair, const ChooseCards& choose, bool dry_run);

// Cuts back what an import that stopped on the way left in the folder, when
// the program that made it has ended; true when nothing of one is left. A
// file under the marker's name that is not an import's is left as it is.
bool finish_pending_import();

}  // namespace pairstore
