// The glyph table: which codes have glyphs of which kind, where each glyph
// may draw, that no two glyphs look alike, and the whole letter set as a
// picture.
//
// The chart pictures are compared with tests/screen/golden/*.png. After a
// deliberate change of the font, rewrite them with
//   CARDBASE_UPDATE_GOLDEN=1 <build>/tests/screen_tests --gtest_filter='*GlyphChart*'
// and look at the result (or at the glyphsheet tool's sheet) before keeping it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/screen/text.h"
#include "platform/core/framebuffer.h"
#include "platform/core/screenshot.h"

namespace screen {
// Names the parameter of the suites below in gtest's messages.
void PrintTo(GlyphSet set, std::ostream* out) {
    *out << (set == GlyphSet::converter ? "converter" : "record manager");
}
}  // namespace screen

namespace {

using screen::GlyphKind;
using screen::GlyphSet;
using Pixels = std::set<std::pair<int, int>>;

// The pen of a lone glyph: room on every side for the widest reach.
constexpr int pen_x = 40;
constexpr int pen_y = 40;

// What the glyph of `code` draws, relative to its cell, with no pen arithmetic.
Pixels art_of(GlyphSet set, int code) {
    // With the pen at 40,40 this leaves 40 pixels to the left and above, and 55 to the right and
    // below. The widest limits tested are -5 to 8 across and -9 to 20 down, so a glyph that
    // overruns them is seen and not clipped away.
    plat::Framebuffer fb(96, 96);
    fb.set_colour(15);
    screen::draw_glyph_art(fb, set, static_cast<std::uint8_t>(code), pen_x, pen_y);
    Pixels out;
    // Any colour other than 0 counts as drawn. Taking the pen off gives cell coordinates: a pixel
    // at 47,51 becomes 7,11.
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.get_pixel(x, y) != 0) out.insert({x - pen_x, y - pen_y});
    return out;
}

// All four edges are inclusive, in pixels relative to the glyph's cell.
struct Box {
    int left, right, top, bottom;
};

Box bounds(const Pixels& p) {
    // The edges start inside out, so the first pixel replaces all four. An empty glyph keeps left
    // 1000 and right -1000 and would pass inside() for any limits;
    // EveryListedCodeDrawsAndOnlyThose is what catches a glyph that draws nothing.
    Box b{1000, -1000, 1000, -1000};
    for (auto [x, y] : p) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
    }
    return b;
}

bool inside(const Box& b, int left, int right, int top, int bottom) {
    return b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom;
}

bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Codes 150 and 151 are in this list for both sets, though the converter draws line pieces there.
bool is_alt_code(int c) {
    return in(c, 128, 133) || in(c, 135, 140) || c == 143 || c == 144 || c == 147 || c == 150 || c == 151;
}

// The kinds as the letter set lists them.
GlyphKind listed_kind(GlyphSet set, int c) {
    // A second list, kept by hand apart from the glyph table, so a slip in either shows as a
    // difference. A code that no line names, such as 96, is none.
    if (c == 32) return GlyphKind::empty;
    if (in(c, 33, 91) || in(c, 93, 95) || in(c, 97, 126) || is_alt_code(c) || in(c, 161, 204) ||
        in(c, 206, 214))
        return GlyphKind::spacing;
    // The converter has nine codes more, 149 and 152 to 159. Its line pieces 150 and 151 have
    // already been answered as alt codes above.
    if (set == GlyphSet::converter && (c == 149 || in(c, 152, 159))) return GlyphKind::spacing;
    if (c == 92 || in(c, 215, 221) || c == 223) return GlyphKind::mark;
    if (c == 205 || c == 222 || in(c, 224, 228) || c == 235) return GlyphKind::lifted_mark;
    return GlyphKind::none;
}

// Line pieces count as spacing glyphs but run out to the cell's edges and beyond its rows, so the
// cell test skips them and they have a test of their own.
bool is_line_piece(GlyphSet set, int c) { return set == GlyphSet::converter && in(c, 149, 159); }

const char* set_name(GlyphSet set) { return set == GlyphSet::converter ? "converter" : "record manager"; }

