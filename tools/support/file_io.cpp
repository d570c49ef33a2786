/*
 * Moves whole files between disk and memory through C stdio, raising ToolError with the path and
 * the system's reason when an open, read or write fails. Writing fills a sibling file ending in
 * .part and renames it onto the target only once the close has succeeded.
 */
#include "tools/support/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/support/tool_error.h"

namespace tools {

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    // Copied before fclose, which may change errno.
    const int saved = errno;
    std::fclose(f);
    if (failed) throw ToolError("cannot read " + path + ": " + std::strerror(saved));
    return bytes;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw ToolError("cannot create " + temp + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int saved = errno;
    // Buffered bytes may go out only at the close, so a failing close counts as a failed write.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        throw ToolError("cannot write " + path + ": " + std::strerror(saved));
    }
}

}  // namespace tools
