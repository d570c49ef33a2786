// Whole-file reads and writes for the tools.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Throws ToolError naming the file and the reason.
std::vector<std::uint8_t> read_file(const std::string& path);
// Writes beside the target, flushes and renames, so a failed run leaves no
// half file; a link is replaced where it points.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tools
