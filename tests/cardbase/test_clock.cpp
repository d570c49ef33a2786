// The seven-segment clock: the shapes against a golden picture, the redraw
// rules (only changed digits are touched), and the clock loop's return.
//
// The golden picture is tests/cardbase/golden/clock_chars.png. After a
// deliberate change of the shapes, rewrite it with
//   CARDBASE_UPDATE_GOLDEN=1 <build>/tests/cardbase2_tests --gtest_filter='ClockShapes*'
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cardbase/clock.h"
#include "common/screen/ink.h"
#include "platform/core/framebuffer.h"
#include "platform/core/runtime.h"
#include "platform/core/screenshot.h"

namespace cardbase {
namespace {

constexpr const char* golden_chars = "0123456789:x0";

// The picture's pixels as 0xRRGGBB, row after row; empty when unreadable.
std::vector<std::uint32_t> read_rgb(const std::string& file, int& width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    std::vector<std::uint32_t> rgb(bytes.size() / 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return rgb;
}

TEST(ClockShapes, MatchTheGoldenPicture) {
    const int width = clock_cell_width * static_cast<int>(std::string(golden_chars).size());
    plat::Framebuffer fb(width, 17);
    fb.set_colour(15);
    draw_clock_text(fb, 0, 0, golden_chars);

    const std::string dir = std::string(CARDBASE_SOURCE_DIR) + "/tests/cardbase/golden/";
    const std::string expected = dir + "clock_chars.png";
    std::string error;
    const char* update = std::getenv("CARDBASE_UPDATE_GOLDEN");
    if (update != nullptr && *update != '\0' && *update != '0') {
        ASSERT_TRUE(plat::write_screenshot(fb, expected, error)) << error;
        GTEST_SKIP() << "rewrote " << expected;
    }
    int golden_width = 0;
    const auto golden = read_rgb(expected, golden_width);
    ASSERT_EQ(golden_width, width) << "cannot read " << expected;
    ASSERT_EQ(golden.size(), static_cast<std::size_t>(width) * 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < width; ++x)
            if (fb.shown_rgb(fb.get_pixel(x, y)) != golden[static_cast<std::size_t>(y * width + x)]) {
                const std::string actual = dir + "clock_chars.actual.png";
                plat::write_screenshot(fb, actual, error);
                FAIL() << "first difference at " << x << "," << y << "; the actual picture is " << actual;
            }
}

// Pixels of one cell that the table gives, probed directly: the edges of
// the segments of 8 and the two diamonds of the colon.
TEST(ClockShapes, EightAndTheColonCoverTheSegmentTable) {
    plat::Framebuffer fb(32, 17);
    fb.set_colour(15);
    draw_clock_char(fb, '8', 0, 0);
    draw_clock_char(fb, ':', 16, 0);
    auto lit = [&](int x, int y) { return fb.get_pixel(x, y) == 15; };
    // top row 0: 2..9, row 1: 3..8
    EXPECT_TRUE(lit(2, 0) && lit(9, 0) && !lit(1, 0) && !lit(10, 0));
    EXPECT_TRUE(lit(3, 1) && lit(8, 1) && !lit(2, 1) && !lit(9, 1));
    // upper right column 11: 0..7, lower right column 11: 9..16; row 8 of
    // column 11 is left open.
    EXPECT_TRUE(lit(11, 0) && lit(11, 7) && !lit(11, 8) && lit(11, 9) && lit(11, 16));
    // middle row 8: 1..10
    EXPECT_TRUE(lit(1, 8) && lit(10, 8) && !lit(0, 8));
    // nothing beyond column 11
    for (int y = 0; y < 17; ++y)
        for (int x = 12; x < 16; ++x) EXPECT_FALSE(lit(x, y)) << x << "," << y;
    // the colon: diamonds on rows 2..6 and 10..14, widest on rows 4 and 12
    EXPECT_TRUE(lit(16 + 6, 2) && !lit(16 + 5, 2) && lit(16 + 4, 4) && lit(16 + 8, 4) && lit(16 + 6, 6));
    EXPECT_TRUE(lit(16 + 6, 10) && lit(16 + 4, 12) && lit(16 + 6, 14) && !lit(16 + 6, 7) && !lit(16 + 6, 15));
}

TEST(ClockShapes, AnyOtherCharacterTakesItsCellAndDrawsNothing) {
    plat::Framebuffer fb(48, 17);
    fb.set_colour(15);
    draw_clock_text(fb, 0, 0, "x 1");
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_EQ(fb.get_pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(fb.get_pixel(32 + 11, 0), 15) << "the 1 is in the third cell";
}

class Clock : public ::testing::Test {
protected:
    void start(const std::string& clock, const std::string& keys = "") {
        plat::TestSetup setup;
        setup.clock = clock;
        setup.keys = keys;
        plat::start_for_test({"clock", 640, 480}, setup);
        screen::open_graphics();
        started_ = true;
    }
    void TearDown() override {
        if (started_) plat::stop_for_test();
    }
    plat::Framebuffer& fb() { return plat::screen(); }

    // A light-grey bar as in the menu's header, with the ink left grey.
    void grey_bar() {
        fb().set_fill(7);
        fb().bar(250, 5, 400, 30);
        screen::set_ink(screen::colour::light_grey);
    }
    // Whether the cell at x shows exactly `text` drawn black on grey, as a
    // fresh drawing would.
    bool shows(int x, std::string_view text) {
        plat::Framebuffer fresh(640, 480);
        fresh.set_fill(7);
        fresh.bar(250, 5, 400, 30);
        fresh.set_colour(0);
        draw_clock_text(fresh, x, 10, text);
        const int right = x + clock_cell_width * static_cast<int>(text.size());
        for (int y = 10; y < 27; ++y)
            for (int px = x; px < right; ++px)
                if (fb().get_pixel(px, y) != fresh.get_pixel(px, y)) return false;
        return true;
    }
    // Paints every black pixel outside [x1, x2) in colour 12: a redraw that
    // touched them would turn them black or grey again.
    void mark_outside(int x1, int x2) {
        for (int y = 10; y < 27; ++y)
            for (int x = 260; x < 388; ++x)
                if ((x < x1 || x >= x2) && fb().get_pixel(x, y) == 0) fb().put_pixel(x, y, 12);
    }
    int marked() {
        int n = 0;
        for (int y = 10; y < 27; ++y)
            for (int x = 260; x < 388; ++x) n += fb().get_pixel(x, y) == 12;
        return n;
    }
    bool started_ = false;
};

TEST_F(Clock, OneSecondOnTouchesOnlyTheUnitsCell) {
    start("2026-03-14T12:34:56");
    grey_bar();
    ClockFace face = draw_clock_face(260, 10, 12, 34, 56);
    EXPECT_TRUE(shows(260, "12:34:56"));
    mark_outside(260 + 112, 260 + 128);
    const int before = marked();
    advance_clock(face, 12, 34, 57);
    EXPECT_EQ(marked(), before) << "nothing but the units cell was drawn";
    EXPECT_TRUE(shows(260 + 112, "7"));
    EXPECT_EQ(clock_text(face), "12:34:57");
    EXPECT_EQ(screen::ink(), 7) << "the ink is the background again";
}

struct Rollover {
    const char* what;
    int from[3];
    int to[3];
    const char* shown;
};
void PrintTo(const Rollover& r, std::ostream* os) { *os << r.what; }

class ClockRollover : public Clock, public ::testing::WithParamInterface<Rollover> {};

// Every digit changes: all six are redrawn in one pass, the colons never.
TEST_P(ClockRollover, RedrawsEveryDigitAndLeavesTheColons) {
    const Rollover& r = GetParam();
    start("2026-03-14T12:00:00");
    grey_bar();
    ClockFace face = draw_clock_face(260, 10, r.from[0], r.from[1], r.from[2]);
    // Mark the colons only.
    for (int cell : {2, 5})
        for (int y = 10; y < 27; ++y)
            for (int x = 260 + 16 * cell; x < 260 + 16 * cell + 16; ++x)
                if (fb().get_pixel(x, y) == 0) fb().put_pixel(x, y, 12);
    const int colons = marked();
    advance_clock(face, r.to[0], r.to[1], r.to[2]);
    EXPECT_EQ(marked(), colons);
    const std::string shown = r.shown;
    for (int cell : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(shows(260 + 16 * cell, shown.substr(static_cast<std::size_t>(cell), 1)))
            << "cell " << cell;
    EXPECT_EQ(clock_text(face), shown);
}

const Rollover rollovers[] = {
    {"ten o'clock", {9, 59, 59}, {10, 0, 0}, "10:00:00"},
    {"midnight", {23, 59, 59}, {0, 0, 0}, "00:00:00"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ClockRollover, ::testing::ValuesIn(rollovers),
                         [](const auto& info) { return info.param.to[0] == 0 ? "Midnight" : "TenOClock"; });

TEST_F(Clock, ANewMinuteRedrawsSecondsAndMinutesButNotTheHours) {
    start("2026-03-14T12:00:00");
    grey_bar();
    ClockFace face = draw_clock_face(260, 10, 12, 34, 59);
    mark_outside(260 + 48, 260 + 128);
    const int before = marked();
    advance_clock(face, 12, 35, 0);
    EXPECT_EQ(marked(), before);
    EXPECT_TRUE(shows(260 + 48, "35:00"));
}

TEST_F(Clock, AKeyWaitingAtTheCallShowsTheTimeOnceAndStaysUnread) {
    start("2026-03-14T12:34:56", "Space");
    grey_bar();
    std::string text = "stale";
    const auto t0 = plat::run_time_ms();
    run_clock(text, 260, 10);
    EXPECT_EQ(text, "12:34:56");
    EXPECT_TRUE(shows(260, "12:34:56"));
    EXPECT_EQ(plat::run_time_ms(), t0) << "one pass, no poll that found nothing";
    ASSERT_TRUE(plat::key_waiting());
    EXPECT_EQ(plat::read_char(), ' ');
}

TEST_F(Clock, RunsWithTheTimeOfDayUntilAKeyComes) {
    start("2026-03-14T09:59:58", "wait=2500 Space");
    grey_bar();
    std::string text;
    run_clock(text, 260, 10);
    EXPECT_EQ(text, "10:00:00");
    EXPECT_TRUE(shows(260, "10:00:00"));
    EXPECT_EQ(screen::ink(), 7);
    EXPECT_TRUE(plat::key_waiting());
}

}  // namespace
}  // namespace cardbase
