// Deleting a card: the question, then both files written again without the
// card and its entry, so that they stay dense.
#pragma once

#include "common/records/record_files.h"

namespace cardbase {

// The work copies of a deletion, and its two markers: "begun" says the work
// copies are this program's, "renames due" says both copies are whole and
// names the files they replace.
inline constexpr const char* work_record_name = "TEMP.NME";
inline constexpr const char* work_index_name = "TEMP.DTA";
inline constexpr const char* begun_marker_name = "TEMP.BEG";
inline constexpr const char* renames_marker_name = "TEMP.REN";

enum class Compaction {
    deleted,     // both files hold the new copies
    failed,      // both files as they were, the work files gone
    in_the_way,  // a work file of another origin is there: nothing touched
    pending,     // both copies whole, a rename failed: the next start finishes it
};

// Writes both files of the pair again without card k; both files must be
// closed. None of the steps stops the program; a failure stays in the I/O
// status.
Compaction compact_pair(records::RecordFiles& pair, int k);

// Finishes or undoes what a deletion that stopped half-way left in the
// folder; true when nothing of one is left. Work files without this
// program's marker are not its own and stay as they are.
bool finish_pending_deletion();

// The question and, on Ctrl-C, the compaction. Leaves both files open, the
// index at the entry the browser reads next: k after a deletion, k + 1
// otherwise. False when the scan cannot go on (the pair waits for the next
// start to be made whole).
bool delete_record(records::RecordFiles& pair, int k);

}  // namespace cardbase
