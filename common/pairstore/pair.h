// A card pair: a card file and its index, bound by name, with the edition
// that gives their unit sizes. Opening, creating and the index's completion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pairstore/answer.h"
#include "common/pairstore/edition.h"
#include "platform/core/dos_files.h"

namespace pairstore {

using Bytes = std::vector<std::uint8_t>;

struct Pair {
    const Edition* edition = &edition2;
    std::string record_name;
    std::string index_name;
    dos::File record_file;
    dos::File index_file;
    std::int32_t cards_seen = 0;  // cards in the card file when a reader opened it
    // The pair is only looked at: a file of it or its folder refuses
    // writing by its permissions. Set where a pair is opened.
    bool read_only = false;
};

// The unit sizes of the pair's two files, as the file services take them.
inline std::uint32_t record_unit(const Pair& pair) {
    return static_cast<std::uint32_t>(pair.edition->record_size);
}
inline std::uint32_t entry_unit(const Pair& pair) {
    return static_cast<std::uint32_t>(pair.edition->entry_size);
}

void bind_pair(Pair& pair, const Edition& edition, std::string record_name, std::string index_name);
void close_pair(Pair& pair);

// Whether a file or the pair opened; failed with the code of the open that
// failed last and its line. The I/O status stays as it was.
enum class Opening { open, failed };
// Both files open read-write; they are closed again (guarded) when they did.
Answer<Opening> test_open_pair(Pair& pair);
// The pair as it stands now: opened for reading and writing when it can
// be, else for reading only (then marked read-only), and closed again.
// Failed, with the code of the open for reading, when it cannot be opened
// at all.
Answer<Opening> open_as_found(Pair& pair);

// Opens one file of a pair on its own and closes it again (guarded).
Answer<Opening> test_open_file(dos::File& file, std::uint32_t unit);
// Both files made empty; every step guarded.
void create_pair(Pair& pair);

// An index shorter than its card file gets the missing entries from the
// cards (the entries only copy key fields), up to `cards` entries, which the
// caller measured and keeps at most max_cards. Both files must be open.
// Not completed at the first step that fails, with its code, or past
// max_cards, without one.
enum class Completed { completed, not_completed };
Answer<Completed> complete_index(Pair& pair, std::int32_t cards, std::int32_t entries);

// The pair a program starts on, under the folder's lock. Neither file: a
// new empty pair. A card file alone: its index made from the cards. A short
// index is completed. The files are never emptied when they are there.
// Refused: the line says why, for standard error, and the code is the exit
// code then.
enum class Start { usable, refused };
Answer<Start> prepare_pair(Pair& pair);
// A pair of the other edition is refused with this code and with this line,
// which names the program of `family` ("cardbase", "cardconv") that takes it.
inline constexpr int other_edition_code = 5;
std::string other_edition_refusal(const Pair& pair, const char* family);

// A short index gets its missing entries from the cards; what fails is left
// for the menu items to meet, and the I/O status is kept. Both files closed.
void complete_short_index(Pair& pair);

// Makes the missing files of a pair that did not open, never emptying one
// that is there: neither file gives a new empty pair, a card file alone
// gets its index made from its cards. Refused with the code that stood in
// the way; index_alone (2) when only the index is there, busy when another
// program wrote the whole wait (then nothing is made).
enum class Made { made, index_alone, busy, refused };
Answer<Made> make_pair(Pair& pair);

// A card file that is missing is created empty, unguarded and unreported;
// one that is there is left alone.
void create_card_file_when_missing(Pair& pair);

// What a new file made from or beside the pair's file `name` takes over:
// its mode, owner and group; private to its owner when the file cannot be
// looked at. The I/O status as it was.
dos::Owner owner_like(std::string_view name);

// The card count as the value; unreadable (-1) when the card file cannot be
// opened. The code is that of the first step that failed, the open or a
// later one. The file is closed again.
enum class Counted { counted, unreadable };
Answer<Counted, std::int32_t> card_count(Pair& pair);

}  // namespace pairstore
