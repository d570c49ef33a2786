#include "platform/core/whole_file.h"

#include <algorithm>

#include "platform/core/dos_codes.h"

namespace dos {

namespace {

// Bytes given to one write: a big file never waits on one huge call.
constexpr std::size_t bytes_per_write = 256 * 1024;

// The answer for the failure in the I/O status; the work file removed.
CopyAnswer failure(NewCopy& copy, CopyEnd end) {
    CopyAnswer a;
    a.end = end;
    a.line = failure_line();
    a.error = failure_errno();
    drop_copy(copy);
    a.code = io_result();
    return a;
}

bool has_folder(std::string_view name) { return name.find('/') != std::string_view::npos; }

}  // namespace

CopyAnswer place_copy(NewCopy& copy, std::string_view target, bool path) {
    io_result();
    copy.place = replace_point(target, path);
    if (copy.place.empty()) return failure(copy, CopyEnd::failed);
    return {};
}

CopyAnswer begin_copy(NewCopy& copy, std::string_view work_name) {
    io_result();
    copy.work_name = std::string(work_name);
    if (has_folder(work_name))
        assign_path(copy.work, work_name);
    else
        assign(copy.work, work_name);
    // A file under the work name is never taken over: it may be anyone's.
    const Standing there = copy.work.path ? standing_at(copy.work.name) : standing(copy.work.name);
    if (io_status() != 0) return failure(copy, CopyEnd::not_made);
    if (there != Standing::missing) {
        CopyAnswer a;
        a.end = CopyEnd::in_the_way;
        a.code = code::access_denied;
        a.line = copy.work.name + " is in the way (a file this program did not make)";
        return a;
    }
    // The old file's mode, so that a private file stays private; a new one
    // gets the standard mode.
    const Owner like = owner_of(copy.place);
    const std::uint16_t looked = io_status();
    if (looked != 0 && looked != code::file_not_found) return failure(copy, CopyEnd::failed);
    io_result();
    if (looked == 0)
        create_work_text(copy.work, like);
    else
        create_work_text(copy.work);
    // Made, but a step after the open failed: the file is this run's.
    copy.made = copy.work.fd >= 0;
    if (io_status() != 0) return failure(copy, CopyEnd::not_made);
    return {};
}

CopyAnswer write_copy(NewCopy& copy, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size(); done += bytes_per_write) {
        write_text(copy.work, bytes.substr(done, std::min(bytes_per_write, bytes.size() - done)));
        if (io_status() != 0) return failure(copy, CopyEnd::failed);
    }
    return {};
}

CopyAnswer finish_copy(NewCopy& copy) {
    // Closing flushes the bytes to the disk; only then does the copy take
    // the target's place, and the folder is flushed.
    close_file(copy.work);
    if (io_status() != 0) return failure(copy, CopyEnd::failed);
    replace_file_at(copy.work, copy.place);
    if (io_status() == 0) return {};
    // Renamed, but the folder was not flushed: the new file is in place and
    // must not be removed as a work file.
    if (copy.work.name != copy.work_name) {
        copy.made = false;
        CopyAnswer a;
        a.end = CopyEnd::unflushed;
        a.line = failure_line();
        a.error = failure_errno();
        a.code = io_result();
        return a;
    }
    return failure(copy, CopyEnd::failed);
}

void drop_copy(NewCopy& copy) {
    const std::uint16_t kept = io_result();
    if (copy.work.fd >= 0) close_file(copy.work);
    if (copy.made) erase_file(copy.work);
    copy.made = false;
    set_io_status(kept);
}

CopyAnswer write_whole_file(std::string_view target, std::string_view work_name,
                            std::span<const std::uint8_t> bytes, bool path) {
    NewCopy copy;
    if (CopyAnswer a = place_copy(copy, target, path); !a.done()) return a;
    if (CopyAnswer a = begin_copy(copy, work_name); !a.done()) return a;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (CopyAnswer a = write_copy(copy, text); !a.done()) return a;
    return finish_copy(copy);
}

}  // namespace dos
