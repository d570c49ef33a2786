// PNG files of the tools: pictures in 0xRRGGBB and printed pages in grey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row

    RgbImage() = default;
    RgbImage(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Pictures with a see-through edge (the desktop icons).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row after row, alpha not premultiplied

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 0 black .. 255 white, row after row
};

// Both throw ToolError naming the file when it cannot be written.
void write_png(const std::string& path, const RgbImage& image);
void write_png(const std::string& path, const RgbaImage& image);
void write_png(const std::string& path, const GreyImage& image);
// Throws ToolError when the file is missing or not a PNG.
RgbImage read_png(const std::string& path);
RgbaImage read_rgba_png(const std::string& path);

}  // namespace tools
