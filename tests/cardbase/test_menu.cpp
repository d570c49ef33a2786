// The main menu's pieces: command line, date, hints and the caption line.
#include <gtest/gtest.h>

#include "cardbase/main_menu.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/screen/text.h"

namespace cardbase {
namespace {

// Checks the menu's helpers through their results alone, without starting the runtime: the
// command-line number, the date texts, the counting of hint cells, and the places of captions and
// hints. The last two measure the real texts against the button edges and the screen width, so a
// changed text that no longer fits fails here.
TEST(CommandLine, TheNumberSetsTheTuneSlownessUpToSeven) {
    struct Case {
        std::vector<std::string> args;
        int slowness;
    };
    // The result is the number plus one, at most 7: 3 gives 4 and 9 gives 7. Text that is not
    // wholly a number, a negative number and 70000 give 1, and only the first argument counts.
    const Case cases[] = {
        {{"cardbase"}, 1},       {{"cardbase", "abc"}, 1},   {{"cardbase", "3"}, 4},
        {{"cardbase", "9"}, 7},  {{"cardbase", "  2"}, 3},   {{"cardbase", "2x"}, 1},
        {{"cardbase", "-4"}, 1}, {{"cardbase", "70000"}, 1}, {{"cardbase", "6", "9"}, 7},
        {{"cardbase", "0"}, 1},  {{"cardbase", "6"}, 7},
    };
    for (const auto& c : cases) {
        // argv needs writable characters, and the copies must outlive the call because argv only
        // points into them.
        std::vector<std::string> copy = c.args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        EXPECT_EQ(tune_slowness_from(static_cast<int>(argv.size()), argv.data()), c.slowness)
            << (c.args.size() > 1 ? c.args[1] : "none");
    }
}

TEST(Date, TheYearIsCountedFrom543BeforeTheCommonEra) {
    // 2026 + 543 is 2569, and weekdays count from Sunday as 0, so 2 is Tuesday.
    const DateTexts d = format_date(2026, 12, 22, 2);
    EXPECT_EQ(d.date, "22 December 2569");
    EXPECT_EQ(d.weekday, "Tuesday");
    EXPECT_EQ(format_date(2027, 1, 3, 0).date, "3 January 2570");
    EXPECT_EQ(format_date(2027, 1, 3, 0).weekday, "Sunday");
}

TEST(Hints, HintCellsCountsAsciiAndTheLetterSetUpTo214) {
    EXPECT_EQ(hint_cells("abc\\`"), 5) << "unlike centring, 92 and 96 count";
    // A0 and D6 are the two ends of the counted range; D7 lies just above it and 85 between ASCII
    // and its start.
    EXPECT_EQ(hint_cells(std::string("\xA0\xD6\xD7\x85", 4)), 2);
    EXPECT_EQ(hint_cells(""), 0);
}

TEST(CaptionLine, EachCaptionStandsOnItsButton) {
    const std::string_view line = texts::cardbase::menu_captions;
    int item = 1;
    bool in_word = false;
    int words = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Character i fills the eight pixels from 2 + 8 * i, and must keep 3 pixels clear of both
        // button edges.
        const int x = 2 + 8 * static_cast<int>(i);
        if (line[i] != ' ') {
            if (!in_word && (i == 0 || line[i - 1] == ' ') && (i < 2 || line[i - 2] == ' ' || i == 0)) {
                // A word begins after two blanks: the next button's caption.
                if (words > 0) ++item;
                ++words;
            }
            in_word = true;
            EXPECT_GE(x, button_left[item] + 3) << "cell " << i;
            EXPECT_LE(x + 7, button_right[item] - 3) << "cell " << i;
        } else {
            in_word = false;
        }
    }
    EXPECT_EQ(item, 5);
}

TEST(Texts, EveryHintIsCentredInsideTheBottomLine) {
    for (const auto& hint : texts::cardbase::menu_hints) {
        const int x = screen::centre_x_for_length(hint_cells(hint));
        EXPECT_GE(x, 8);
        EXPECT_LE(x + 8 * hint_cells(hint), 632);
    }
}

}  // namespace
}  // namespace cardbase
