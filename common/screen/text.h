// The letter set on screen: glyphs drawn cell by cell, marks over the cell
// before them, and the centring arithmetic. Texts are byte strings of letter
// set codes; only their first 160 codes count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class Framebuffer;
}

namespace screen {

inline constexpr std::size_t text_limit = 160;

// The record manager's table (180 routines) and the converter's (189).
enum class GlyphSet { record_manager, converter };

enum class GlyphKind { none, empty, spacing, mark, lifted_mark };
GlyphKind glyph_kind(GlyphSet set, std::uint8_t code);

// The three primitives of the glyph routines, in screen pixels and in the
// framebuffer's current colour. A run includes both ends and draws nothing
// when its first end is beyond its second. Without a framebuffer they draw
// on plat::screen().
void plot_pixel(plat::Framebuffer& fb, int x, int y);
void plot_hrun(plat::Framebuffer& fb, int x1, int x2, int y);
void plot_vrun(plat::Framebuffer& fb, int x, int y1, int y2);
void plot_pixel(int x, int y);
void plot_hrun(int x1, int x2, int y);
void plot_vrun(int x, int y1, int y2);

// Draws the glyph art of `code` with its cell at (x, y), no pen arithmetic;
// nothing for a code without a glyph.
void draw_glyph_art(plat::Framebuffer& fb, GlyphSet set, std::uint8_t code, int x, int y);

// Draws the glyph of `code` at the pen in the ink; marks and lifted marks
// move x back by 8 and leave it there. `previous` matters for lifted marks.
void draw_glyph(std::uint8_t code, std::uint8_t previous, std::int16_t& x, std::int16_t& y,
                GlyphSet set = GlyphSet::record_manager);
void draw_glyph(plat::Framebuffer& fb, std::uint8_t code, std::uint8_t previous, std::int16_t& x,
                std::int16_t& y, GlyphSet set = GlyphSet::record_manager);

// Which program's renderer draw_text(x, y, text) is: the record manager's
// unless the converter chose its own at start.
void use_renderer(GlyphSet set);
GlyphSet renderer();

// The record manager's text drawing: code 96 takes no cell; the ink stays.
// Without a framebuffer, the program's renderer on plat::screen().
void draw_text(int x, int y, std::string_view text);
void draw_text(plat::Framebuffer& fb, int x, int y, std::string_view text);
// The converter's: reordering, the underline control 19, set_ink per code.
void draw_text_converter(int x, int y, std::string_view text);

// The converter's first two passes, before drawing: 207 moved ahead of a
// 224..227 stored before it, then code 19 turned into underline marks (92)
// after the counted codes it covers; the result is cut to 160 codes.
std::string converter_layout(std::string_view text);

// Codes that take a cell for centring: 32..91, 93..95, 97..126, 160..214.
constexpr bool is_counted_code(std::uint8_t c) {
    return (c >= 32 && c <= 91) || (c >= 93 && c <= 95) || (c >= 97 && c <= 126) || (c >= 160 && c <= 214);
}
constexpr int counted_cells(std::string_view text) {
    int n = 0;
    for (std::size_t i = 0; i < text.size() && i < text_limit; ++i)
        if (is_counted_code(static_cast<std::uint8_t>(text[i]))) ++n;
    return n;
}
std::int16_t centre_x(std::string_view text);
std::int16_t centre_x_for_length(int n);

// A chart of every code of a glyph set with its number above it, for the
// glyph sheet tool and its test. The framebuffer is cleared first.
inline constexpr int chart_columns = 16;
inline constexpr int chart_slot_width = 32;
inline constexpr int chart_slot_height = 56;
inline constexpr int chart_title_height = 24;
int chart_width();
int chart_height(GlyphSet set);
void draw_glyph_chart(plat::Framebuffer& fb, GlyphSet set);

}  // namespace screen
