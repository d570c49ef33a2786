/*
 * Moves whole files between disk and memory, turning a failed open, read or write into a
 * ToolError: reading loops over stdio here, while writing is left to the platform call, whose
 * answer is only translated into a message.
 */
#include "tools/support/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/whole_file.h"
#include "tools/support/tool_error.h"

namespace tools {

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread gives 0 both at the end and on an error, so only ferror tells a complete file from a
    // cut one; an empty file comes back as an empty vector.
    const bool failed = std::ferror(f) != 0;
    // fclose may change errno, so the reason is kept before it.
    const int saved = errno;
    std::fclose(f);
    if (failed) throw ToolError("cannot read " + path + ": " + std::strerror(saved));
    return bytes;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string temp = path + ".part";
    const dos::CopyAnswer a = dos::write_whole_file(path, temp, bytes, true);
    if (a.done()) return;
    // With no errno in the answer, the words come from its status code.
    const std::string why = a.error != 0 ? std::strerror(a.error) : dos::status_words(a.code);
    switch (a.end) {
        case dos::CopyEnd::in_the_way:
            throw ToolError("cannot create " + temp +
                            ": it is there already (a file this tool did not make)");
        case dos::CopyEnd::not_made:
            throw ToolError("cannot create " + temp + ": " + why);
        case dos::CopyEnd::unflushed:
            throw ToolError("cannot write " + path + ": " + why +
                            " (written, but the folder may not hold it yet)");
        default:
            throw ToolError("cannot write " + path + ": " + why);
    }
}

}  // namespace tools
