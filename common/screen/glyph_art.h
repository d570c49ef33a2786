// The glyph table as pictures: each glyph is rows of '#' (ink) and '.'
// (untouched), placed relative to the cell's top-left corner.
#pragma once

#include <cstdint>
#include <span>

namespace screen::art {

inline constexpr int max_rows = 28;
inline constexpr int max_row_chars = 15;

// The rows are held in the glyph itself, not pointed to: the table is then
// plain read-only data that a start need not fix up, and only the pictures
// drawn are ever read in. A row too long for its place does not compile.
struct GlyphArt {
    std::uint8_t code;
    int left;                                // cell column of each row's first character
    int top;                                 // cell row of the first row
    char rows[max_rows][max_row_chars + 1];  // the first empty one ends the picture
};

// Glyphs both programs draw alike.
std::span<const GlyphArt> shared_glyphs();
// The record manager's Alt signs 150 and 151.
std::span<const GlyphArt> record_manager_glyphs();
// The converter's line pieces 149..159.
std::span<const GlyphArt> converter_glyphs();

}  // namespace screen::art
