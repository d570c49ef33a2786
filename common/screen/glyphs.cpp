// Glyph kinds by code, the drawing primitives, and drawing a glyph's art.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/screen/glyph_art.h"
#include "common/screen/text.h"
#include "platform/core/framebuffer.h"
#include "platform/core/runtime.h"

namespace screen {

namespace {

// These are the same 17 codes that alt_code in the keyboard layout can return, so a sign added to
// one list belongs in the other too, or its key gives a code that counts as no glyph.
bool is_alt_code(std::uint8_t c) {
    return (c >= 128 && c <= 133) || (c >= 135 && c <= 140) || c == 143 || c == 144 || c == 147 || c == 150 ||
           c == 151;
}

using ArtIndex = std::array<const art::GlyphArt*, 256>;

ArtIndex build_index(GlyphSet set) {
    ArtIndex index{};
    // The index holds pointers into the art tables, not copies, so the tables must last as long as
    // the static indexes built from them.
    for (const auto& g : art::shared_glyphs()) index[g.code] = &g;
    const auto own = set == GlyphSet::converter ? art::converter_glyphs() : art::record_manager_glyphs();
    // The program's own glyphs go in second, so where a code is in both tables its own picture
    // replaces the shared one.
    for (const auto& g : own) index[g.code] = &g;
    return index;
}

// Both indexes are built on the first call, whichever set is asked for. A code without a picture
// gives null, which the caller has to test.
const art::GlyphArt* find_art(GlyphSet set, std::uint8_t code) {
    static const ArtIndex record_manager = build_index(GlyphSet::record_manager);
    static const ArtIndex converter = build_index(GlyphSet::converter);
    return (set == GlyphSet::converter ? converter : record_manager)[code];
}

// A glyph's art read once into its horizontal runs of ink, relative to the pen.
struct Run {
    // Both ends belong to the run: a single pixel has x1 equal to x2.
    int x1, x2, y;
};
// Each code's runs are read the first time it is drawn: a screen draws a
// few dozen of the codes, and a start need not read all of the art.
struct RunTable {
    std::array<std::vector<Run>, 256> runs;
    std::array<bool, 256> read{};
};

// Scans each row for unbroken stretches of '#'. With left 1, the row "..##.#" gives the runs 3 to
// 4 and 6 to 6. The row's closing zero also ends a stretch that reaches the last character.
std::vector<Run> read_runs(const art::GlyphArt& g) {
    std::vector<Run> runs;
    for (int r = 0; r < art::max_rows && g.rows[r][0] != '\0'; ++r) {
        const char* row = g.rows[r];
        for (int c = 0; row[c] != '\0';) {
            if (row[c] != '#') {
                ++c;
                continue;
            }
            int end = c;
            while (row[end + 1] == '#') ++end;
            runs.push_back({g.left + c, g.left + end, g.top + r});
            c = end + 1;
        }
    }
    return runs;
}

// The returned reference stays good, because the tables are static and an entry is filled only
// once.
const std::vector<Run>& runs_of(GlyphSet set, std::uint8_t code) {
    static RunTable record_manager;
    static RunTable converter;
    RunTable& table = set == GlyphSet::converter ? converter : record_manager;
    if (!table.read[code]) {
        if (const art::GlyphArt* g = find_art(set, code)) table.runs[code] = read_runs(*g);
        // Set even when there is no art, so that such a code keeps its empty list and is not
        // looked up again.
        table.read[code] = true;
    }
    return table.runs[code];
}

}  // namespace

// The order of the tests matters little, as the ranges do not overlap, but the gaps do: 205 is
// left out of the spacing letters because it is a lifted mark, and 222 is left out of the plain
// marks for the same reason. Codes 150 and 151 count in both sets through is_alt_code, while 149
// and 152 to 159 count only for the converter.
GlyphKind glyph_kind(GlyphSet set, std::uint8_t c) {
    if (c == 32) return GlyphKind::empty;
    if ((c >= 33 && c <= 91) || (c >= 93 && c <= 95) || (c >= 97 && c <= 126)) return GlyphKind::spacing;
    if (is_alt_code(c)) return GlyphKind::spacing;
    if (set == GlyphSet::converter && (c == 149 || (c >= 152 && c <= 159))) return GlyphKind::spacing;
    if ((c >= 161 && c <= 204) || (c >= 206 && c <= 214)) return GlyphKind::spacing;
    if (c == 92 || (c >= 215 && c <= 221) || c == 223) return GlyphKind::mark;
    if (c == 205 || c == 222 || (c >= 224 && c <= 228) || c == 235) return GlyphKind::lifted_mark;
    return GlyphKind::none;
}

void plot_pixel(plat::Framebuffer& fb, int x, int y) { fb.put_pixel(x, y, fb.colour()); }

void plot_hrun(plat::Framebuffer& fb, int x1, int x2, int y) { fb.put_pixel_run(x1, x2, y, fb.colour()); }

void plot_vrun(plat::Framebuffer& fb, int x, int y1, int y2) {
    const int colour = fb.colour();
    for (int y = y1; y <= y2; ++y) fb.put_pixel(x, y, colour);
}

void plot_pixel(int x, int y) { plot_pixel(plat::screen(), x, y); }
void plot_hrun(int x1, int x2, int y) { plot_hrun(plat::screen(), x1, x2, y); }
void plot_vrun(int x, int y1, int y2) { plot_vrun(plat::screen(), x, y1, y2); }

// Each row is drawn as its runs of ink.
void draw_glyph_art(plat::Framebuffer& fb, GlyphSet set, std::uint8_t code, int x, int y) {
    const int colour = fb.colour();
    for (const Run& run : runs_of(set, code)) fb.put_pixel_run(x + run.x1, x + run.x2, y + run.y, colour);
}

// Chart of a glyph set: every code that has a routine, its number above a
// blue block that marks the letter body (columns 1..7, rows 3..11).
int chart_width() { return chart_columns * chart_slot_width; }

namespace {

int chart_entries(GlyphSet set) {
    int n = 0;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c)
        if (glyph_kind(set, static_cast<std::uint8_t>(c)) != GlyphKind::none) ++n;
    return n;
}

}  // namespace

