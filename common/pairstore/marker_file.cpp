/*
 * Looks for the file through the caller's steps, then opens, measures, reads and closes it under a
 * separate status code, which decides between unreadable and read.
 */
#include "common/pairstore/marker_file.h"

#include <algorithm>

namespace pairstore {

MarkerBytes read_marker_file(Steps& steps, const char* name, std::int32_t longest, MarkerOpen open) {
    MarkerBytes m;
    bool there = false;
    if (!steps.run([&] { there = dos::file_exists(name, dos::NameCase::exact); }) || !there) return m;
    // Holds from here until the whole file is in, so the early return below reports it.
    m.state = MarkerBytes::unreadable;
    dos::File file;
    dos::assign(file, name);
    std::int32_t size = 0;
    std::string bytes;
    const std::uint16_t unread = dos::code_of([&] {
        if (open == MarkerOpen::writing)
            dos::open_file(file, 1);
        else
            dos::open_file_reading(file, 1);
        size = dos::file_size(file);
        bytes.assign(static_cast<std::size_t>(std::clamp(size, 0, longest)), '\0');
        // With `longest` 64, a file of 65 bytes is not read and stays unreadable; an empty one
        // skips the block read yet can still end as read, with no bytes.
        if (size <= longest && !bytes.empty()) dos::read_block(file, bytes.data(), bytes.size());
        if (file.fd >= 0) dos::close_file(file);
    });
    if (unread != dos::code::none || size > longest) return m;
    m.state = MarkerBytes::read;
    m.bytes = std::move(bytes);
    return m;
}

}  // namespace pairstore
