// A correction rewrites a card and its entry in place, two writes that a
// failure or a stop can come between. The new card is noted first in a
// journal, so that the next start can finish the pair.
#pragma once

#include "common/records/edition.h"
#include "platform/core/dos_files.h"

namespace cardbase {

inline constexpr const char* correction_journal_name = "TEMP.COR";

// Notes that card k (from 0) of the pair goes from `before` to `after`,
// flushed to the disk with its folder; every step guarded.
void note_correction(const dos::File& record_file, const dos::File& index_file, int k,
                     const records::DataRecord& before, const records::DataRecord& after,
                     const records::IndexEntry& entry);
// The correction is on the disk: the journal goes.
void drop_correction_journal();
// At start: a whole journal whose card is still the old or the new one is
// written again; any other journal is dropped. Failures are left for later.
void finish_pending_correction();

}  // namespace cardbase