class GlyphTable : public ::testing::TestWithParam<GlyphSet> {};

TEST_P(GlyphTable, KindsAreThoseTheLetterSetLists) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(screen::glyph_kind(GetParam(), static_cast<std::uint8_t>(c)), listed_kind(GetParam(), c))
            << "code " << c;
}

TEST_P(GlyphTable, HasOneRoutinePerListedCode) {
    int routines = 0;
    for (int c = 0; c < 256; ++c)
        if (screen::glyph_kind(GetParam(), static_cast<std::uint8_t>(c)) != GlyphKind::none) ++routines;
    // The space counts, as its kind is empty and not none. The record manager has 1 space, 162
    // spacing glyphs, 9 marks and 8 lifted marks, together 180; the converter's nine extra codes
    // make 189. A glyph added or removed changes these numbers as well as listed_kind.
    EXPECT_EQ(routines, GetParam() == GlyphSet::converter ? 189 : 180);
}

TEST_P(GlyphTable, EveryListedCodeDrawsAndOnlyThose) {
    for (int c = 0; c < 256; ++c) {
        const GlyphKind kind = listed_kind(GetParam(), c);
        // The space is listed but must leave no pixel, so it is expected to be as empty as an
        // unlisted code.
        const bool draws = kind != GlyphKind::none && kind != GlyphKind::empty;
        EXPECT_EQ(!art_of(GetParam(), c).empty(), draws) << "code " << c;
    }
}

TEST_P(GlyphTable, NoTwoGlyphsAlike) {
    std::map<Pixels, int> seen;
    for (int c = 0; c < 256; ++c) {
        Pixels p = art_of(GetParam(), c);
        // Without this the space and all unlisted codes would be reported as alike.
        if (p.empty()) continue;
        // The whole pixel set is the key. If it is already there, nothing is inserted and the
        // iterator points to the earlier code, which the message names. Position counts: the same
        // shape one row lower is a different glyph.
        auto [it, fresh] = seen.emplace(std::move(p), c);
        EXPECT_TRUE(fresh) << "codes " << it->second << " and " << c << " draw the same glyph";
    }
}

TEST_P(GlyphTable, SpacingGlyphsStayInTheirCell) {
    for (int c = 0; c < 256; ++c) {
        if (listed_kind(GetParam(), c) != GlyphKind::spacing || is_line_piece(GetParam(), c)) continue;
        const Box b = bounds(art_of(GetParam(), c));
        // Code 207 gets wider limits because part of it reaches left over the cell before, as far
        // as column -5.
        if (c == 207)
            EXPECT_TRUE(inside(b, -5, 7, -3, 11)) << "code 207";
        else
            EXPECT_TRUE(inside(b, 1, 7, -1, 13)) << "code " << c << " reaches " << b.left << ".." << b.right
                                                 << " x " << b.top << ".." << b.bottom;
    }
}

TEST_P(GlyphTable, MarksStayInTheirRows) {
    for (int c = 0; c < 256; ++c) {
        const GlyphKind kind = listed_kind(GetParam(), c);
        if (kind != GlyphKind::mark && kind != GlyphKind::lifted_mark) continue;
        const Box b = bounds(art_of(GetParam(), c));
        // The kind does not tell on which side a mark is drawn: 205 is a lifted mark like 222 but
        // belongs below the letter. These four must stay in rows 13 to 17, all others in rows -9
        // to 0.
        const bool below = c == 92 || c == 205 || c == 215 || c == 216;
        if (below)
            EXPECT_TRUE(inside(b, 0, 8, 13, 17)) << "code " << c;
        else
            EXPECT_TRUE(inside(b, 0, 7, -9, 0)) << "code " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, GlyphTable,
                         ::testing::Values(GlyphSet::record_manager, GlyphSet::converter),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // set_name() with its space will not do here.
                             return std::string(info.param == GlyphSet::converter ? "converter"
                                                                                  : "record_manager");
                         });

