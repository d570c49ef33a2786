// Text drawing on the headless screen: the pen arithmetic of marks and
// lifted marks, both programs' draw_text, and the centring arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/framebuffer.h"
#include "platform/core/runtime.h"

namespace {

using screen::GlyphSet;
using Pixels = std::set<std::pair<int, int>>;

// Builds text from code numbers. Codes above 127 and zero are kept, which a plain literal would
// make awkward.
std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back(static_cast<char>(c));
    return s;
}

// Collects the position of each pixel that is not 0. The colour is lost, so tests that care about
// ink read the pixels themselves.
Pixels lit(const plat::Framebuffer& fb) {
    Pixels out;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.get_pixel(x, y) != 0) out.insert({x, y});
    return out;
}

// A glyph's art placed with its cell at (x, y): what a text should leave.
struct Placed {
    int code;
    int x;
    int y;
};

// Draws the glyph art straight into a framebuffer of its own, without the pen or the text
// functions. The expected picture therefore does not depend on the pen arithmetic under test.
// Pixels shared by overlapping glyphs merge in the set.
Pixels picture(GlyphSet set, std::initializer_list<Placed> glyphs) {
    plat::Framebuffer fb(640, 480);
    fb.set_colour(15);
    for (const Placed& g : glyphs)
        screen::draw_glyph_art(fb, set, static_cast<std::uint8_t>(g.code), g.x, g.y);
    return lit(fb);
}

class TextTest : public ::testing::Test {
protected:
    // Kept apart from SetUp so that a test can call stop_for_test and start again with another
    // adapter. The ink is set last, once the graphics screen is open.
    void start(plat::Adapter adapter = plat::Adapter::vga) {
        plat::TestSetup setup;
        setup.adapter = adapter;
        plat::start_for_test({"cardbase2", 640, 480}, setup);
        screen::open_graphics();
        screen::set_ink(screen::colour::white);
    }
    void SetUp() override { start(); }
    void TearDown() override { plat::stop_for_test(); }
    plat::Framebuffer& fb() { return plat::screen(); }
};

// --- draw_glyph ---------------------------------------------------------

struct PenCase {
    int code;
    int previous;
    GlyphSet set;
    // When false the screen must stay blank, and drawn_dx and drawn_dy are not looked at.
    bool draws;
    int drawn_dx, drawn_dy;  // where its art lands, from the pen
    int pen_dx;              // how the pen's x moves; y never does
};

std::ostream& operator<<(std::ostream& out, const PenCase& c) {
    return out << "code " << c.code << " after " << c.previous;
}

class DrawGlyphPen : public TextTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(DrawGlyphPen, MovesThePenAndDrawsWhereTheRulesSay) {
    const PenCase& c = GetParam();
    std::int16_t x = 200, y = 100;
    // x and y go in by reference and come back as the moved pen. The starting point (200, 100)
    // leaves room for the largest shift to the left, 16 pixels.
    screen::draw_glyph(static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.previous), x, y, c.set);
    EXPECT_EQ(x, 200 + c.pen_dx);
    EXPECT_EQ(y, 100);
    const Pixels expected =
        c.draws ? picture(c.set, {{c.code, 200 + c.drawn_dx, 100 + c.drawn_dy}}) : Pixels{};
    EXPECT_EQ(lit(fb()), expected);
    if (c.draws) {
        // Without this a glyph with blank art would pass, since an empty picture equals an empty
        // screen.
        EXPECT_FALSE(expected.empty());
    }
}

constexpr auto rm = GlyphSet::record_manager;
constexpr auto cv = GlyphSet::converter;

