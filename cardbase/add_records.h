// Main-menu item 2: new cards typed on the blank form and appended.
#pragma once

#include <string>

#include "common/records/record_files.h"

namespace cardbase {

// Record numbers are signed 16-bit: a pair holds at most this many.
inline constexpr int max_records = 32767;

void add_records(records::RecordFiles& pair);
void free_space_notice();
void type_remaining_fields(records::DataRecord& record, const std::string& key1);

}  // namespace cardbase
