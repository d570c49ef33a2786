// Ink, frames, buttons, key boxes and panels as the screens rely on them.
#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "tests/screen/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace screen;

TEST_F(Toolkit, SetInkTurnsEveryColourButBlackWhiteOnMonochrome) {
    begin();
    set_ink(colour::light_grey);
    EXPECT_EQ(ink(), 7);
    set_ink(colour::black);
    EXPECT_EQ(ink(), 0);
    // The running toolkit has to be stopped before begin can start it again with another adapter.
    // Clearing started_ tells the fixture that nothing is running in between.
    plat::stop_for_test();
    started_ = false;
    begin("", plat::Adapter::hercules);
    EXPECT_TRUE(mono_display);
    set_ink(colour::light_grey);
    EXPECT_EQ(ink(), 15);
    set_ink(colour::black);
    EXPECT_EQ(ink(), 0);
}

// The bar lies 3 pixels in at the sides and 2 at the top and bottom: for 4,447 to 635,477 it runs
// from 7,449 to 632,475. That leaves gaps of two pixels at the sides and one above and below.
TEST_F(Toolkit, FilledFrameLeavesItsGapsAndTheFillInTheInk) {
    begin();
    set_ink(colour::light_grey);
    filled_frame(4, 447, 635, 477);
    EXPECT_EQ(px(4, 447), 7) << "outline corner";
    EXPECT_EQ(px(5, 460), 0) << "gap of 2 at the side";
    EXPECT_EQ(px(6, 460), 0);
    EXPECT_EQ(px(7, 460), 7) << "bar starts 3 in";
    EXPECT_EQ(px(100, 448), 0) << "gap of 1 at the top";
    EXPECT_EQ(px(100, 449), 7);
    EXPECT_EQ(px(632, 475), 7) << "bar ends 3 and 2 in";
    EXPECT_EQ(px(633, 475), 0);
    // The fill colour stays changed after the call, and later bars depend on it.
    EXPECT_EQ(fb().fill_colour(), 7);
}

// The inner frame of 0,66 to 639,479 runs from 3,68 to 636,477. The pixels on both sides of its
// left line, x 2 and 4, must stay black.
TEST_F(Toolkit, DoubleFrameInsetsThreeAndTwo) {
    begin();
    set_ink(colour::light_grey);
    double_frame(0, 66, 639, 479);
    EXPECT_EQ(px(0, 66), 7);
    EXPECT_EQ(px(3, 68), 7);
    EXPECT_EQ(px(636, 477), 7);
    EXPECT_EQ(px(2, 100), 0);
    EXPECT_EQ(px(4, 100), 0);
}

TEST_F(Toolkit, ClearedFrameBlanksTwoBeyondAndLeavesFillOne) {
    begin();
    // A yellow ground makes the blanking visible; on a black screen the cleared margin could not
    // be told from an untouched one.
    fb().set_fill(14);
    fb().bar(0, 440, 639, 479);
    set_ink(colour::light_grey);
    cleared_frame(6, 449, 633, 475);
    EXPECT_EQ(px(4, 447), 0) << "two beyond the corner";
    EXPECT_EQ(px(3, 446), 14) << "three beyond stays";
    EXPECT_EQ(px(6, 449), 7);
    EXPECT_EQ(px(9, 451), 7);
    EXPECT_EQ(px(100, 460), 0);
    EXPECT_EQ(fb().fill_colour(), 1);
}

// The last three arguments are the face, the light for the left and top bevels, and the shadow for
// the right and bottom ones. The ink was yellow before, so the black found afterwards was set by
// button.
TEST_F(Toolkit, ButtonBevelsOnColourReachTheirOutlinesAndLeaveInkBlack) {
    begin();
    set_ink(colour::yellow);
    button(120, 37, 216, 65, 7, 15, 8);
    EXPECT_EQ(ink(), 0);
    EXPECT_EQ(fb().fill_colour(), 8);
    EXPECT_EQ(px(120, 37), 0) << "outline black";
    EXPECT_EQ(px(121, 50), 15) << "left bevel light";
    EXPECT_EQ(px(150, 38), 15) << "top bevel light";
    EXPECT_EQ(px(150, 64), 8) << "bottom bevel shadow";
    EXPECT_EQ(px(215, 50), 8) << "right bevel shadow";
    EXPECT_EQ(px(150, 50), 7) << "face";
    EXPECT_EQ(px(216, 65), 0);
    button(120, 37, 216, 65, 7, 8, 15);
    EXPECT_EQ(px(150, 38), 8) << "pressed: light and shadow exchanged";
    EXPECT_EQ(px(150, 64), 15);
}

