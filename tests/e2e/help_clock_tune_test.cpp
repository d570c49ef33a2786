// The accessories of the main menu as a user meets them: the clock in the
// title bar, the start-up tune on the speaker, and the two helps.
#include <sstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Checks the menu's clock and date, the start-up tune and the two help texts by running the
// programs on a simulated clock and looking at what they drew or sounded. Screenshots are read by
// probing single pixels or comparing areas, the tune from trace lines that begin with a time in
// milliseconds. Shots and times depend on the waits in the key scripts, so changing a wait can
// change an expected value. The default Space stops the tune before a script begins; the tune
// tests clear tune_key_ to hear it.
constexpr std::uint32_t light_grey = 0xAAAAAA, blue = 0x0000AA, magenta = 0xAA00AA, dark_grey = 0x555555,
                        white = 0xFFFFFF;

// Reads the seven-segment time at 260,10 of a menu screenshot by one pixel
// inside each segment; '?' for a pattern that is no digit.
std::string clock_on(const tools::RgbImage& shot) {
    // top, upper right, lower right, bottom, lower left, upper left, middle
    constexpr int probe[7][2] = {{5, 0}, {11, 3}, {11, 12}, {5, 16}, {0, 12}, {0, 3}, {5, 8}};
    // Bit s stands for segment s in the order of the probes. 0b0000110 has bits 1 and 2 set, the
    // two right-hand segments, which is the digit 1.
    constexpr int digits[10] = {0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                                0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111};
    std::string text;
    for (int cell = 0; cell < 8; ++cell) {
        // Eight cells of 16 pixels hold HH:MM:SS, so cells 2 and 5, at x 292 and 340, are the
        // colons.
        const int x = 260 + 16 * cell, y = 10;
        if (cell == 2 || cell == 5) {
            text += shot.at(x + 6, y + 4) != light_grey && shot.at(x + 6, y + 12) != light_grey ? ':' : '?';
            continue;
        }
        int bits = 0;
        for (int s = 0; s < 7; ++s)
            if (shot.at(x + probe[s][0], y + probe[s][1]) != light_grey) bits |= 1 << s;
        // Only an exact pattern gives a digit. One missing or extra segment either keeps the
        // question mark or turns into another digit, and the comparison with the expected time
        // then fails.
        char c = '?';
        for (int d = 0; d < 10; ++d)
            if (digits[d] == bits) c = static_cast<char>('0' + d);
        text += c;
    }
    return text;
}