TEST(Glyphs, CapitalsAndDigitsFillTheBodyFromTopToBaseLine) {
    std::string codes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char ch : codes) {
        const Box b = bounds(art_of(GlyphSet::record_manager, ch));
        // Top and bottom must match exactly, so all these characters are nine rows high, 3 to 11,
        // and line up in a text; the sides need only stay within limits.
        EXPECT_EQ(b.top, 3) << ch;
        EXPECT_EQ(b.bottom, 11) << ch;
        EXPECT_GE(b.left, 1) << ch;
        EXPECT_LE(b.right, 7) << ch;
    }
}

TEST(Glyphs, UnderlineIsOneRunOnRow14AcrossNinePixels) {
    Pixels expected;
    // Cells are 8 pixels apart, so column 8 is column 0 of the next cell and underlines side by
    // side join up.
    for (int x = 0; x <= 8; ++x) expected.insert({x, 14});
    EXPECT_EQ(art_of(GlyphSet::record_manager, 92), expected);
    EXPECT_EQ(art_of(GlyphSet::converter, 92), expected);
}

TEST(Glyphs, LinePiecesRunAlongRow7AndColumn4OutToTheCellEdges) {
    for (int c = 149; c <= 159; ++c) {
        const Pixels p = art_of(GlyphSet::converter, c);
        for (auto [x, y] : p) EXPECT_TRUE(y == 7 || x == 4) << "code " << c << " at " << x << "," << y;
        // The outermost pixel of each arm decides whether the piece has that arm; the loops below
        // hold the rest of the arm to the same answer.
        const bool left = p.count({0, 7}) > 0, right = p.count({8, 7}) > 0;
        const bool up = p.count({4, -7}) > 0, down = p.count({4, 20}) > 0;
        // Even a plain line has two arms, so fewer means a piece that ends inside its cell.
        EXPECT_GE(left + right + up + down, 2) << "code " << c;
        // Each arm is whole, so that pieces in neighbouring cells join.
        EXPECT_EQ(p.count({4, 7}), 1u) << "code " << c;
        // The arm must be all there or not there at all. With the tip at 0,7 set, a gap at 2,7
        // fails; with the tip missing, a stray pixel at 2,7 fails too.
        for (int x = 0; x <= 3; ++x) EXPECT_EQ(p.count({x, 7}) > 0, left) << "code " << c;
        for (int x = 5; x <= 8; ++x) EXPECT_EQ(p.count({x, 7}) > 0, right) << "code " << c;
        for (int y = -7; y <= 6; ++y) EXPECT_EQ(p.count({4, y}) > 0, up) << "code " << c;
        for (int y = 8; y <= 20; ++y) EXPECT_EQ(p.count({4, y}) > 0, down) << "code " << c;
        EXPECT_TRUE(inside(bounds(p), 0, 8, -7, 20)) << "code " << c;
    }
}

TEST(Glyphs, ConverterDrawsLinePiecesWhereTheRecordManagerHasAltSigns) {
    for (int c : {150, 151}) {
        EXPECT_NE(art_of(GlyphSet::converter, c), art_of(GlyphSet::record_manager, c)) << c;
        EXPECT_TRUE(inside(bounds(art_of(GlyphSet::record_manager, c)), 1, 7, -1, 13)) << c;
    }
}

// A lifted mark stacked on 217..222 sits 5 rows up, clear of the mark below
// it, a row apart; after 207 it sits clear of the nikhahit ring that 207
// puts over the cell before it.
TEST(Glyphs, StackedMarksDoNotTouch) {
    // These are the lifted marks drawn above the letter; 205 is left out because it draws below.
    const std::vector<int> lifted_above{222, 224, 225, 226, 227, 228, 235};
    for (int base = 217; base <= 222; ++base) {
        const Pixels under = art_of(GlyphSet::record_manager, base);
        for (int top : lifted_above) {
            // Shifts the upper mark up 5 rows and looks at the row it lands on and the rows next
            // to it. A pixel at 3,-2 lands on row -7, so the lower mark must have nothing in
            // column 3 on rows -8, -7 and -6.
            for (auto [x, y] : art_of(GlyphSet::record_manager, top))
                for (int dy = -1; dy <= 1; ++dy)
                    EXPECT_EQ(under.count({x, y - 5 + dy}), 0u) << top << " on " << base;
        }
    }
    // The mark stands over the cell before 207, which is 8 pixels to the left in the coordinates
    // of 207. A pixel in column 3 of the mark is therefore held against column -5 of the ring.
    const Pixels ring = art_of(GlyphSet::record_manager, 207);
    for (int top : lifted_above)
        for (auto [x, y] : art_of(GlyphSet::record_manager, top))
            for (int dy = -1; dy <= 1; ++dy)
                EXPECT_EQ(ring.count({x - 8, y - 5 + dy}), 0u) << top << " after 207";
}

