// Deleting a card: the question, then both files written again without the
// card and its entry, so that they stay dense.
#pragma once

#include "common/pairstore/compact.h"
#include "common/pairstore/names.h"
#include "common/records/record_files.h"

namespace cardbase {

using pairstore::begun_marker_name;
using pairstore::Compaction;
using pairstore::renames_marker_name;
using pairstore::work_index_name;
using pairstore::work_record_name;

using pairstore::compact_pair;
using pairstore::finish_pending_deletion;

// The question and, on Ctrl-C, the compaction. Leaves both files open, the
// index at the entry the browser reads next: k after a deletion, k + 1
// otherwise. Only while card k is still `shown`. False when the scan cannot
// go on: the pair waits to be made whole, or another window changed it.
bool delete_record(records::RecordFiles& pair, int k, const records::DataRecord& shown);

}  // namespace cardbase