// Offsets are counted from the pen at (200, 100). For 224 after 207 the art lands at (184, 95)
// while the pen ends at x 192: the art moves two cells back, the pen one. The previous codes 216
// and 223 stand just outside 217..222 and give no lift. Code 149 appears twice because it has a
// glyph in the converter's set but none in the record manager's.
INSTANTIATE_TEST_SUITE_P(Cases, DrawGlyphPen,
                         ::testing::Values(
                             // spacing, empty and missing glyphs leave the pen alone
                             PenCase{'A', ' ', rm, true, 0, 0, 0}, PenCase{0xC8, 'A', rm, true, 0, 0, 0},
                             PenCase{32, 'A', rm, false, 0, 0, 0}, PenCase{127, 'A', rm, false, 0, 0, 0},
                             PenCase{96, 'A', rm, false, 0, 0, 0}, PenCase{149, 'A', rm, false, 0, 0, 0},
                             PenCase{149, 'A', cv, true, 0, 0, 0}, PenCase{207, 'A', rm, true, 0, 0, 0},
                             // marks draw over the cell before and keep the pen there, whatever came before
                             PenCase{92, 'A', rm, true, -8, 0, -8}, PenCase{215, ' ', rm, true, -8, 0, -8},
                             PenCase{217, 207, rm, true, -8, 0, -8}, PenCase{223, 217, rm, true, -8, 0, -8},
                             // lifted marks: 5 rows up after 217..222, a cell further left as well after 207
                             PenCase{224, 'A', rm, true, -8, 0, -8}, PenCase{224, 207, rm, true, -16, -5, -8},
                             PenCase{235, 207, cv, true, -16, -5, -8},
                             PenCase{224, 217, rm, true, -8, -5, -8}, PenCase{228, 222, rm, true, -8, -5, -8},
                             PenCase{205, 218, rm, true, -8, -5, -8}, PenCase{222, 221, rm, true, -8, -5, -8},
                             PenCase{224, 223, rm, true, -8, 0, -8}, PenCase{224, 216, rm, true, -8, 0, -8},
                             PenCase{224, 224, rm, true, -8, 0, -8}));

// --- draw_text, both programs -------------------------------------------

TEST_F(TextTest, CellsLieEightPixelsApart) {
    screen::draw_text(100, 50, "Esc");
    EXPECT_EQ(lit(fb()), picture(rm, {{'E', 100, 50}, {'s', 108, 50}, {'c', 116, 50}}));
}

// With nothing to count, centre_x gives the middle of the 640 pixel screen.
TEST_F(TextTest, EmptyTextDrawsNothing) {
    screen::draw_text(100, 50, "");
    screen::draw_text_converter(100, 50, "");
    EXPECT_TRUE(lit(fb()).empty());
    EXPECT_EQ(screen::centre_x(""), 320);
}

// The mark takes the pen back from 100 to 92 and is drawn there. The usual step of 8 then brings
// the pen to 100 again, so the letter still starts at x.
TEST_F(TextTest, TextStartingWithAMarkDrawsItOverTheCellLeftOfX) {
    screen::draw_text(100, 50, codes({215, 'A'}));
    EXPECT_EQ(lit(fb()), picture(rm, {{215, 92, 50}, {'A', 100, 50}}));
}

// The backquote costs no step at all, so B lands at 108, directly after A. This differs from a
// code that merely lacks a glyph, such as 127, which still uses up a cell.
TEST_F(TextTest, RecordManagerSkipsCode96Entirely) {
    screen::draw_text(100, 50, "A`B");
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {'B', 108, 50}}));
}

// Here the same code is stepped over like a blank, which puts B at 100 + 2 * 8 = 116.
TEST_F(TextTest, ConverterGivesCode96AnEmptyCell) {
    screen::draw_text_converter(100, 50, "A`B");
    EXPECT_EQ(lit(fb()), picture(cv, {{'A', 100, 50}, {'B', 116, 50}}));
}

TEST_F(TextTest, CodesWithoutGlyphTakeAnEmptyCellInBothPrograms) {
    screen::draw_text(100, 50, codes({'A', 127, 'B'}));
    screen::draw_text_converter(100, 80, codes({'A', 160, 'B'}));
    // The record manager's art stands in for both lines, so this also needs A and B to look the
    // same in the two sets.
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {'B', 116, 50}, {'A', 100, 80}, {'B', 116, 80}}));
}

// After A the pen is at 108. The mark goes back 8, draws at 100, and the step of 8 returns the pen
// to 108 for B.
TEST_F(TextTest, MarksTakeNoCell) {
    screen::draw_text(100, 50, codes({'A', 217, 'B'}));
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {217, 100, 50}, {'B', 108, 50}}));
}

// Each lifted mark looks only at the code just before it, so both of two
// lifted marks on a 217..222 go up by 5, not the second by 10.
TEST_F(TextTest, TwoLiftedMarksAfterAStackingMarkBothGoUpFive) {
    screen::draw_text(100, 50, codes({'A', 218, 222, 224}));
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {218, 100, 50}, {222, 100, 45}, {224, 100, 45}}));
}

// Unlike the marks, 207 has a cell of its own, at 108, and leaves the pen at 116. The 224 then
// goes 16 back and 5 up, to (100, 45), over the A and not over the 207.
TEST_F(TextTest, LiftedMarkAfter207SitsOverTheCellBeforeIt) {
    screen::draw_text(100, 50, codes({'A', 207, 224}));
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {207, 108, 50}, {224, 100, 45}}));
}

