// The checker's repair: a file of the pair written anew under its work name
// and put in place whole, or left as it was.
#pragma once

#include <cstdint>
#include <string>

#include "common/pairstore/pair.h"

namespace pairstore {

// Writes `count` bytes as the new `target`: "" when done, else the failure
// line followed by "; " and `kept`. A failure before the rename leaves the
// target as it was and drops the work file.
std::string replace_whole(const std::string& target, const std::uint8_t* bytes, std::size_t count,
                          const std::string& kept);

// Drops the bytes after the last whole card of `card_name`, which held
// `card_bytes` bytes when it was checked: "" when done, else why not.
std::string cut_partial_card(const Edition& edition, const std::string& card_name, std::int64_t card_bytes);

}  // namespace pairstore
