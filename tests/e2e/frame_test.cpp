// The record manager's frame: first start, the main menu, leaving.
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Starts a record manager as a child process with a key script and judges the run by its exit
// code, its error text, the files left behind and single pixels of its screenshots. The Frame
// tests run once for each entry of the edition table and prepare their files before the start,
// while the plain Scenario tests use edition 2. Setup has already put good logos in the folder, so
// a logo test damages or removes one first. The probes are fixed coordinates compared with exact
// colours, so moving a panel or a button on the screen means changing them here.
constexpr std::uint32_t dark_grey = 0x555555, light_grey = 0xAAAAAA, white = 0xFFFFFF, magenta = 0xAA00AA;

// The two sizes are strides: card k starts at k * record_size in the record file, and its index
// entry at k * entry_size in the index. For edition 2 the second card is at 676 and its entry at
// 159.
struct EditionFiles {
    int edition;
    const char* record_file;
    const char* index_file;
    std::size_t record_size;
    std::size_t entry_size;
    const char* logo;
};
const EditionFiles editions[] = {
    {1, "GENERAL1.DTA", "GENERAL1.IDX", 1284, 173, "LOGO1.FIG"},
    {2, "GENERAL2.DTA", "GENERAL2.IDX", 676, 159, "LOGO2.FIG"},
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a failure would
// show the struct as raw bytes.
void PrintTo(const EditionFiles& e, std::ostream* os) { *os << "edition " << e.edition; }

class Frame : public Scenario, public ::testing::WithParamInterface<EditionFiles> {};

TEST_P(Frame, FirstStartInAnEmptyFolderCreatesBothFilesEmpty) {
    const auto& e = GetParam();
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(exists(e.record_file));
    ASSERT_TRUE(exists(e.index_file));
    EXPECT_TRUE(bytes(e.record_file).empty());
    EXPECT_TRUE(bytes(e.index_file).empty());
    EXPECT_TRUE(exists("shot.png"));
}

TEST_P(Frame, ARecordFileAloneIsKeptAndItsIndexMadeAgain) {
    const auto& e = GetParam();
    // Two whole cards and ten bytes more, so the file is no multiple of the card size: 1362 bytes
    // for edition 2. The tail has to survive in the record file and must not become a third index
    // entry.
    std::vector<std::uint8_t> cards(2 * e.record_size + 10, 0);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string call = k == 0 ? "DL1ABC" : "G4XYZ";
        // A text field is a length byte followed by its characters, so "DL1ABC" is stored as 6 and
        // then six letters. field() reads it back the same way.
        cards[k * e.record_size] = static_cast<std::uint8_t>(call.size());
        std::copy(call.begin(), call.end(), cards.begin() + static_cast<long>(k * e.record_size + 1));
        cards[k * e.record_size + e.entry_size + 5] = 0x77;  // past the entry: not copied
    }
    write(e.record_file, cards);
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Compares the short tail and the 0x77 marks too, so a start that trims or rewrites the cards
    // fails here.
    EXPECT_EQ(bytes(e.record_file), cards);
    const auto index = bytes(e.index_file);
    ASSERT_EQ(index.size(), 2 * e.entry_size);
    EXPECT_EQ(field(index, 0), "DL1ABC");
    EXPECT_EQ(field(index, e.entry_size), "G4XYZ");
}

TEST_P(Frame, AnIndexWithoutItsRecordFileIsRefusedUntouched) {
    const auto& e = GetParam();
    // The filling of threes makes a rewritten or emptied index show up in the last comparison.
    const std::vector<std::uint8_t> index(e.entry_size, 3);
    write(e.index_file, index);
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // rfind with position 0 can match at the very beginning only, which makes this a test for a
    // prefix.
    EXPECT_EQ(r.err.rfind("cardbase" + std::to_string(e.edition) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(e.record_file), std::string::npos) << r.err;
    EXPECT_FALSE(exists(e.record_file));
    EXPECT_EQ(bytes(e.index_file), index);
}

// A card file that cannot be opened (here a folder in its place, which even
// root cannot write) ends the start with the DOS code, on one line of
// standard error that names the program and the file.
TEST_P(Frame, ACardFileThatCannotBeOpenedEndsWithItsCodeOnStandardError) {
    const auto& e = GetParam();
    std::filesystem::create_directory(path(e.record_file));
    // With an index present, this start differs from the refused lone index above in one point:
    // something does bear the record file's name. The code is therefore 5 and not 2.
    write(e.index_file, std::vector<std::uint8_t>(e.entry_size, 1));
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err, "cardbase" + std::to_string(e.edition) + ": " + e.record_file +
                         " cannot be opened for reading and writing (DOS error 5); nothing was changed.\n");
}