TEST_F(Toolkit, ButtonAndKeyBoxOnMonochromeAreTheBevelFrameInWhite) {
    begin("", plat::Adapter::hercules);
    // The ink starts black, so the white found after button was set by the call and not left from
    // before.
    set_ink(colour::black);
    button(0, 0, 50, 24, 7, 15, 8);
    EXPECT_EQ(ink(), 15);
    EXPECT_EQ(px(0, 0), 15);
    EXPECT_EQ(px(4, 4), 15);
    EXPECT_EQ(px(2, 2), 15) << "corner line";
    EXPECT_EQ(px(10, 10), 0) << "face not filled";
    // Black again, because button has just left the ink white; otherwise the check that key_box
    // restores it would prove nothing.
    set_ink(colour::black);
    key_box(5, 100, 0, 150, 20, "Enter");
    EXPECT_EQ(ink(), 0) << "key_box gives the ink back";
    EXPECT_EQ(px(100, 0), 15);
    EXPECT_EQ(px(146, 16), 15);
}

TEST_F(Toolkit, CentredOffsetRoundsHalvesAwayFromZero) {
    EXPECT_EQ(centred_offset(0, 101, 12), 3);
    EXPECT_EQ(centred_offset(0, 91, 12), -3);
    EXPECT_EQ(centred_offset(5, 100, 5), 33);
    EXPECT_EQ(centred_offset(5, 100, 12), 4);
}

// Row 150 is well below the top edge, so the checks walk inwards through the left side alone. The
// colours are met at 0, 1, 4, 8, 11 and 12 pixels from the edge.
TEST_F(Toolkit, PanelRingsOnColour) {
    begin();
    panel(168, 112, 472, 255, 7, 15, 0, 6);
    EXPECT_EQ(ink(), 0);
    EXPECT_EQ(px(168, 112), 0) << "black outline";
    EXPECT_EQ(px(169, 150), 7) << "outer band c1";
    EXPECT_EQ(px(172, 150), 15) << "ring c2";
    EXPECT_EQ(px(176, 150), 7) << "ring c1";
    EXPECT_EQ(px(179, 150), 0) << "thin ring c3 and its outline";
    EXPECT_EQ(px(180, 150), 6) << "inner area c4";
    EXPECT_EQ(px(300, 200), 6);
}

TEST_F(Toolkit, PanelOnMonochromeIsClearedAndOutlined) {
    begin("", plat::Adapter::hercules);
    // The white ground shows that the panel clears its area. The four colours passed below have no
    // effect on the inside, which comes out 0 and not 6.
    fb().set_fill(15);
    fb().bar(0, 0, 300, 300);
    set_ink(colour::white);
    panel(100, 100, 200, 200, 7, 15, 0, 6);
    EXPECT_EQ(px(150, 150), 0) << "cleared inside";
    EXPECT_EQ(px(101, 150), 15) << "inset 1";
    EXPECT_EQ(px(108, 150), 15) << "inset 8";
    EXPECT_EQ(px(105, 150), 0);
    EXPECT_EQ(fb().fill_colour(), 1);
}

TEST_F(Toolkit, BeepIs440HertzFor100Milliseconds) {
    begin();
    const auto t0 = plat::run_time_ms();
    beep();
    // An exact value can be asked for because the clock advances by what the program waits, not by
    // real time.
    EXPECT_EQ(plat::run_time_ms() - t0, 100);
    plat::stop_for_test();
    started_ = false;
    const auto s = sounds();
    // An ASSERT, because the next lines index the list and must not run on a shorter one.
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0], "tone 440");
    EXPECT_EQ(s[1], "quiet");
}

}  // namespace
}  // namespace toolkit_test
