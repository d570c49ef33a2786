// The one point where a deletion or a correction is about to change a pair:
// the card as it was is known here, before anything of the pair is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/pairstore/answer.h"
#include "common/pairstore/pair.h"

namespace pairstore {

enum class ChangeKind { deletion, correction };

struct CardChange {
    ChangeKind kind;
    const Pair& pair;
    std::int32_t k;                        // the card's number, from 0
    std::span<const std::uint8_t> before;  // the card as it is in the file now
    std::span<const std::uint8_t> after;   // the corrected card; empty for a deletion
};

// Whether the card taken away is in the pair's history.
enum class Kept {
    kept,         // in the history, flushed to the disk
    not_history,  // a stranger's file stands under the history's name or its work name: left alone,
                  // and the change may not go ahead
    failed,       // the disk failed: the answer's code and line say why
};

// Called once for every deletion and correction, just before the step that
// commits it (the deletion's "renames due" marker, the correction's
// journal). Anything but kept stops the change with nothing of the pair
// written: failed with the code, or not_history with the name of the file
// that stands in the history's place as the line.
Answer<Kept> before_change(const CardChange& change);

}  // namespace pairstore
