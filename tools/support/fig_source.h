// The text picture from which the tools build a screen-image file.
//
//   # a comment (only outside the picture)
//   size 13848            optional: the file must come out at exactly this size
//   strip 118             optional: bytes per strip; the default is what the
//                         graphics layer's get-image gives for one row
//   colour . 1 blue       the character '.' stands for colour 1 (a name may follow)
//   picture
//   ....rows of legend characters, one per pixel, all rows equally wide....
//   end
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/support/fig_format.h"

namespace tools::fig {

struct Source {
    std::array<int, 128> legend;  // colour of each ASCII character, -1 when it has none
    std::optional<int> strip_size;
    std::optional<std::size_t> file_size;
    Picture picture;
    int first_picture_line = 0;  // line number of the picture's top row

    Source() { legend.fill(-1); }
};

// Throws ToolError with "line N: ..." for anything it cannot take.
Source parse_source(std::string_view text);
// The file's bytes; throws ToolError when the strip size or the file size asked
// for cannot be met by the picture.
std::vector<std::uint8_t> build(const Source& source);

}  // namespace tools::fig