// Golden pictures of the charts.

struct Image {
    int width = 0, height = 0;
    // Row after row from the top, width times height entries.
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
};

// Returns false for a missing or unreadable file and leaves out as it was, since it is filled only
// after both reading steps have succeeded.
bool read_png(const std::string& file, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    // Asking for this format makes libpng convert whatever the file holds to three bytes per
    // pixel. It must be set before the buffer size is worked out, which depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height);
    // Packs three bytes into one number, red highest: 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = (std::uint32_t{buffer[3 * i]} << 16) | (std::uint32_t{buffer[3 * i + 1]} << 8) |
                     buffer[3 * i + 2];
    return true;
}

class GlyphChart : public ::testing::TestWithParam<GlyphSet> {};

TEST_P(GlyphChart, MatchesTheGoldenPicture) {
    const std::string name =
        GetParam() == GlyphSet::converter ? "glyph_chart_converter" : "glyph_chart_record_manager";
    const std::string dir = std::string(CARDBASE_SOURCE_DIR) + "/tests/screen/golden/";
    const std::string expected_file = dir + name + ".png";
    const std::string actual_file = dir + name + ".actual.png";

    plat::Framebuffer fb(screen::chart_width(), screen::chart_height(GetParam()));
    screen::draw_glyph_chart(fb, GetParam());

    std::string error;
    const char* update = std::getenv("CARDBASE_UPDATE_GOLDEN");
    // Unset, empty or starting with 0 means compare; any other value rewrites the pictures.
    if (update != nullptr && *update != '\0' && *update != '0') {
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(plat::write_screenshot(fb, expected_file, error)) << error;
        std::filesystem::remove(actual_file);
        // Ends the test here, so a rewritten picture is reported as skipped and not as a match
        // with itself.
        GTEST_SKIP() << "rewrote " << expected_file;
    }

    Image expected;
    ASSERT_TRUE(read_png(expected_file, expected)) << "cannot read " << expected_file;
    // The sizes come first: if they differ, the loops do not run, and expected.rgb is not read
    // with coordinates that do not fit it.
    bool same = expected.width == fb.width() && expected.height == fb.height();
    std::string where = same ? "" : "the sizes differ";
    for (int y = 0; same && y < fb.height(); ++y)
        for (int x = 0; same && x < fb.width(); ++x) {
            // The framebuffer holds colour numbers and the PNG real colours, so the number is
            // turned into the colour shown before comparing. A changed palette therefore fails the
            // test even if every glyph is the same.
            const std::uint32_t got = fb.shown_rgb(fb.get_pixel(x, y));
            if (got != expected.rgb[static_cast<std::size_t>(y) * expected.width + x]) {
                // Clearing same ends both loops, so the message names the first difference,
                // counted row by row from the top.
                same = false;
                where = "first difference at pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    if (same) {
        // A picture left by an earlier failing run would be misleading once the chart matches
        // again.
        std::filesystem::remove(actual_file);
        return;
    }
    // The differing chart is saved beside the golden picture before the failure is reported, so
    // the two can be looked at together.
    ASSERT_TRUE(plat::write_screenshot(fb, actual_file, error)) << error;
    ADD_FAILURE() << set_name(GetParam()) << " chart differs from " << expected_file << ": " << where
                  << "; the actual picture is " << actual_file;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, GlyphChart,
                         ::testing::Values(GlyphSet::record_manager, GlyphSet::converter),
                         [](const auto& info) {
                             return std::string(info.param == GlyphSet::converter ? "converter"
                                                                                  : "record_manager");
                         });

}  // namespace
