// Search by call sign: the prompt, the scan of the index and the browser of
// the matching cards.
#pragma once

#include <string>
#include <string_view>

#include "common/records/record_files.h"
#include "common/records/search_match.h"

namespace cardbase {

// The rule of the search, shared with the converter's labels.
using records::key_matches;
using records::search_key_limit;

void search_by_call_sign(records::RecordFiles& pair);
void browse_matches(records::RecordFiles& pair, std::string key);

}  // namespace cardbase
