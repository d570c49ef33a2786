/*
 * Draws on an in-memory screen of colour indices and compares the pixels with an expectation the
 * test works out for itself. The fixture paints the whole screen with kPaper first, so an
 * untouched pixel can be told from a drawn one, and reads pages directly, past viewport and
 * clipping. The image tests capture a known pattern with get_image and feed the bytes back through
 * put_image. Tests of pages, adapters and clears build framebuffers of their own. Drawing colour,
 * fill colour, viewport and active page persist between calls, so the order of the setters matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/framebuffer.h"

namespace plat {
namespace {

constexpr int kPaper = 3;  // a colour none of the shapes below use, so gaps show

// GoogleTest builds a new fixture for each test, so colours, viewport and pixels never carry over
// from one test to the next. The bar in the constructor runs before any viewport is set and covers
// the full screen.
class FramebufferTest : public ::testing::Test {
protected:
    FramebufferTest() : fb(640, 480) {
        fb.set_fill(kPaper);
        fb.bar(0, 0, fb.max_x(), fb.max_y());
    }
    // Absolute, on the active page, whatever the viewport.
    int at(int x, int y) const {
        // Pages are stored row by row, one element per pixel, so (5, 7) on a 640-wide screen is
        // element 7 * 640 + 5 = 4485. There is no range check: callers must stay on the screen.
        return fb.page(fb.active_page())[static_cast<std::size_t>(y) * fb.width() + x];
    }
    // Scans the active page. The set is ordered by position, so two drawings compare equal
    // whatever order their pixels were written in.
    std::set<std::pair<int, int>> pixels_of(int colour) const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x)
                if (at(x, y) == colour) out.insert({x, y});
        return out;
    }
    Framebuffer fb;
};

struct Corners {
    int x1, y1, x2, y2;
};

// The same rectangle, its corners given in every order.
const Corners kCornerOrders[] = {{10, 20, 30, 25}, {30, 25, 10, 20}, {30, 20, 10, 25}, {10, 25, 30, 20}};

TEST_F(FramebufferTest, BarFillsBothCornersInFillColourWithoutOutline) {
    for (const Corners& c : kCornerOrders) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // Paint over the previous pass, or its identical shape would satisfy the checks even if
        // this bar drew nothing.
        fb.set_fill(kPaper);
        fb.bar(0, 0, 50, 50);
        // The drawing colour differs from the fill, so an outline drawn by bar would show up as
        // 14.
        fb.set_colour(14);
        fb.set_fill(5);
        fb.bar(c.x1, c.y1, c.x2, c.y2);
        // The scan reaches one pixel past the shape on every side, so a bar that is too large
        // fails as well as one too small.
        for (int y = 19; y <= 26; ++y)
            for (int x = 9; x <= 31; ++x) {
                const bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 25;
                ASSERT_EQ(at(x, y), inside ? 5 : kPaper) << x << "," << y;
            }
    }
}

TEST_F(FramebufferTest, RectangleIsOnePixelOutlineInDrawingColour) {
    for (const Corners& c : kCornerOrders) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        fb.set_fill(kPaper);
        fb.bar(0, 0, 50, 50);
        fb.set_colour(12);
        fb.set_fill(5);
        fb.rectangle(c.x1, c.y1, c.x2, c.y2);
        for (int y = 19; y <= 26; ++y)
            for (int x = 9; x <= 31; ++x) {
                const bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 25;
                // The outline is the outermost ring of the inclusive rectangle; the inside must
                // stay paper, since rectangle does not use the fill colour.
                const bool edge = inside && (x == 10 || x == 30 || y == 20 || y == 25);
                ASSERT_EQ(at(x, y), edge ? 12 : kPaper) << x << "," << y;
            }
    }
}

TEST_F(FramebufferTest, DegenerateBarAndRectangleAreOneLine) {
    fb.set_fill(6);
    // Both corners are inclusive, so a bar from a point to itself is one pixel, not nothing.
    fb.bar(5, 7, 5, 7);
    EXPECT_EQ(at(5, 7), 6);
    EXPECT_EQ(at(6, 7), kPaper);
    fb.set_colour(9);
    // Left and right sides fall on the same column: x = 10, y from 3 to 9.
    fb.rectangle(10, 3, 10, 9);
    EXPECT_EQ(at(10, 3), 9);
    EXPECT_EQ(at(10, 9), 9);
    EXPECT_EQ(at(11, 5), kPaper);
    EXPECT_EQ(at(9, 5), kPaper);
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
};

// The names become test name suffixes, so they must be unique and made of letters, digits and
// underscores. The line half_slope has exact ties: at x = 1 the true y is 0.5, so either neighbour
// passes the distance check, but both directions must pick the same one.
const LineCase kLines[] = {
    {"shallow", 10, 10, 40, 17},   {"shallow_up", 10, 30, 40, 21},   {"steep", 50, 5, 55, 45},
    {"steep_left", 80, 5, 71, 40}, {"diagonal", 100, 100, 120, 120}, {"anti_diagonal", 100, 140, 120, 120},
    {"horizontal", 5, 60, 60, 60}, {"vertical", 70, 60, 70, 90},     {"point", 200, 200, 200, 200},
    {"half_slope", 0, 0, 4, 2},
};

// Adds the line parameter to the fixture, so each case in kLines runs on its own freshly painted
// screen.
class LineTest : public FramebufferTest, public ::testing::WithParamInterface<LineCase> {};

// Both ends, one pixel per step of the longer axis, each the nearest to the
// true line; and drawn the other way round, the very same pixels.
TEST_P(LineTest, BresenhamWithBothEndsAndSamePixelsReversed) {
    const LineCase& c = GetParam();
    fb.set_colour(10);
    fb.set_fill(1);  // the fill colour has no part in a line
    fb.line(c.x1, c.y1, c.x2, c.y2);
    const auto forward = pixels_of(10);
    EXPECT_EQ(at(c.x1, c.y1), 10);
    EXPECT_EQ(at(c.x2, c.y2), 10);
    const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    // The longer axis sets the pixel count: shallow spans 30 by 7, so 30 steps and 31 pixels with
    // both ends included.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(forward.size(), static_cast<std::size_t>(steps + 1));
    const bool steep = std::abs(dy) > std::abs(dx);
    std::set<int> majors;
    for (auto [x, y] : forward) {
        majors.insert(steep ? y : x);
        // A single point has no direction, and the division below would be by zero.
        if (steps == 0) continue;
        // Distance along the shorter axis to the true line: at most a half.
        const double off =
            steep ? x - (c.x1 + double(dx) * (y - c.y1) / dy) : y - (c.y1 + double(dy) * (x - c.x1) / dx);
        // For shallow at x = 20 the true y is 10 + 7 * 10 / 30 = 12.33: y = 12 is off by 0.33 and
        // passes, y = 13 is off by 0.67 and fails.
        EXPECT_LE(std::abs(off), 0.5) << x << "," << y;
    }
    // No two pixels share a position on the longer axis; with the count checked above, that leaves
    // one pixel per step and no doubled or skipped ones.
    EXPECT_EQ(majors.size(), forward.size());

    // Wipe the forward line, so the reversed one is judged by its own pixels alone.
    fb.set_fill(kPaper);
    fb.bar(0, 0, fb.max_x(), fb.max_y());
    fb.line(c.x2, c.y2, c.x1, c.y1);
    EXPECT_EQ(pixels_of(10), forward);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramebufferTest, ViewportMakesCoordinatesRelativeAndClips) {
    // The corners are inclusive absolute positions: this viewport is 100 by 100 pixels, and local
    // coordinates run from 0 to 99 both ways.
    fb.set_viewport(100, 50, 199, 149, true);
    fb.set_fill(4);
    fb.bar(-20, -20, 500, 500);
    EXPECT_EQ(at(100, 50), 4);
    EXPECT_EQ(at(199, 149), 4);
    EXPECT_EQ(at(99, 50), kPaper);
    EXPECT_EQ(at(100, 49), kPaper);
    EXPECT_EQ(at(200, 149), kPaper);
    EXPECT_EQ(at(199, 150), kPaper);

    fb.set_colour(14);
    fb.put_pixel(0, 0, 14);
    EXPECT_EQ(at(100, 50), 14);
    EXPECT_EQ(fb.get_pixel(0, 0), 14);
    EXPECT_EQ(fb.get_pixel(99, 99), 4);
    // Local -1 and 100 are the first columns outside on either side, absolute 99 and 200; both
    // writes must vanish.
    fb.put_pixel(-1, 0, 14);
    fb.put_pixel(100, 0, 14);
    EXPECT_EQ(at(99, 50), kPaper);
    EXPECT_EQ(at(200, 50), kPaper);
    EXPECT_EQ(fb.get_pixel(-1, 0), 0);  // outside a clipping viewport reads as 0

    // A line across the whole viewport stops at its edges.
    fb.line(-50, 10, 300, 10);
    // Local row 10 is absolute row 50 + 10 = 60.
    EXPECT_EQ(at(100, 60), 14);
    EXPECT_EQ(at(199, 60), 14);
    EXPECT_EQ(at(99, 60), kPaper);
    EXPECT_EQ(at(200, 60), kPaper);
    // In absolute terms this runs from (50, 0) to (250, 200), so clipping must keep it on the
    // pixels where x - y = 50, such as (130, 80).
    fb.line(-50, -50, 150, 150);  // a diagonal through both corners
    EXPECT_EQ(at(99, 49), kPaper);
    EXPECT_EQ(at(101, 51), 14);
    EXPECT_EQ(at(130, 80), 14);
    EXPECT_EQ(at(199, 149), 14);
    EXPECT_EQ(at(200, 150), kPaper);

    // Absolute x runs from 95 to 150 and y from 70 to 250, so the left and bottom sides fall
    // outside and must not be moved to the viewport's edge.
    fb.rectangle(-5, 20, 50, 200);
    EXPECT_EQ(at(150, 70), 14);  // the right side
    EXPECT_EQ(at(120, 70), 14);  // the top side, its left end clipped
    EXPECT_EQ(at(95, 70), kPaper);

    // Clearing writes colour 0, not the current fill colour 4, and stops at the viewport's edges.
    fb.clear_viewport();
    EXPECT_EQ(at(100, 50), 0);
    EXPECT_EQ(at(199, 149), 0);
    EXPECT_EQ(at(99, 50), kPaper);
    EXPECT_EQ(at(200, 149), kPaper);
}

TEST_F(FramebufferTest, ViewportWithoutClipStillOffsetsButDrawsBeyond) {
    fb.set_viewport(100, 50, 199, 149, false);
    fb.set_colour(13);
    // The origin still applies: (100 - 10, 50 - 10) is (90, 40).
    fb.put_pixel(-10, -10, 13);
    EXPECT_EQ(at(90, 40), 13);
    EXPECT_EQ(fb.get_pixel(-10, -10), 13);
    // Absolute x would run from -100 to 1100; what is left is the full screen row, columns 0 to
    // 639.
    fb.line(-200, 0, 1000, 0);  // still held to the screen
    EXPECT_EQ(at(0, 50), 13);
    EXPECT_EQ(at(639, 50), 13);
    fb.clear_viewport();  // the viewport only
    EXPECT_EQ(at(100, 50), 0);
    EXPECT_EQ(at(99, 50), 13);
}

TEST_F(FramebufferTest, InvalidViewportIsRefused) {
    // This valid viewport must stay in force through the refusals below: a negative left edge, a
    // right edge of 640 on a 640-wide screen, a bottom of 480 on a 480-high one, and a left edge
    // beyond the right.
    fb.set_viewport(10, 10, 20, 20, true);
    for (const Corners& c :
         {Corners{-1, 0, 10, 10}, Corners{0, 0, 640, 10}, Corners{0, 0, 10, 480}, Corners{30, 0, 10, 10}}) {
        fb.set_viewport(c.x1, c.y1, c.x2, c.y2, true);
        // Local (0, 0) landing on (10, 10) shows that the old origin survived.
        fb.put_pixel(0, 0, 2);
        EXPECT_EQ(at(10, 10), 2);
        // Local 11 is absolute 21, one past the right edge of 20, so the old clip must have
        // survived too.
        fb.put_pixel(11, 0, 2);
        EXPECT_EQ(at(21, 10), kPaper);
    }
}

TEST_F(FramebufferTest, FarOffCoordinatesAreClippedSafely) {
    fb.set_colour(1);
    fb.set_fill(2);
    fb.put_pixel(INT32_MAX, INT32_MIN, 1);
    // The distance between these ends is 4294967295, more than a 32-bit int holds, so plain int
    // subtraction would overflow.
    fb.line(INT32_MIN, 5, INT32_MAX, 5);
    fb.line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    // Drawn after the diagonal, so the corner square up to (3, 3) shows the fill colour over the
    // line.
    fb.bar(INT32_MIN, INT32_MIN, 3, 3);
    EXPECT_EQ(at(639, 5), 1);
    EXPECT_EQ(at(100, 100), 1);  // the diagonal, walked from far outside
    EXPECT_EQ(at(101, 100), kPaper);
    EXPECT_EQ(at(3, 3), 2);
    EXPECT_EQ(at(4, 3), kPaper);
    // The top side lies on row 0 and spans the screen, which is why (639, 0) carries the outline
    // colour while (320, 400) carries the fill.
    const Point far[] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}};
    fb.set_fill(5);
    fb.fill_polygon(far);
    EXPECT_EQ(at(320, 400), 5);  // inside the huge triangle
    EXPECT_EQ(at(639, 0), 1);    // on its outline
}

// The bevelled key cap of the toolkit, as it draws it.
void button(Framebuffer& fb, int x1, int y1, int x2, int y2, int face, int light, int shadow) {
    // Colour 0 outlines all three polygons. The two bands share their mitred corner edges, so
    // neighbouring outlines coincide instead of leaving paper between them.
    fb.set_colour(0);
    const Point rect[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    // The band is two pixels deep with its outlines on both rims, which leaves one visible light
    // row: for a button with its top at 10, row 10 is black, row 11 light and row 12 black.
    const Point top_left[] = {{x1, y1},         {x2, y1},         {x2 - 2, y1 + 2},
                              {x1 + 2, y1 + 2}, {x1 + 2, y2 - 2}, {x1, y2}};
    const Point bottom_right[] = {{x1, y2},         {x1 + 2, y2 - 2}, {x2 - 2, y2 - 2},
                                  {x2 - 2, y1 + 2}, {x2, y1},         {x2, y2}};
    // The face goes first over the full rectangle; the bands then cover its rim, so the order
    // decides which colour remains there.
    fb.set_fill(face);
    fb.fill_polygon(rect);
    fb.set_fill(light);
    fb.fill_polygon(top_left);
    fb.set_fill(shadow);
    fb.fill_polygon(bottom_right);
}

// The third is only 10 by 8 pixels, leaving a face from (303, 303) to (306, 304). The last fills
// the screen, so nothing exists beyond its edges.
const Corners kButtons[] = {{20, 10, 80, 30}, {101, 203, 188, 224}, {300, 300, 309, 307}, {0, 0, 639, 479}};

TEST_F(FramebufferTest, ButtonBevelsLeaveNoGapPixels) {
    for (const Corners& b : kButtons) {
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2);
        fb.set_fill(kPaper);
        fb.bar(0, 0, fb.max_x(), fb.max_y());
        button(fb, b.x1, b.y1, b.x2, b.y2, 7, 15, 8);
        // Every pixel of the cap belongs to a band or a black line.
        for (int y = b.y1; y <= b.y2; ++y)
            for (int x = b.x1; x <= b.x2; ++x) ASSERT_NE(at(x, y), kPaper) << x << "," << y;
        // Nothing beyond it.
        for (int x = std::max(b.x1 - 1, 0); x <= std::min(b.x2 + 1, 639); ++x) {
            // For the full-screen button the row above would be -1, outside the page; the loop
            // bounds guard the columns in the same way.
            if (b.y1 > 0) {
                ASSERT_EQ(at(x, b.y1 - 1), kPaper);
            }
            if (b.y2 < 479) {
                ASSERT_EQ(at(x, b.y2 + 1), kPaper);
            }
        }
        // The light band: top row and left column inside the outline.
        for (int x = b.x1 + 1; x <= b.x2 - 2; ++x) ASSERT_EQ(at(x, b.y1 + 1), 15) << x;
        // Stops at y2 - 2 because the pixel at (x1 + 1, y2 - 1) belongs to the black mitre.
        for (int y = b.y1 + 1; y <= b.y2 - 2; ++y) ASSERT_EQ(at(b.x1 + 1, y), 15) << y;
        // The shadow band: bottom row and right column.
        for (int x = b.x1 + 2; x <= b.x2 - 1; ++x) ASSERT_EQ(at(x, b.y2 - 1), 8) << x;
        // Starts at y1 + 2, since (x2 - 1, y1 + 1) is on the other mitre.
        for (int y = b.y1 + 2; y <= b.y2 - 1; ++y) ASSERT_EQ(at(b.x2 - 1, y), 8) << y;
        // Black outline and the mitres at the corners.
        for (auto [x, y] : {std::pair{b.x1, b.y1},
                            {b.x2, b.y1},
                            {b.x1, b.y2},
                            {b.x2, b.y2},
                            {b.x2 - 1, b.y1 + 1},
                            {b.x1 + 1, b.y2 - 1},
                            {b.x1 + 2, b.y1 + 2},
                            {b.x2 - 2, b.y2 - 2},
                            {(b.x1 + b.x2) / 2, b.y1 + 2},
                            {b.x2 - 2, (b.y1 + b.y2) / 2}})
            ASSERT_EQ(at(x, y), 0) << x << "," << y;
        // The face.
        for (int y = b.y1 + 3; y <= b.y2 - 3; ++y)
            for (int x = b.x1 + 3; x <= b.x2 - 3; ++x) ASSERT_EQ(at(x, y), 7) << x << "," << y;
    }
}

// The toolkit's panel: five nested rectangles as polygons, outlined black.
TEST_F(FramebufferTest, PanelRingsMeetTheirOutlines) {
    const int x1 = 150, y1 = 100, x2 = 420, y2 = 300;
    const int colours[5] = {8, 7, 8, 0, 13};
    // Horizontal and vertical inset of each rectangle from the outer one. They grow steadily, so
    // every rectangle lies inside the one before and is drawn over it.
    const int inset[5][2] = {{0, 0}, {3, 2}, {7, 5}, {10, 7}, {11, 8}};
    fb.set_colour(0);
    for (int k = 0; k < 5; ++k) {
        const int l = x1 + inset[k][0], t = y1 + inset[k][1], r = x2 - inset[k][0], b = y2 - inset[k][1];
        const Point rect[] = {{l, t}, {r, t}, {r, b}, {l, b}};
        fb.set_fill(colours[k]);
        fb.fill_polygon(rect);
    }
    for (int y = y1 - 1; y <= y2 + 1; ++y)
        for (int x = x1 - 1; x <= x2 + 1; ++x) {
            int want = kPaper;
            for (int k = 0; k < 5; ++k) {
                const int l = x1 + inset[k][0], t = y1 + inset[k][1], r = x2 - inset[k][0],
                          b = y2 - inset[k][1];
                // Outside one rectangle means outside all the inner ones, so the last one that
                // held the pixel decides its colour, as the last one drawn does on the screen.
                if (x < l || x > r || y < t || y > b) break;
                // On row 150, x = 152 is inside the first rectangle only and wants 8; x = 153 is
                // the left side of the second and wants 0. The fourth rectangle is filled with 0
                // as well, so its border and the fifth's merge into one black band.
                want = (x == l || x == r || y == t || y == b) ? 0 : colours[k];
            }
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
}

TEST_F(FramebufferTest, ConcavePolygonLeavesItsNotchAlone) {
    // A U: the notch between the arms stays paper.
    const Point u[] = {{10, 10}, {20, 10}, {20, 30}, {40, 30}, {40, 10}, {50, 10}, {50, 40}, {10, 40}};
    fb.set_colour(1);
    fb.set_fill(6);
    fb.fill_polygon(u);
    EXPECT_EQ(at(15, 20), 6);
    EXPECT_EQ(at(45, 20), 6);
    EXPECT_EQ(at(30, 35), 6);
    // The notch lies within the shape's bounding box, so filling a row from its leftmost to its
    // rightmost edge would colour it. The next two probes sit right beside the arms' outlines.
    EXPECT_EQ(at(30, 20), kPaper);
    EXPECT_EQ(at(21, 29), kPaper);
    EXPECT_EQ(at(39, 11), kPaper);
    // The point (10, 25) is on the side from the last vertex back to the first; the list does not
    // repeat the first vertex, so fill_polygon has to close the shape itself.
    for (auto [x, y] :
         {std::pair{10, 10}, {20, 10}, {20, 20}, {30, 30}, {40, 10}, {50, 40}, {30, 40}, {10, 25}})
        EXPECT_EQ(at(x, y), 1) << x << "," << y;
}

// Thin convex shapes: fill and outline together cover each row without a
// hole between the leftmost and rightmost pixel drawn.
TEST_F(FramebufferTest, ThinConvexPolygonsHaveNoHoles) {
    const std::vector<std::vector<Point>> shapes = {
        {{10, 10}, {200, 40}, {200, 42}},
        {{300, 10}, {302, 10}, {330, 200}, {328, 200}},
        {{20, 300}, {21, 300}, {100, 301}, {99, 302}},
        {{400, 400}, {402, 398}, {450, 450}},
    };
    for (const auto& shape : shapes) {
        fb.set_fill(kPaper);
        fb.bar(0, 0, fb.max_x(), fb.max_y());
        fb.set_colour(1);
        fb.set_fill(2);
        fb.fill_polygon(shape);
        for (int y = 0; y < fb.height(); ++y) {
            // With lo at the width and hi at -1, a row the shape does not touch gives an empty
            // range and no checks.
            int lo = fb.width(), hi = -1;
            for (int x = 0; x < fb.width(); ++x)
                if (at(x, y) != kPaper) lo = std::min(lo, x), hi = std::max(hi, x);
            // A convex shape crosses a row in a single run, so paper between the two extremes can
            // only be a hole.
            for (int x = lo; x <= hi; ++x) ASSERT_NE(at(x, y), kPaper) << x << "," << y;
        }
        for (const Point& p : shape) EXPECT_EQ(at(p.x, p.y), 1);
    }
}

TEST_F(FramebufferTest, PolygonIsRelativeToAndClippedByTheViewport) {
    fb.set_viewport(100, 100, 149, 149, true);
    fb.set_colour(0);
    fb.set_fill(9);
    // In absolute terms the square spans 80 to 180, wider than the viewport's 100 to 149 on all
    // four sides.
    const Point big[] = {{-20, -20}, {80, -20}, {80, 80}, {-20, 80}};
    fb.fill_polygon(big);
    EXPECT_EQ(at(100, 100), 9);  // the outline lies outside: the fill shows to the edge
    EXPECT_EQ(at(149, 149), 9);
    EXPECT_EQ(at(99, 120), kPaper);
    EXPECT_EQ(at(150, 120), kPaper);
    EXPECT_EQ(at(120, 99), kPaper);
    // Local 5 and 10 become absolute 105 and 110, so two of its vertices are looked for at (105,
    // 105) and (110, 110).
    const Point small[] = {{5, 5}, {10, 5}, {10, 10}};
    fb.fill_polygon(small);
    EXPECT_EQ(at(105, 105), 0);
    EXPECT_EQ(at(110, 110), 0);
}

// Sixteen colours over an 11-pixel row, so the planes have a partial byte.
class ImageTest : public FramebufferTest {
protected:
    // Puts the pattern at (40, 60) to (50, 62), the rectangle the image tests then capture.
    void draw_pattern() {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) fb.put_pixel(40 + x, 60 + y, colour_at(x, y));
    }
    // The mask wraps colours past 15: row 2 starts at 10 and its last pixel, 10 + 10 = 20, becomes
    // 4. Shifting each row by 5 makes a mix-up of rows visible.
    static int colour_at(int x, int y) { return (x + 5 * y) & 15; }
};

TEST_F(ImageTest, GetImageWritesThePlanarLayout) {
    draw_pattern();
    // Eleven pixels need 2 bytes per plane, times 4 planes and 3 rows is 24, plus 4 bytes of
    // header and 2 of filler: 30. The corners may come in either order.
    ASSERT_EQ(Framebuffer::image_size(40, 60, 50, 62), 2u * 4 * 3 + 6);
    ASSERT_EQ(Framebuffer::image_size(50, 62, 40, 60), 2u * 4 * 3 + 6);
    // 640 pixels are 80 bytes per plane, so 320 for the row and 6 for header and filler.
    EXPECT_EQ(Framebuffer::image_size(0, 0, 639, 0), 326u);
    // Filled with a non-zero pattern, so the zero bytes checked below must have been written by
    // get_image.
    std::vector<std::uint8_t> img(Framebuffer::image_size(40, 60, 50, 62), 0xAA);
    fb.get_image(40, 60, 50, 62, img.data());
    // The header stores width - 1 and height - 1, each as two bytes with the low one first: 10 and
    // 2 for an 11 by 3 image.
    EXPECT_EQ(img[0], 10);
    EXPECT_EQ(img[1], 0);
    EXPECT_EQ(img[2], 2);
    EXPECT_EQ(img[3], 0);
    // Row 0 holds colours 0..10: plane 8 set for 8, 9, 10 (bits 0..2 of byte 1).
    const std::uint8_t* row0 = img.data() + 4;
    EXPECT_EQ(row0[0], 0x00);  // plane 8, pixels 0..7
    EXPECT_EQ(row0[1], 0xE0);  // plane 8, pixels 8..10, the rest zero
    // The leftmost pixel is the highest bit. Pixels 4 to 7 have colours 4 to 7, so the low four
    // bits are set.
    EXPECT_EQ(row0[2], 0x0F);  // plane 4: colours 4..7
    EXPECT_EQ(row0[4], 0x33);  // plane 2: 2, 3, 6, 7
    EXPECT_EQ(row0[5], 0x20);  // plane 2: 10
    EXPECT_EQ(row0[6], 0x55);  // plane 1: the odd colours
    EXPECT_EQ(row0[7], 0x40);  // plane 1: 9
    // The two filler bytes after the last row are written as zero.
    EXPECT_EQ(img[img.size() - 2], 0);
    EXPECT_EQ(img[img.size() - 1], 0);
}

TEST_F(ImageTest, PutImageCopyRestoresAndComplementInverts) {
    draw_pattern();
    std::vector<std::uint8_t> img(Framebuffer::image_size(40, 60, 50, 62));
    fb.get_image(40, 60, 50, 62, img.data());
    fb.put_image(200, 100, img.data(), img.size(), PutMode::copy);
    fb.put_image(300, 100, img.data(), img.size(), PutMode::complement);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) {
            ASSERT_EQ(at(200 + x, 100 + y), colour_at(x, y)) << x << "," << y;
            // Complement flips all four colour bits, which equals 15 minus the colour: 5 becomes
            // 10.
            ASSERT_EQ(at(300 + x, 100 + y), 15 - colour_at(x, y)) << x << "," << y;
        }
    // Nothing past the width or height, though the planes' bytes go on.
    for (int y = 99; y <= 103; ++y) {
        EXPECT_EQ(at(211, y), kPaper);
        EXPECT_EQ(at(311, y), kPaper);
    }
    EXPECT_EQ(at(200, 103), kPaper);
    EXPECT_EQ(at(200, 99), kPaper);
}

TEST_F(ImageTest, PutImageIgnoresBitsPastTheWidth) {
    // One row of 3 pixels, colours 15, 0, 9; the other five bits of each plane set.
    const std::uint8_t strip[] = {2, 0, 0, 0, 0xBF, 0x9F, 0x9F, 0xBF, 0, 0};
    // Only the top three bits of a plane byte count here. 0xBF starts 101, so planes 8 and 1 hold
    // pixels 0 and 2, while 0x9F starts 100, so planes 4 and 2 hold pixel 0 alone; hence 15, 0 and
    // 9.
    fb.put_image(10, 10, strip, sizeof strip, PutMode::copy);
    EXPECT_EQ(at(10, 10), 15);
    EXPECT_EQ(at(11, 10), 0);
    EXPECT_EQ(at(12, 10), 9);
    EXPECT_EQ(at(13, 10), kPaper);
}

TEST_F(ImageTest, PutImageDrawsOnlyTheRowsTheBufferHoldsWhole) {
    draw_pattern();
    std::vector<std::uint8_t> img(Framebuffer::image_size(40, 60, 50, 62));
    fb.get_image(40, 60, 50, 62, img.data());
    const std::size_t row = 2 * 4;
    // Nothing, part of a header, a header alone, and a first row one byte short: 4 + 8 - 1 = 11.
    // None holds a whole row, so nothing may be drawn.
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{4}, 4 + row - 1}) {
        fb.put_image(200, 100, img.data(), size, PutMode::copy);
        EXPECT_EQ(at(201, 100), kPaper) << size;
    }
    // 27 bytes: header, two whole rows and 7 of the third row's 8 bytes, so rows 0 and 1 appear
    // and row 2 stays paper.
    fb.put_image(200, 100, img.data(), 4 + 2 * row + row - 1, PutMode::copy);
    EXPECT_EQ(at(201, 100), colour_at(1, 0));
    EXPECT_EQ(at(210, 101), colour_at(10, 1));
    EXPECT_EQ(at(201, 102), kPaper);
    // Without the filler the last row is still whole.
    fb.put_image(300, 100, img.data(), img.size() - 2, PutMode::copy);
    EXPECT_EQ(at(301, 102), colour_at(1, 2));
}

TEST_F(ImageTest, PutImageIsRelativeToAndClippedByTheViewport) {
    draw_pattern();
    std::vector<std::uint8_t> img(Framebuffer::image_size(40, 60, 50, 62));
    fb.get_image(40, 60, 50, 62, img.data());
    fb.set_viewport(205, 101, 300, 200, true);
    // Lands at absolute (200, 100), so the clip removes the first five columns and the first row.
    // The pixel at (205, 101) must then be the image's own (5, 1), not its first one.
    fb.put_image(-5, -1, img.data(), img.size(), PutMode::copy);
    EXPECT_EQ(at(204, 101), kPaper);
    EXPECT_EQ(at(205, 100), kPaper);
    EXPECT_EQ(at(205, 101), colour_at(5, 1));
    EXPECT_EQ(at(210, 102), colour_at(10, 2));
    // The image read back through the viewport comes out the same.
    std::vector<std::uint8_t> back(img.size());
    // Back to the whole screen, so the coordinates below are absolute again and nothing is
    // clipped.
    fb.set_viewport(0, 0, 639, 479, true);
    fb.put_image(400, 400, img.data(), img.size(), PutMode::copy);
    fb.get_image(400, 400, 410, 402, back.data());
    // Comparing whole buffers also covers the header, the unused bits in each row and the filler.
    EXPECT_EQ(back, img);
}

// Wide images go on the screen eight pixels at a time where they can: every
// offset against the bytes, cut by the clip on either side mid-byte, in
// both modes, matches the picture pixel by pixel.
TEST_F(ImageTest, PutImageOfManyBytesMatchesPixelByPixelAtEveryOffsetAndClip) {
    // 37 pixels take five bytes per plane, the last holding only 5 pixels. The step of 7 gives 16
    // different colours in a row before repeating, so a shift by a few pixels or by one byte is
    // noticed.
    const int w = 37, h = 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fb.put_pixel(40 + x, 60 + y, (x * 7 + y * 3) & 15);
    std::vector<std::uint8_t> img(Framebuffer::image_size(40, 60, 40 + w - 1, 60 + h - 1));
    fb.get_image(40, 60, 40 + w - 1, 60 + h - 1, img.data());
    for (const PutMode mode : {PutMode::copy, PutMode::complement})
        for (int offset = 0; offset < 10; ++offset)
            for (const auto& [clip_left, clip_right] : {std::pair{0, 639}, std::pair{203, 229}}) {
                SCOPED_TRACE(::testing::Message() << "offset " << offset << ", clip from " << clip_left);
                // The viewport must be opened before the bar, or the previous pass's narrow clip
                // would leave old pixels behind.
                fb.set_viewport(0, 0, 639, 479, true);
                fb.set_fill(0);
                fb.bar(190, 190, 260, 200);
                fb.set_viewport(clip_left, 0, clip_right, 479, true);
                // Coordinates are relative to the viewport, so subtracting clip_left keeps the
                // image at absolute 200 + offset: with offset 5 and a clip from 203, local 2 is
                // column 205.
                fb.put_image(200 + offset - clip_left, 195, img.data(), img.size(), mode);
                fb.set_viewport(0, 0, 639, 479, true);
                for (int y = 194; y <= 197; ++y)
                    for (int x = 190; x <= 260; ++x) {
                        // Position within the image, negative to its left; the range test comes
                        // first, so outside pixels keep the background 0.
                        const int ix = x - 200 - offset, iy = y - 195;
                        int want = 0;
                        if (ix >= 0 && ix < w && iy >= 0 && iy < h && x >= clip_left && x <= clip_right) {
                            want = (ix * 7 + iy * 3) & 15;
                            if (mode == PutMode::complement) want = 15 - want;
                        }
                        ASSERT_EQ(at(x, y), want) << x << "," << y;
                    }
            }
}

TEST_F(FramebufferTest, BackgroundColourShowsThroughColourZero) {
    fb.set_colour(0);
    fb.put_pixel(5, 5, 0);
    EXPECT_EQ(fb.shown_rgb(0), 0x000000u);
    const auto before = fb.generation();
    fb.set_background(1);
    EXPECT_GT(fb.generation(), before);
    EXPECT_EQ(fb.background(), 1);
    // Colour 0 now looks like colour 1, while colour 1 itself and the others keep their own
    // shades.
    EXPECT_EQ(fb.shown_rgb(0), 0x0000AAu);
    EXPECT_EQ(fb.shown_rgb(1), 0x0000AAu);
    EXPECT_EQ(fb.shown_rgb(15), 0xFFFFFFu);
    EXPECT_EQ(fb.shown_rgb(6), 0xAA5500u);
    EXPECT_EQ(at(5, 5), 0);  // the pixel keeps its index
    // Clearing stores index 0, not the background's number 1, so a later change of background
    // would still show through.
    fb.clear_viewport();
    EXPECT_EQ(at(300, 300), 0);
}

TEST_F(FramebufferTest, HerculesShowsZeroDarkAndEveryOtherColourLit) {
    Framebuffer herc(720, 348, Adapter::hercules);
    EXPECT_EQ(herc.max_x(), 719);
    EXPECT_EQ(herc.max_y(), 347);
    // On this adapter the background colour has no effect on how 0 is shown, unlike in the test
    // above.
    herc.set_background(4);
    EXPECT_EQ(herc.shown_rgb(0), 0x000000u);
    for (int c = 1; c < 16; ++c) EXPECT_EQ(herc.shown_rgb(c), 0xFFFFFFu) << c;
}

TEST_F(FramebufferTest, PagesAreDrawnAndShownIndependently) {
    Framebuffer two(640, 350);
    two.set_active_page(1);
    two.set_fill(12);
    two.bar(0, 0, 9, 9);
    // Selecting the page to draw on leaves the shown page as it was.
    EXPECT_EQ(two.visual_page(), 0);
    EXPECT_EQ(two.page(1)[0], 12);
    EXPECT_EQ(two.page(0)[0], 0);
    EXPECT_EQ(two.get_pixel(5, 5), 12);  // reads the active page
    two.set_active_page(0);
    EXPECT_EQ(two.get_pixel(5, 5), 0);

    // Pixels do not change here, but what is on show does, so the generation must still move.
    const auto before = two.generation();
    two.set_visual_page(1);
    EXPECT_GT(two.generation(), before);
    EXPECT_EQ(two.visual_page(), 1);
    EXPECT_EQ(two.active_page(), 0);
    // Page 0 is still the active one although page 1 is on show, so this bar must not touch page
    // 1.
    two.set_fill(2);
    two.bar(0, 0, 9, 9);
    EXPECT_EQ(two.page(1)[0], 12);
    EXPECT_EQ(two.page(0)[0], 2);
    // An invalid page number leaves the previous choice in place.
    two.set_visual_page(7);  // no such page
    EXPECT_EQ(two.visual_page(), 1);
}

// A page is given its memory when first drawn on, the other page's when that
// one is blank; each page shows only what was drawn on it.
TEST_F(FramebufferTest, APageDrawnOnAfterTheOtherWasClearedShowsOnlyItsOwnPixels) {
    for (const bool clear_first : {true, false}) {
        SCOPED_TRACE(clear_first ? "the first page cleared" : "the first page kept");
        Framebuffer two(640, 480);
        EXPECT_EQ(two.page(0)[0], 0);  // never drawn: blank
        two.set_active_page(1);
        two.set_fill(12);
        two.bar(0, 0, 639, 479);
        // The active page is still 1, so this wipes the bar just drawn, not page 0.
        if (clear_first) two.clear_viewport();
        two.set_active_page(0);
        two.set_fill(3);
        two.bar(10, 10, 19, 19);
        EXPECT_EQ(two.get_pixel(15, 15), 3);
        EXPECT_EQ(two.get_pixel(0, 0), 0);
        EXPECT_EQ(two.page(0)[15 * 640 + 15], 3);
        EXPECT_EQ(two.page(1)[15 * 640 + 15], clear_first ? 0 : 12);
        // The last element of the page, 479 * 640 + 639 = 307199, shows that the bar or the clear
        // reached the far corner.
        EXPECT_EQ(two.page(1)[479 * 640 + 639], clear_first ? 0 : 12);
        two.set_active_page(1);
        EXPECT_EQ(two.get_pixel(15, 15), clear_first ? 0 : 12);
        // Written after both pages have been drawn on, at a spot page 0 never drew; seeing it
        // there would mean that the two use the same storage.
        two.put_pixel(1, 1, 9);
        two.set_active_page(0);
        EXPECT_EQ(two.get_pixel(1, 1), 0) << "the pages share no memory";
    }
}

TEST_F(FramebufferTest, EveryDrawingOperationBumpsTheGeneration) {
    const Point tri[] = {{1, 1}, {5, 1}, {1, 5}};
    std::vector<uint8_t> img(Framebuffer::image_size(0, 0, 3, 3));
    fb.get_image(0, 0, 3, 3, img.data());
    // The image was captured from untouched paper and goes back onto paper at (20, 20), so
    // put_image has to raise the generation even though no pixel ends up different.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"put_pixel", [&] { fb.put_pixel(1, 1, 4); }},
        {"line", [&] { fb.line(0, 0, 10, 3); }},
        {"rectangle", [&] { fb.rectangle(0, 0, 10, 3); }},
        {"bar", [&] { fb.bar(0, 0, 10, 3); }},
        {"fill_polygon", [&] { fb.fill_polygon(tri); }},
        {"put_image", [&] { fb.put_image(20, 20, img.data(), img.size(), PutMode::copy); }},
        {"clear_viewport", [&] { fb.clear_viewport(); }},
    };
    for (const auto& [name, op] : ops) {
        const auto before = fb.generation();
        op();
        EXPECT_GT(fb.generation(), before) << name;
    }
}

// A page that was blank may skip its clear; every drawing call must end that,
// on its own page only, and a clear of part of the screen leaves the rest.
TEST(FramebufferClear, ClearsWhatEveryDrawingCallLeftAndNothingElse) {
    const Point tri[] = {{1, 1}, {5, 1}, {1, 5}};
    std::vector<uint8_t> img(Framebuffer::image_size(0, 0, 7, 7));
    Framebuffer lit(640, 480);
    // The image is solid colour 9, so drawing it leaves non-zero pixels that the blank check can
    // see.
    lit.set_fill(9);
    lit.bar(0, 0, 7, 7);
    lit.get_image(0, 0, 7, 7, img.data());
    const std::vector<std::pair<const char*, std::function<void(Framebuffer&)>>> ops = {
        {"put_pixel", [](Framebuffer& f) { f.put_pixel(1, 1, 4); }},
        {"line", [](Framebuffer& f) { f.line(0, 0, 10, 3); }},
        {"rectangle", [](Framebuffer& f) { f.rectangle(0, 0, 10, 3); }},
        {"bar", [](Framebuffer& f) { f.bar(0, 0, 10, 3); }},
        {"fill_polygon", [&](Framebuffer& f) { f.fill_polygon(tri); }},
        {"put_image", [&](Framebuffer& f) { f.put_image(2, 2, img.data(), img.size(), PutMode::copy); }},
    };
    // Reads the page's storage directly, so neither the viewport nor the active page influences
    // the answer.
    const auto blank = [](const Framebuffer& f, int page) {
        const auto p = f.page(page);
        return std::all_of(p.begin(), p.end(), [](uint8_t c) { return c == 0; });
    };
    for (const auto& [name, op] : ops) {
        Framebuffer f(640, 480);
        EXPECT_TRUE(blank(f, 0) && blank(f, 1)) << name;
        f.clear_viewport();  // of a blank page
        // Both colours are non-zero, since a shape drawn in 0 could not be told from a blank page.
        f.set_colour(14);
        f.set_fill(5);
        op(f);
        EXPECT_FALSE(blank(f, 0)) << name;
        f.clear_viewport();
        EXPECT_TRUE(blank(f, 0)) << name;
        // The page was just cleared, so this draw must mark it as used once more for the next
        // clear to do its work.
        op(f);  // drawn again after a clear
        f.clear_viewport();
        EXPECT_TRUE(blank(f, 0)) << name;

        // Drawn on page 1, cleared on page 0: page 1 keeps it.
        f.set_active_page(1);
        // From here on the pass works on page 1, except for the one clear of page 0 below.
        op(f);
        f.set_active_page(0);
        f.clear_viewport();
        EXPECT_FALSE(blank(f, 1)) << name;
        f.set_active_page(1);
        f.clear_viewport();
        EXPECT_TRUE(blank(f, 1)) << name;

        // A part cleared leaves the rest, and the page is not taken for blank.
        op(f);
        f.set_viewport(600, 400, 639, 479, true);
        f.clear_viewport();
        // The shapes lie within the top left corner, far from this viewport. A second clear must
        // also leave them, and the full clear further down must still find and remove them.
        f.clear_viewport();
        f.set_viewport(0, 0, f.max_x(), f.max_y(), true);
        EXPECT_FALSE(blank(f, 1)) << name;
        f.clear_viewport();
        EXPECT_TRUE(blank(f, 1)) << name;

        // Drawn in two corners, one of them cleared.
        op(f);
        f.put_pixel(630, 470, 6);
        // This corner covers what any of the operations draws but not the pixel at (630, 470).
        f.set_viewport(0, 0, 20, 20, true);
        f.clear_viewport();
        // Needed before the reads: get_pixel is relative to the viewport and gives 0 outside a
        // clipping one, so the far pixel would read as 0.
        f.set_viewport(0, 0, f.max_x(), f.max_y(), true);
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 20; ++x) ASSERT_EQ(f.get_pixel(x, y), 0) << name << " " << x << "," << y;
        EXPECT_EQ(f.get_pixel(630, 470), 6) << name;
        f.clear_viewport();
        EXPECT_TRUE(blank(f, 1)) << name;
    }
}

}  // namespace
}  // namespace plat
