// The small marker files the store writes beside a pair to say what is
// under way. Read by the exact name, as the programs make them: a twin in
// another case is never read, so never acted on.
#pragma once

#include <cstdint>
#include <string>

#include "common/pairstore/answer.h"

namespace pairstore {

struct MarkerBytes {
    enum { absent, unreadable, read } state = absent;
    std::string bytes;  // all of the file, when read
};

// How the marker is opened: a deletion's for writing, as the files it
// moves; an import's for reading only.
enum class MarkerOpen { writing, reading };

// The bytes of the marker `name`, at most `longest` of them. A look that
// fails is the steps' failure (absent then); a marker that cannot be read,
// or is longer, is unreadable: not ours to act on.
MarkerBytes read_marker_file(Steps& steps, const char* name, std::int32_t longest, MarkerOpen open);

}  // namespace pairstore
