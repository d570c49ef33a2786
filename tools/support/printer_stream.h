// Reads the byte stream our programs send to a 24-needle printer and lays its
// dots out on paper: positions are in 1/180 inch, one needle's pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/support/png_io.h"
#include "tools/support/tool_error.h"

namespace tools::printer {

inline constexpr int dots_per_inch = 180;
inline constexpr int page_width = 1530;          // 8.5 inches
inline constexpr int page_length = 1980;         // 11 inches of continuous paper per sheet
inline constexpr int default_line_spacing = 30;  // 1/6 inch
inline constexpr int column_width = 2;           // bit image mode 38: 90 columns to the inch
inline constexpr int needles = 24;
inline constexpr int margin_unit = 18;  // ESC l counts characters of 10 to the inch

struct StreamError : ToolError {
    StreamError(std::size_t at, const std::string& message);
    std::size_t offset;
};

struct Sheet {
    std::vector<std::uint8_t> dots =
        std::vector<std::uint8_t>(static_cast<std::size_t>(page_width) * page_length);
};

struct Printout {
    int page_count = 0;
    std::map<int, Sheet> inked;      // only the sheets that have a dot
    std::size_t dots_off_paper = 0;  // past the right edge of the sheet

    bool dot(int page, int x, int y) const;
};

// Throws StreamError at the first byte it cannot read; nothing is guessed.
Printout print(std::span<const std::uint8_t> stream);
// White paper, black dots.
GreyImage page_image(const Printout& printout, int page);

}  // namespace tools::printer