bool same_area(const tools::RgbImage& a, const tools::RgbImage& b, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

std::vector<std::string> trace_lines(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Scenario, TheMenuShowsTheTimeFromTheClockOption) {
    // The Space that stops the tune is read at 334 ms; a second later the
    // clock that started at 10:00:00 shows 10:00:01.
    const Result r = run_keys(2, "wait=1000 shot=menu.png Esc wait=50 Esc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto menu = screenshot("menu.png");
    EXPECT_EQ(clock_on(menu), "10:00:01");
    EXPECT_EQ(menu.at(259, 10), light_grey) << "nothing left of the clock";
    // The clock ends at 260 + 8 * 16 = 388, the first column beyond its last cell; row 26 is the
    // one where bottom segments are probed.
    EXPECT_EQ(menu.at(260 + 128, 26), light_grey);
}

TEST_F(Scenario, TheClockRunsOnWhileTheMenuWaits) {
    // 64 seconds after 09:58:59 is 10:00:03, so the run carries over both a minute and the hour.
    // The third of a second before the script's first key does not reach the next second.
    const Result r = run_keys(1, "wait=64000 shot=menu.png Esc wait=50 Esc", {"--clock=2026-06-01T09:58:59"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(clock_on(screenshot("menu.png")), "10:00:03");
}

TEST_F(Scenario, TheNewYearsDateComesAtTheNextVisitOfTheMenu) {
    const Result r =
        run_keys(2, "wait=100 shot=old.png wait=2000 F1 wait=300 Esc wait=300 shot=new.png Esc wait=50 Esc",
                 {"--clock=2026-12-31T23:59:59"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto old_year = screenshot("old.png");
    const auto new_year = screenshot("new.png");
    EXPECT_EQ(clock_on(old_year), "23:59:59");
    // The seconds are left out, as they depend on how long the visit to the help took.
    EXPECT_EQ(clock_on(new_year).substr(0, 6), "00:00:");
    // The date area as a run that starts in the new year shows it.
    const Result fresh =
        run_keys(2, "wait=100 shot=fresh.png Esc wait=50 Esc", {"--clock=2027-01-01T00:00:05"});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
    const auto expected = screenshot("fresh.png");
    EXPECT_TRUE(same_area(new_year, expected, 8, 400, 250, 440)) << "1 January 2570, a Friday";
    // Proves that the compared area really shows the date: were it blank, the comparison before
    // this one would pass for any date.
    EXPECT_FALSE(same_area(old_year, expected, 8, 400, 250, 440));
}

TEST_F(Scenario, TheTunePlaysOnceAtTheFirstMenuAndAKeyIsUsedUp) {
    // Otherwise the added Space would stop the tune after its first tone.
    tune_key_ = false;
    // No key until the tune is over, then a visit of the leave question and back.
    const Result r = run_keys(2, "wait=10000 Esc wait=50 Enter wait=100 Esc wait=50 Esc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int tune_tones = 0, later_tones = 0;
    for (const auto& line : trace_lines(text("trace.txt"))) {
        // stol reads the time at the start of the line and stops at the blank. No key comes before
        // 10000 ms, so tones before that belong to the tune and later ones to the questions and
        // the closing screen.
        if (line.find(" tone ") == std::string::npos) continue;
        (std::stol(line) < 10000 ? tune_tones : later_tones)++;
        if (std::stol(line) >= 10000) {
            EXPECT_NE(line.find("tone 440"), std::string::npos) << "only beeps: " << line;
        }
    }
    EXPECT_EQ(tune_tones, 35);
    EXPECT_EQ(later_tones, 3) << "the leave question twice and the closing screen";
}

TEST_F(Scenario, TheCommandLineNumberSlowsTheTune) {
    tune_key_ = false;
    struct Case {
        const char* arg;
        const char* first_quiet;
    };
    // The first tone lasts about 291.67 ms times the number plus one: 0 gives 291, 3 gives 1166
    // and 6 gives 2041, with fractions dropped. 9 sounds like 6 and -2 like 0, so the number is
    // held between 0 and 6. Space comes long before 2041, yet the quiet does not come sooner: the
    // key takes effect after the tone.
    for (const Case c : {Case{"0", "291 quiet"}, Case{"3", "1166 quiet"}, Case{"6", "2041 quiet"},
                         Case{"9", "2041 quiet"}, Case{"-2", "291 quiet"}}) {
        const Result r = run_keys(2, "wait=100 Space wait=50 Esc wait=50 Esc", {c.arg});
        ASSERT_EQ(r.exit_code, 0) << c.arg << ": " << r.err;
        const auto trace = trace_lines(text("trace.txt"));
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[0], "0 tone 294") << c.arg;
        EXPECT_EQ(trace[1], c.first_quiet) << c.arg;
        EXPECT_EQ(trace[2].find(" tone 294"), std::string::npos) << c.arg << ": the key stopped the tune";
    }
}

// Every page of a delivered help, then its closing panel, then the menu.
class HelpWalk : public Scenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(HelpWalk, EveryPageOfTheDeliveredHelpThenTheClosingPanel) {
    const bool f1 = std::string(GetParam()) == "F1";
    // A page takes 1904 bytes, so the delivered file itself decides how many pages are walked.
    const std::size_t pages = bytes(f1 ? "HELP480.VGA" : "ED_HELP.DAT").size() / 1904;
    // A missing file reads as empty and would give 0 pages; the loops below would then check no
    // page at all.
    ASSERT_GE(pages, 5u);
    std::string keys = std::string(GetParam()) + " wait=300 shot=intro.png Enter";
    // Odd pages are left with PgDn and even ones with Enter, so both keys are shown to turn a
    // page. The key on the last page leads to the closing panel.
    for (std::size_t p = 1; p <= pages; ++p)
        keys += " wait=100 shot=page" + std::to_string(p) + ".png " + (p % 2 ? "PgDn" : "Enter");
    keys += " wait=100 shot=closing.png Enter wait=100 shot=menu.png Esc wait=50 Esc";
    for (int edition : {1, 2}) {
        const Result r = run_keys(edition, keys);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(screenshot("intro.png").at(171, 150), light_grey) << "the opening question";
        EXPECT_EQ(screenshot("intro.png").at(530, 393), blue) << "the help keys are blanked";
        for (std::size_t p = 1; p <= pages; ++p) {
            const auto page = screenshot("page" + std::to_string(p) + ".png");
            // The same pixel is blue in the menu, as checked below, so it tells a help page from
            // the menu.
            EXPECT_EQ(page.at(1, 240), magenta) << "page " << p;
            EXPECT_EQ(page.at(10, 10), white) << "page " << p << ": the title bar";
        }
        const auto closing = screenshot("closing.png");
        EXPECT_EQ(closing.at(191, 150), 0x00AAAAu) << "the closing panel";
        const auto menu = screenshot("menu.png");
        EXPECT_EQ(menu.at(1, 240), blue);
        EXPECT_EQ(menu.at(529, 393), white) << "the help keys are back";
    }
}

// Without a name function the tests are numbered: /0 is F1 and /1 is F3.
INSTANTIATE_TEST_SUITE_P(BothHelps, HelpWalk, ::testing::Values("F1", "F3"));

TEST_F(Scenario, AMissingHelpFileShowsTheNoticeAndTheMenuComesBack) {
    // SetUp has put the file there, so it is removed before the start. The loss is noticed after
    // the opening question is answered, and unlike a missing logo it does not end the program: the
    // exit code stays 0.
    std::filesystem::remove(path("ED_HELP.DAT"));
    const Result r = run_keys(
        2, "F3 wait=300 Enter wait=300 shot=missing.png Enter wait=100 shot=menu.png Esc wait=50 Esc");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto missing = screenshot("missing.png");
    EXPECT_EQ(missing.at(171, 150), dark_grey);
    EXPECT_EQ(missing.at(182, 150), magenta);
    EXPECT_EQ(screenshot("menu.png").at(529, 421), white);
}

}  // namespace
}  // namespace e2e
