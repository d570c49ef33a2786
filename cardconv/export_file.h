// Writing the cards of a card file to another file: the captioned text file
// (its codes, or its texts in UTF-8), ADIF's ADI or ADX, or CSV. Every format
// goes through the same durable replace: a work file made new, written whole,
// flushed, renamed over the target, the folder flushed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cardconv/exchange/writers.h"
#include "platform/core/dos_files.h"

namespace cardconv {

struct ExportRequest {
    exchange::Format format = exchange::Format::text;
    bool utf8 = false;  // the text file's field texts in UTF-8
    // The file written: a bare name of the current folder, or a path given
    // with --output; a link is replaced where it points.
    std::string target;
};

struct ExportResult {
    exchange::ExportCounts counts;
    std::string written;  // the file that now holds the cards (a link's target)
};

// Every whole card of the bound, closed `record_file`, written as the request
// says. Returns 0, or the I/O status of the step that failed, with the line
// that says which step in `failure`; then the work file is removed and the
// target is as it was. The card file is only read. A card file of the other
// edition, a target this user may not write and a file standing under the
// work name are refused before anything is written (5).
std::uint16_t write_export(dos::File& record_file, const ExportRequest& request, ExportResult& result,
                           std::string* failure = nullptr);

// Whether writing `target` would replace the card file `record_name` or its
// index: a link to one of them, or another name of the same file.
bool replaces_the_pair(const std::string& target, const std::string& record_name);

// The work file for a target: beside it for a path, in the current folder
// (as the text file's always was) for a bare name.
std::string export_work_name(std::string_view target_given, std::string_view target_found);

}  // namespace cardconv
