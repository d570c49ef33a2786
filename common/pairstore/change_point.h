// The one point where a deletion or a correction is about to change a pair:
// the card as it was is known here, before anything of the pair is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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

// Called once for every deletion and correction, just before the step that
// commits it (the deletion's "renames due" marker, the correction's
// journal). False stops the change with nothing of the pair written; the
// I/O status then holds why, or, with the status clear, `blocking` names the
// file that stands in the history's place.
bool before_change(const CardChange& change, std::string* blocking = nullptr);

}  // namespace pairstore
