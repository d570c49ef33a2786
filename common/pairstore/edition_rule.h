// Which edition a pair is of. Both editions' programs share card folders, and
// a card of one written over the other's pair loses it: every program asks
// this one rule before it uses a pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/pairstore/edition.h"

namespace pairstore {

// The edition the pair's files fit better: first by their sizes (whole
// cards, whole entries, as many of each), then, where the card file is whole
// cards of both and the sizes fit both alike, by the first card and entry
// (length bytes within their fields, the entry's keys those of the card).
// Nothing when neither does better, as for two empty files.
const Edition* edition_of(std::int64_t card_bytes, std::int64_t index_bytes,
                          std::span<const std::uint8_t> first_card,
                          std::span<const std::uint8_t> first_entry);

// The same from the files of the folder; a missing index counts as empty.
// Nothing when the files cannot be read. The I/O status is left as it was.
const Edition* edition_of_pair(const std::string& record_name, const std::string& index_name);

// True when the rule tells the pair is of the other edition than `own`; an
// empty pair, an unreadable one or one the rule cannot tell is taken as own.
bool of_other_edition(const Edition& own, const std::string& record_name, const std::string& index_name);

// What a tool that may be told the edition (a command line's --edition)
// takes a pair for. Without one asked, the rule above decides; one asked is
// taken unless the sizes are exactly the other edition's cards and entries.
struct EditionChoice {
    enum class Answer {
        edition,        // `edition` is the pair's
        empty,          // two empty files: either edition
        untold,         // the rule cannot tell, and none was asked for
        other_edition,  // the sizes are `edition`'s, not the edition asked for
        unread,         // a file could not be read; the I/O status says why
    };
    Answer answer = Answer::untold;
    const Edition* edition = nullptr;
    std::int64_t card_bytes = 0;  // the card file's size the answer stands on
};

// The choice for the files of the folder, `asked` being 0 or an edition's
// number; a missing index counts as empty. The I/O status is cleared first.
EditionChoice choose_edition(int asked, const std::string& record_name, const std::string& index_name);
// The same from sizes and first bytes already read.
EditionChoice choose_edition(int asked, std::int64_t card_bytes, std::int64_t index_bytes,
                             std::span<const std::uint8_t> first_card,
                             std::span<const std::uint8_t> first_entry);

}  // namespace pairstore