// Tries one byte too few and one too many, because a check for "at least" or "at most" the right
// size would let one of them through.
TEST_P(Frame, ALogoOfTheWrongSizeShowsTheFailureScreenAndEndsWithZero) {
    const auto& e = GetParam();
    for (int delta : {-1, 1}) {
        auto logo = bytes(e.logo);
        if (delta < 0)
            logo.pop_back();
        else
            logo.push_back(0);
        write(e.logo, logo);
        const Result r = run(e.edition, "logo_failure");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Subtracting delta gives back the delivered size. With 1000 bytes delivered, the short
        // logo has 999 and 999 - (-1) is 1000; the cast of -1 wraps, but the unsigned subtraction
        // wraps back to the same result.
        EXPECT_EQ(r.err, "cardbase" + std::to_string(e.edition) + ": " + e.logo +
                             ": the logo picture has the wrong size (" + std::to_string(logo.size()) +
                             " bytes, not " + std::to_string(logo.size() - static_cast<std::size_t>(delta)) +
                             ")\n");
        const auto shot = screenshot("failure.png");
        EXPECT_EQ(shot.at(169, 150), light_grey) << "the panel's outer band";
        // The next pass needs the delivered logo again. Adding a byte to the shortened one would
        // restore the right size, and no failure screen would come.
        copy_logos();
    }
}

// Unlike a logo of the wrong size, which ends with 0 after its failure screen, a missing one ends
// the start with the file status as the exit code.
TEST_P(Frame, AMissingLogoEndsWithTheFileStatus) {
    const auto& e = GetParam();
    std::filesystem::remove(path(e.logo));
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              "cardbase" + std::to_string(e.edition) + ": " + e.logo + ": cannot open (2, file not found)\n");
}

// The right size, but a header that promises more strips than the file has.
TEST_P(Frame, ALogoCutShortOfItsStripsEndsWithTheReadStatusAndSaysSo) {
    const auto& e = GetParam();
    auto logo = bytes(e.logo);
    // Overwrites two bytes in place, so the length stays right and the size check passes. The
    // failure then has to come from reading the strips, with status 100.
    logo[40] = 0xFF, logo[41] = 0x0F;  // the last strip's number
    write(e.logo, logo);
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 100);
    EXPECT_EQ(r.err, "cardbase" + std::to_string(e.edition) + ": " + e.logo +
                         ": cannot read (100, read past the end of the file)\n");
}

TEST_P(Frame, EscEscShowsTheClosingScreenAndEndsWithZero) {
    const auto& e = GetParam();
    const Result r = run(e.edition, "leave_at_once");
    EXPECT_EQ(r.exit_code, 0);
    // Without a name this is shot.png, the file given to the program by its --screenshot option.
    const auto shot = screenshot();
    EXPECT_EQ(shot.at(151, 150), magenta) << "closing panel's outer band";
    const std::string trace = text("trace.txt");
    EXPECT_NE(trace.find("exit 0"), std::string::npos) << trace;
}

// The names end up as in "BothEditions/Frame.EscEscShowsTheClosingScreenAndEndsWithZero/edition1".
// GoogleTest allows only letters, digits and underscores in the generated part.
INSTANTIATE_TEST_SUITE_P(BothEditions, Frame, ::testing::ValuesIn(editions),
                         [](const auto& info) { return "edition" + std::to_string(info.param.edition); });

// The pressed button's top bevel is dark grey, a raised one's white.
bool pressed(const tools::RgbImage& shot, int left_x) { return shot.at(left_x + 1, 38) == dark_grey; }
// Indexed by the item's number from 1, so slot 0 is a filler. pressed() looks one pixel to the
// right of the edge: item 5 at 536 is probed at 537.
constexpr int button_left[6] = {0, 0, 120, 256, 395, 536};

TEST_F(Scenario, TheHighlightWrapsAroundBothWays) {
    const Result r = run(2, "highlight_wraps");
    EXPECT_EQ(r.exit_code, 0);
    const auto left = screenshot("left.png");
    EXPECT_TRUE(pressed(left, button_left[5]));
    EXPECT_FALSE(pressed(left, button_left[1]));
    // pressed() is false for any colour but dark grey, even on a screen without buttons. Asking
    // for white proves that a raised button is really drawn there.
    EXPECT_EQ(left.at(button_left[1] + 1, 38), white);
    const auto right = screenshot("right.png");
    EXPECT_TRUE(pressed(right, button_left[1]));
    EXPECT_FALSE(pressed(right, button_left[5]));
}

TEST_F(Scenario, EnterAtTheLeaveQuestionReturnsToTheSameItem) {
    const Result r = run(2, "leave_question_enter");
    EXPECT_EQ(r.exit_code, 0);
    const auto back = screenshot("back.png");
    // Item 3 is used because a menu that simply started afresh would highlight item 1 and could
    // not be told from a correct return.
    EXPECT_TRUE(pressed(back, button_left[3]));
    EXPECT_FALSE(pressed(back, button_left[1]));
}

