// The record form's header and caption boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cardbase/record_form.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

// Draws the form's header and caption boxes on a test screen and checks them by single pixels and
// by counting a colour inside a rectangle. The ink set before a call matters: it selects between
// the screen form and the print form of a field label, and the tests also check which ink is left
// afterwards.
class Form : public ::testing::Test {
protected:
    void SetUp() override {
        plat::TestSetup setup;
        plat::start_for_test({"form", 640, 480}, setup);
        screen::open_graphics();
    }
    void TearDown() override { plat::stop_for_test(); }
    int px(int x, int y) { return plat::screen().get_pixel(x, y); }
    // Lit pixels of a colour in the rectangle.
    int count(int x1, int y1, int x2, int y2, int colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += px(x, y) == colour;
        return n;
    }
};

TEST_F(Form, RecordHeaderShowsNumberPlusOneAndNoneForMinusOne) {
    screen::set_ink(screen::colour::light_grey);
    record_header("Caption", "GENERAL2.DTA", -1);
    EXPECT_EQ(count(550, 14, 630, 26, 0), 0) << "no record number";
    EXPECT_EQ(screen::ink(), 7);
    // Record numbers start at 0 and are shown one higher; the digits appear as black pixels at the
    // right end of the grey header.
    record_header("Caption", "GENERAL2.DTA", 0);
    EXPECT_GT(count(550, 14, 630, 26, 0), 0) << "\"Card 1\"";
    EXPECT_EQ(px(4, 2), 7);
}

TEST_F(Form, ACaptionOfTwelveCellsStartsOnePixelLeftOfItsBox) {
    screen::set_ink(screen::colour::yellow);
    // The box spans x 5 to 100, which is 96 pixels or exactly twelve cells of 8, so the caption
    // has no room to spare.
    label_box(12, 5, 36, 100, 62, "MMMMMMMMMMMM");
    // The first cell's pen is at x 4, outside the box; its glyph starts at 5.
    EXPECT_GT(count(5, 45, 5, 56, 0), 0) << "the caption reaches the box's left edge";
    EXPECT_EQ(screen::ink(), 14) << "screen form gives the ink back";
    EXPECT_EQ(px(5, 36), 7);
}

TEST_F(Form, PrintFormBlanksTheBoxInsideItsGreyBorderAndLeavesWhite) {
    screen::set_ink(screen::colour::yellow);
    draw_field_label(1);
    // Black ink selects the print form. The label is drawn over the screen form on purpose, so
    // that the border it leaves alone can be told from the inside it blanks.
    screen::ink_black();
    draw_field_label(1);
    EXPECT_EQ(px(5, 36), 7) << "border left from the screen form";
    EXPECT_EQ(px(6, 37), 0);
    EXPECT_GT(count(6, 45, 99, 56, 15), 0) << "white caption";
    EXPECT_EQ(screen::ink(), 15);
}

TEST_F(Form, ARowOutsideTheTableDrawsNothing) {
    screen::set_ink(screen::colour::yellow);
    // Rows count from 1 to field_count, so these two are the nearest ones outside.
    draw_field_label(0);
    draw_field_label(records::edition::field_count + 1);
    EXPECT_EQ(count(0, 0, 639, 479, 7), 0);
}

}  // namespace
}  // namespace cardbase
