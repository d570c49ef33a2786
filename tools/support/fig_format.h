// Screen-image files (.FIG): a signature, the strip size and the last strip
// number, then one-pixel-high strips in the planar get-image layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tools::fig {

inline constexpr std::uint8_t signature_length = 32;
inline constexpr std::string_view signature = "ZOR_*.FIG  save screen for  ZOR ";
static_assert(signature.size() == signature_length);
inline constexpr std::size_t header_size = 42;
// The program reads a strip into a buffer of one full 640-pixel row.
inline constexpr int max_strip_size = 326;
inline constexpr int max_width = 640;
inline constexpr int max_strips = 32768;  // the last strip number is signed 16-bit

// Rows of colour indices 0..15, top row first; rows may differ in width.
struct Picture {
    std::vector<std::vector<std::uint8_t>> rows;
};

constexpr int plane_bytes(int width) { return (width + 7) / 8; }
// A strip's width and height words and its four planes, without filler.
constexpr int min_strip_size(int width) { return 4 + 4 * plane_bytes(width); }
// What the graphics layer's get-image gives for one row: two bytes of filler.
constexpr int default_strip_size(int width) { return min_strip_size(width) + 2; }
constexpr std::size_t file_size(int strip_size, int strips) {
    return header_size + static_cast<std::size_t>(strip_size) * strips;
}

// Throws ToolError when a row is empty or too wide for the strip size, a
// colour is above 15, or there are no rows or too many.
std::vector<std::uint8_t> encode(const Picture& picture, int strip_size);
// Throws ToolError naming what is wrong with the file.
Picture decode(std::span<const std::uint8_t> file);

}  // namespace tools::fig