// Here 224 follows the A, so it is not lifted and stays at y 50. The 207 then takes the next cell.
// Compare the converter's result for the same codes below.
TEST_F(TextTest, RecordManagerDrawsA224Before207InStoredOrder) {
    screen::draw_text(100, 50, codes({'A', 224, 207}));
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {224, 100, 50}, {207, 108, 50}}));
}

// converter_layout swaps the pair to 207, 224 before anything is drawn. The 224 then sees 207 as
// its previous code, which lifts it to y 45 over the A.
TEST_F(TextTest, ConverterDrawsA224Before207AfterIt) {
    screen::draw_text_converter(100, 50, codes({'A', 224, 207}));
    EXPECT_EQ(lit(fb()), picture(cv, {{'A', 100, 50}, {207, 108, 50}, {224, 100, 45}}));
}

TEST_F(TextTest, OnlyTheFirst160CodesAreDrawn) {
    // 159 backquotes take no cell in the record manager, so a 161st code
    // would land right after the first.
    const auto between = [](char filler) {
        // One letter, 159 fillers and a last letter: B is code number 161, the first one past the
        // limit.
        std::string s(161, filler);
        s.front() = 'A';
        s.back() = 'B';
        return s;
    };
    screen::draw_text(100, 50, between('`'));
    // 159 marks take no cell either, in the converter.
    screen::draw_text_converter(100, 80, between(static_cast<char>(215)));
    // No B may appear on either line. The 159 marks all fall on the same cell without lifting, so
    // they show as a single 215 at x 100.
    EXPECT_EQ(lit(fb()), picture(rm, {{'A', 100, 50}, {'A', 100, 80}, {215, 100, 80}}));
}

// The first 19 switches underlining on and the second off. Neither takes a cell, so the four
// letters stay 8 apart. The underline is code 92, a mark laid over each letter between the two
// controls.
TEST_F(TextTest, UnderlinedCellsJoin) {
    screen::draw_text_converter(100, 50, codes({'A', 19, 'B', 'C', 19, 'D'}));
    EXPECT_EQ(
        lit(fb()),
        picture(
            cv,
            {{'A', 100, 50}, {'B', 108, 50}, {'C', 116, 50}, {'D', 124, 50}, {92, 108, 50}, {92, 116, 50}}));
    // The underline lies in row 14 of the cell, which is y 50 + 14 = 64.
    Pixels row14;
    for (auto [x, y] : lit(fb()))
        if (y == 64) row14.insert({x, y});
    Pixels run;
    // The run goes from 108 to 124 inclusive, 17 pixels: two cells of 8 and one pixel more. A gap
    // at the join, x 116, would break the equality.
    for (int x = 108; x <= 124; ++x) run.insert({x, 64});
    EXPECT_EQ(row14, run);
}

TEST_F(TextTest, RecordManagerDrawsInTheInkAndLeavesIt) {
    screen::set_ink(screen::colour::yellow);
    screen::draw_text(100, 50, "W");
    // The glyph must take the current ink, not the white that start() sets.
    for (auto [x, y] : lit(fb())) EXPECT_EQ(fb().get_pixel(x, y), 14);
    EXPECT_EQ(screen::ink(), 14);
}

TEST_F(TextTest, ConverterSetsTheInkThroughTheMonochromeRule) {
    // SetUp has already started a VGA runtime, which has to be stopped before the Hercules one can
    // start.
    plat::stop_for_test();
    start(plat::Adapter::hercules);
    ASSERT_TRUE(screen::mono_display);
    fb().set_colour(14);  // as left by a drawing that did not go through set_ink
    screen::draw_text(100, 50, "W");
    // draw_text draws with whatever colour it finds, so the 14 set behind set_ink's back survives.
    // The converter sets the ink again itself, and on a monochrome display that turns 14 into 15.
    EXPECT_EQ(screen::ink(), 14);
    screen::draw_text_converter(100, 80, "W");
    EXPECT_EQ(screen::ink(), 15);
    // Both checks read the same spot of the W, one pixel right and three down from the cell's
    // corner, on the line at y 50 and on the line at y 80.
    EXPECT_EQ(fb().get_pixel(101, 53), 14);
    EXPECT_EQ(fb().get_pixel(101, 83), 15);
}

// The counterpart on VGA: the converter still sets the ink, but without the monochrome rule yellow
// stays 14.
TEST_F(TextTest, ConverterKeepsTheColourOnTheColourScreen) {
    screen::set_ink(screen::colour::yellow);
    screen::draw_text_converter(100, 80, "W");
    EXPECT_EQ(screen::ink(), 14);
    EXPECT_EQ(fb().get_pixel(101, 83), 14);
}