int chart_height(GlyphSet set) {
    // Rounds up, so that a last row that is only partly filled still gets its height: with 10
    // columns, 41 glyphs would need (41 + 9) / 10 = 5 rows.
    const int rows = (chart_entries(set) + chart_columns - 1) / chart_columns;
    return chart_title_height + rows * chart_slot_height;
}

void draw_glyph_chart(plat::Framebuffer& fb, GlyphSet set) {
    fb.clear_viewport();
    const bool converter = set == GlyphSet::converter;
    fb.set_colour(14);
    const std::string title = std::string(converter ? "Converter: " : "Record manager: ") +
                              std::to_string(chart_entries(set)) + " glyphs";
    draw_text(fb, 4, 4, title);

    int slot = 0;
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        const GlyphKind kind = glyph_kind(set, code);
        if (kind == GlyphKind::none) continue;
        const int sx = (slot % chart_columns) * chart_slot_width;
        const int sy = chart_title_height + (slot / chart_columns) * chart_slot_height;
        // Moves on only for codes that are drawn, so the chart has no gaps and fills just the rows
        // chart_height counted.
        ++slot;

        fb.set_colour(11);
        std::string label = std::to_string(c);
        draw_text(fb, sx + (chart_slot_width - 8 * static_cast<int>(label.size())) / 2, sy, label);

        const int cx = sx + 12;
        const int cy = sy + 30;
        fb.set_colour(1);
        // The block goes down before the glyph, so the white ink lies over it and whatever reaches
        // outside the letter body stands out.
        for (int row = 3; row <= 11; ++row) plot_hrun(fb, cx + 1, cx + 7, cy + row);
        fb.set_colour(15);
        draw_glyph_art(fb, set, code, cx, cy);
    }
    fb.set_colour(15);
}

}  // namespace screen
