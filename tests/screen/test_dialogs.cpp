// Message boxes, the correction prompt, the printer check and upper-casing.
#include "common/dialogs/dialogs.h"
#include "common/screen/text.h"
#include "tests/screen/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace screen;

// The leftmost pixel of a colour from x 10 on, in rows y1 to y2.
int first_lit(plat::Framebuffer& fb, int y1, int y2, int colour) {
    for (int x = 10; x < 640; ++x)
        for (int y = y1; y <= y2; ++y)
            if (fb.get_pixel(x, y) == colour) return x;
    return -1;
}

TEST_F(Toolkit, MessageBoxCentresByItsCellCountOnTheScreenWidth) {
    struct Case {
        int cells;
        int text_x;
    };
    for (const Case c : {Case{80, 0}, Case{1, 316}, Case{27, 212}}) {
        begin();
        set_ink(colour::yellow);
        dialogs::message_box(c.cells, 0, 120, 639, 150, "I");
        EXPECT_EQ(ink(), 14) << "the ink comes back";
        // "I" is drawn in black inside the yellow block, text row at top + 11.
        int x = -1;
        for (int xx = 0; xx < 640 && x < 0; ++xx)
            for (int y = 131; y <= 145; ++y)
                if (px(xx, y) == 0 && xx > 3 && xx < 636) {
                    x = xx;
                    break;
                }
        EXPECT_GE(x, c.text_x) << c.cells;
        EXPECT_LT(x, c.text_x + 8) << c.cells;
        plat::stop_for_test();
        started_ = false;
    }
}

TEST_F(Toolkit, MessageBoxWithAnEmptyTextIsOnlyTheBlock) {
    begin();
    set_ink(colour::light_grey);
    dialogs::message_box(1, 152, 116, 488, 146, "");
    for (int x = 155; x <= 485; ++x)
        for (int y = 118; y <= 144; ++y) ASSERT_EQ(px(x, y), 7) << x << "," << y;
}

TEST_F(Toolkit, CorrectionPromptBlanksTheCaptionAndShowsItsInstruction) {
    begin();
    set_ink(colour::light_grey);
    dialogs::bottom_line_box(3, "abc");
    fb().set_colour(14);
    fb().bar(10, 5, 150, 31);  // the caption area, in another colour
    set_ink(colour::light_grey);
    dialogs::show_correction_prompt();
    EXPECT_EQ(ink(), 7);
    EXPECT_EQ(px(10, 5), 7) << "filled with the fill style the box left";
    EXPECT_EQ(px(150, 31), 7);
    EXPECT_EQ(first_lit(fb(), 14, 26, 0), 15) << "own caption in black at 14,14";
    EXPECT_EQ(px(100, 450), 7) << "bottom line box";
}

TEST(Upcase, OnlyAsciiLowerCaseLettersChange) {
    std::string s = "dl1abc/p Zz{|}`@[ ";
    s += static_cast<char>(0xA1);
    s += static_cast<char>(0xE1);
    std::string expected = "DL1ABC/P ZZ{|}`@[ ";
    expected += static_cast<char>(0xA1);
    expected += static_cast<char>(0xE1);
    dialogs::upcase_ascii_letters(s);
    EXPECT_EQ(s, expected);
    std::string empty;
    dialogs::upcase_ascii_letters(empty);
    EXPECT_TRUE(empty.empty());
}

// Printer states through the key script. A state takes effect when the
// program next asks for a key, so a state after a key shows one round late;
// a poll first lets a leading state take effect.
struct PrinterCase {
    const char* name;
    const char* keys;
    bool result;
    int beeps;            // 440 Hz tones
    int initialisations;  // 3000 ms each
};

class PrinterCheck : public Toolkit, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterCheck, WaitsUntilReadyOrGivenUp) {
    const auto& c = GetParam();
    begin(c.keys);
    plat::key_waiting();
    set_ink(colour::light_grey);
    const auto t0 = plat::run_time_ms();
    EXPECT_EQ(dialogs::wait_printer_ready(1), c.result);
    const auto spent = plat::run_time_ms() - t0;
    plat::stop_for_test();
    started_ = false;
    int beeps = 0;
    for (const auto& s : sounds()) beeps += s == "tone 440";
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_GE(spent, 3000 * c.initialisations + 100 * c.beeps);
    EXPECT_LT(spent, 3000 * c.initialisations + 100 * c.beeps + 1000);
}

INSTANTIATE_TEST_SUITE_P(
    States, PrinterCheck,
    ::testing::Values(
        PrinterCase{"ready_at_once", "", true, 0, 0},
        PrinterCase{"offline_then_ready", "printer=offline Enter printer=ready wait=10 Enter", true, 6, 2},
        PrinterCase{"no_paper_then_ready", "printer=nopaper Enter printer=ready wait=10 Enter", true, 6, 0},
        PrinterCase{"offline_and_no_paper_given_up", "printer=offline+nopaper wait=10 Esc", false, 6, 1},
        // The burst's Esc is dropped, its Enter asks again: six beeps, not three.
        PrinterCase{"esc_with_a_key_behind_it_is_ignored", "printer=nopaper Esc Enter wait=10 Esc", false, 6,
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit_test