// --- the converter's reordering and underline control --------------------

struct LayoutCase {
    const char* what;
    std::string text;
    std::string laid_out;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.what; }

// Needs no runtime or screen: converter_layout only turns one string into another, so its rules
// can be tested apart from the drawing.
class ConverterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ConverterLayout, GivesTheCodesThatAreDrawn) {
    EXPECT_EQ(screen::converter_layout(GetParam().text), GetParam().laid_out);
}

// In the first reordering case 224 and 227 each change places with the 207 right behind them, but
// 228 lies outside 224..227 and stays in front of its 207. In 224, 225, 207 only the 225 moves, as
// the 224 has another code behind it. Underlining puts a 92 after A, 160 and 205, but none after
// 217 or 128. In the last case the 19 is code number 160, so the B is not read and nothing is left
// to underline.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterLayout,
    ::testing::Values(LayoutCase{"plain", "Enter", "Enter"},
                      LayoutCase{"207 moves ahead of 224..227", codes({'A', 224, 207, 227, 207, 228, 207}),
                                 codes({'A', 207, 224, 207, 227, 228, 207})},
                      LayoutCase{"a vowel moves behind several 207s", codes({225, 207, 207, 'B'}),
                                 codes({207, 207, 225, 'B'})},
                      LayoutCase{"only a directly following 207", codes({224, 225, 207}),
                                 codes({224, 207, 225})},
                      LayoutCase{"19 underlines the counted codes between",
                                 codes({'A', 19, 'B', 'C', 19, 'D'}), codes({'A', 'B', 92, 'C', 92, 'D'})},
                      LayoutCase{"an unclosed 19 underlines to the end", codes({19, 'A', 'B'}),
                                 codes({'A', 92, 'B', 92})},
                      LayoutCase{"marks and Alt codes are not underlined",
                                 codes({19, 'A', 217, 128, 160, 205, 19, 'B'}),
                                 codes({'A', 92, 217, 128, 160, 92, 205, 92, 'B'})},
                      LayoutCase{"underlining 100 codes is cut at 160", codes({19}) + std::string(100, 'A'),
                                 [] {
                                     // Each underlined letter gives two codes, so 80 letters fill
                                     // the 160 and the other 20 are dropped.
                                     std::string s;
                                     for (int i = 0; i < 80; ++i) s += codes({'A', 92});
                                     return s;
                                 }()},
                      LayoutCase{"only the first 160 codes are read",
                                 std::string(159, 'A') + codes({19, 'B'}), std::string(159, 'A')}));

// --- centring ------------------------------------------------------------

static_assert(screen::counted_cells("Esc") == 3);
// The codes are 128, 92, 96, 19, 215 and 235. The check runs at compile time, so counted_cells
// must stay constexpr.
static_assert(screen::counted_cells("\x80\\`\x13\xd7\xeb") == 0);

struct CentreCase {
    const char* what;
    std::string text;
    int x;
};

std::ostream& operator<<(std::ostream& out, const CentreCase& c) { return out << c.what; }

class CentreX : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreX, CountsTheCountedCodes) { EXPECT_EQ(screen::centre_x(GetParam().text), GetParam().x); }

// Each counted code moves the start 4 pixels left of 320: five letters give 320 - 20 = 300. With
// 170 letters the count stops at 160, and 320 - 640 = -320 is returned as it is, not held at the
// screen's edge. Code 96 is not counted, although the converter's drawing gives it an empty cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, CentreX,
    ::testing::Values(CentreCase{"empty", "", 320}, CentreCase{"five letters", "Enter", 300},
                      CentreCase{"a mark after a letter", codes({'A', 217}), 316},
                      CentreCase{"160 and 205 count", codes({160, 205}), 312},
                      CentreCase{"214 counts, 215 up do not", codes({214, 215, 228, 235, 255}), 316},
                      CentreCase{"Alt codes, 92, 96 and controls do not", codes({128, 151, 92, 96, 19, 0}),
                                 320},
                      CentreCase{"only the first 160 codes", std::string(170, 'A'), -320}));

// The result is (80 - length) * 4. A line of 80 fills the screen from x 0, and one more starts at
// -4.
TEST(CentreXForLength, IsHalfOfWhatIsLeftOfTheScreen) {
    EXPECT_EQ(screen::centre_x_for_length(0), 320);
    EXPECT_EQ(screen::centre_x_for_length(1), 316);
    EXPECT_EQ(screen::centre_x_for_length(80), 0);
    EXPECT_EQ(screen::centre_x_for_length(81), -4);
}

}  // namespace