TEST_F(Scenario, QuirkAnEscWithAKeyBehindItIsIgnoredAtTheLeaveQuestion) {
    const Result r = run(2, "esc_with_key_behind");
    EXPECT_EQ(r.exit_code, 0);
    const auto menu = screenshot("menu.png");
    EXPECT_TRUE(pressed(menu, button_left[1]));
    EXPECT_NE(menu.at(169, 200), light_grey) << "the leave panel is gone";
}

TEST_F(Scenario, Item4LeftWith0ComesBackToTheMenuOnItsItem) {
    const Result r = run(2, "menu_items_return");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(pressed(screenshot("menu.png"), button_left[4]));
}

// The first two scripts are valid, so the option alone causes the 253; in the third run it is the
// unknown word. The three share one folder, and the last check therefore covers them together.
TEST_F(Scenario, BadOptionsAndScriptsEndWith253) {
    EXPECT_EQ(run_keys(2, "Esc wait=50 Esc", {"--no-such-option"}).exit_code, 253);
    EXPECT_EQ(run_keys(2, "Esc wait=50 Esc", {"--adapter=cga"}).exit_code, 253);
    const Result bad = run_keys(2, "Esc Sparkle");
    EXPECT_EQ(bad.exit_code, 253);
    EXPECT_NE(bad.err.find("Sparkle"), std::string::npos);
    EXPECT_FALSE(exists("GENERAL2.DTA")) << "nothing may change when the platform cannot start";
}

TEST_F(Scenario, TheCommandLineNumberIsTakenWhateverItHolds) {
    // The runs share a folder, so the first one creates the card files and the later ones find
    // them. What the number does to the tune is tested with the tune itself.
    for (const char* arg : {"3", "abc", "9", "-2"}) {
        const Result r = run(2, "leave_at_once", {arg});
        EXPECT_EQ(r.exit_code, 0) << arg << ": " << r.err;
    }
}

TEST_F(Scenario, AScriptThatRunsOutEndsWith254) {
    const Result r = run_keys(2, "Right");
    EXPECT_EQ(r.exit_code, 254);
    EXPECT_TRUE(exists("shot.png"));
}

// A mark after wait= is timed like a key, so it catches what stands only
// while the program pauses (the free-space notice) or polls (the closing
// screen, which opens with its beep).
TEST_F(Scenario, TimedMarksCatchTheScreensThatStandDuringAPauseOrAPoll) {
    // The first shot comes 100 ms after Enter, inside the two seconds of the notice, and the wait
    // of 2500 outlasts it before the next key. The second shot comes 300 ms after the Esc that
    // leaves.
    const Result r = run_keys(2,
                              "Right Enter wait=100 shot=free.png wait=2500 \"Q\" Enter "
                              "wait=100 Esc wait=50 Esc wait=300 shot=closing.png");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto free = screenshot("free.png");
    EXPECT_EQ(free.at(11, 14), dark_grey) << "the free-space notice, two seconds long";
    const auto closing = screenshot("closing.png");
    EXPECT_EQ(closing.at(151, 150), magenta) << "the closing screen while its pause polls";
}

TEST_F(Scenario, OnMonochromeTheLeaveQuestionsKeysCanBeRead) {
    const Result r = run_keys(2, "Esc shot=leave.png wait=50 Esc", {"--adapter=hercules"});
    EXPECT_EQ(r.exit_code, 0);
    const auto leave = screenshot("leave.png");
    // Counts white pixels in a rectangle of 39 by 12, which is 468 in all. A label drawn in the
    // colour of its ground would leave next to none, while a count does not depend on the exact
    // letter shapes.
    int lit = 0;
    for (int y = 176; y < 188; ++y)
        for (int x = 216; x < 255; ++x) lit += leave.at(x, y) == white;
    EXPECT_GT(lit, 20) << "the label \"Enter\" inside its framed key";
}

TEST_F(Scenario, TheHerculesAdapterShowsTheMenuInMonochrome) {
    const Result r = run_keys(2, "shot=mono.png Esc wait=50 Esc", {"--adapter=hercules"});
    EXPECT_EQ(r.exit_code, 0);
    const auto mono = screenshot("mono.png");
    EXPECT_EQ(mono.width, 720);
    EXPECT_EQ(mono.height, 348);
    // Every seventh pixel both ways makes 103 by 50 probes, enough to meet a coloured area without
    // reading the whole picture. ASSERT stops at the first coloured one instead of reporting
    // thousands.
    for (int y = 0; y < mono.height; y += 7)
        for (int x = 0; x < mono.width; x += 7) {
            const auto p = mono.at(x, y);
            ASSERT_TRUE(p == 0 || p == white) << x << "," << y;
        }
}

}  // namespace
}  // namespace e2e
