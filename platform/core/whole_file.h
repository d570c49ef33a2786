// A file written anew and put in the place of the old one only once whole:
// the work file made new beside it (never through a link, never over a file
// already there), written, flushed to the disk, renamed over the target, the
// folder flushed. The new file takes the mode, owner and group of the one it
// replaces, or the standard mode. A failure before the rename leaves the
// target as it was and no work file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/dos_files.h"

namespace dos {

enum class CopyEnd {
    done,        // the target holds the new bytes
    in_the_way,  // a file under the work name that this program did not make; nothing written
    not_made,    // the work file could not be made; nothing written
    failed,      // the target is as it was, the work file removed
    unflushed,   // the new file stands under the target's name, but the folder may not hold it yet
};

// One answer for every step; the I/O status is left cleared.
struct CopyAnswer {
    CopyEnd end = CopyEnd::done;
    std::uint16_t code = 0;  // the I/O status of the failing step; access_denied for in_the_way
    int error = 0;           // the POSIX errno behind it, 0 when none
    std::string line;        // for the user: what failed, on which file
    bool done() const { return end == CopyEnd::done; }
};

struct NewCopy {
    File work;
    std::string place;      // where the copy goes: the target, or the file a link of that name points to
    std::string work_name;  // the work file's name until it is put in place
    bool made = false;      // the work file is this run's
};

// Finds the place for a new copy of `target`: the name as DOS finds it or,
// with `path`, as given. Refused (5) when the old file is write-protected.
CopyAnswer place_copy(NewCopy& copy, std::string_view target, bool path = false);
// Makes the work file `work_name` (with its folder when it holds one) for
// the place found, with the old file's mode.
CopyAnswer begin_copy(NewCopy& copy, std::string_view work_name);
// Adds bytes to the work file; on a failure the work file is removed.
CopyAnswer write_copy(NewCopy& copy, std::string_view bytes);
// Flushes the work file and puts it in the place.
CopyAnswer finish_copy(NewCopy& copy);
// Removes a work file that will not be used; the I/O status is kept.
void drop_copy(NewCopy& copy);

// All the steps for bytes held whole.
CopyAnswer write_whole_file(std::string_view target, std::string_view work_name,
                            std::span<const std::uint8_t> bytes, bool path = false);

}  // namespace dos
