// Search by call sign: the prompt, the scan of the index and the browser of
// the matching cards.
#pragma once

#include <string>
#include <string_view>

#include "common/records/record_files.h"

namespace cardbase {

// The longest key the scan compares.
inline constexpr std::size_t search_key_limit = 35;

// True when `key` occurs as a run of bytes inside the text of one of the
// entry's key fields. Bytes compare exactly; an empty key matches nothing.
bool key_matches(const records::IndexEntry& entry, std::string_view key);

void search_by_call_sign(records::RecordFiles& pair);
void browse_matches(records::RecordFiles& pair, std::string key);

}  // namespace cardbase
