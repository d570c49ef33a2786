// The converter as a user meets it: start-up, menu, help, leaving, choosing
// the card file, converting, --convert, and a disk that fills up.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Runs both editions of the converter, through its menu with scripted keys and through --convert
// without a screen, and checks exit codes, files and single pixels of screenshots. The fixture
// builds card files byte by byte from the edition's field capacities, a test writes them under the
// default or a chosen name, and the text file made from them is examined after the run. The
// colours are the values the screenshots hold, so a pixel compared with one of them tells whether
// a panel or a highlight is there.
constexpr std::uint32_t blue = 0x0000AA, white = 0xFFFFFF, light_grey = 0xAAAAAA, dark_grey = 0x555555,
                        magenta = 0xAA00AA, black = 0x000000;

// The parameter of the tests. record_size and fields must agree with the capacity tables in
// cards(), which lays out its buffer from all three.
struct Edition {
    int number;
    const char* record_file;
    const char* text_file;
    std::size_t record_size;
    std::size_t fields;
};
const Edition editions[] = {
    {1, "GENERAL1.DTA", "GENERAL1", 1284, 14},
    {2, "GENERAL2.DTA", "GENERAL2", 676, 12},
};
// Lets GoogleTest name the edition in a failure instead of printing the struct's bytes.
void PrintTo(const Edition& e, std::ostream* os) { *os << "edition " << e.number; }

class Converter : public Scenario, public ::testing::WithParamInterface<Edition> {
protected:
    // n cards with a call sign in key1, every other field filled `fill` long,
    // and the letter set's 207 before 224 in the last field.
    std::vector<std::uint8_t> cards(int n, std::size_t fill = 3) const {
        const auto& e = GetParam();
        // The capacities plus one length byte each add up to the record size: for edition 2, 51 +
        // 3 * 36 + 5 * 101 + 3 * 4 = 676, and for edition 1, 2 * 36 + 12 * 101 = 1284. A table
        // that does not add up would shift the fields or write past the buffer.
        static constexpr int caps2[] = {35, 50, 35, 35, 100, 100, 3, 3, 3, 100, 100, 100};
        static constexpr int caps1[] = {35, 35, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
        std::vector<std::uint8_t> out(n * e.record_size, 0);
        for (int k = 0; k < n; ++k) {
            std::size_t at = k * e.record_size;
            for (std::size_t f = 0; f < e.fields; ++f) {
                const int cap = e.number == 1 ? caps1[f] : caps2[f];
                // The first field carries the card's number, so the third card is "DL2ABC"
                // whatever `fill` is. The others repeat one letter, "b" for the second field, cut
                // to the capacity: a fill of 100 gives 35 letters in a field of 35.
                std::string text =
                    f == 0 ? "DL" + std::to_string(k) + "ABC"
                           : std::string(std::min<std::size_t>(fill, cap), static_cast<char>('a' + f));
                if (f + 1 == e.fields) text = "x\xCF\xE0y";
                out[at] = static_cast<std::uint8_t>(text.size());
                std::memcpy(out.data() + at + 1, text.data(), text.size());
                // The step is the capacity and not the text's length; the unused bytes behind a
                // short text stay zero.
                at += cap + 1;
            }
        }
        return out;
    }
    static std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }
};

TEST_P(Converter, FirstStartCreatesBothDefaultsEmptyAndLaterStartsLeaveThem) {
    const auto& e = GetParam();
    Result r = run_converter(e.number, "conv_leave");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(exists(e.record_file));
    ASSERT_TRUE(exists(e.text_file));
    // Empty content alone would not show that the files were made, which is why their existence is
    // asserted first.
    EXPECT_TRUE(bytes(e.record_file).empty());
    EXPECT_TRUE(bytes(e.text_file).empty());
    const auto card_bytes = cards(2);
    write(e.record_file, card_bytes);
    write(e.text_file, as_bytes("kept"));
    // The second start meets files with content and must leave both as they are, so the files are
    // created only where they are missing.
    r = run_converter(e.number, "conv_leave");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes(e.record_file), card_bytes);
    EXPECT_EQ(bytes(e.text_file), as_bytes("kept"));
}

TEST_P(Converter, TheHighlightWrapsAndEveryItemShowsItsHint) {
    const auto& e = GetParam();
    const Result r = run_converter(e.number, "conv_menu_wrap");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto item1 = screenshot("item1.png"), item3 = screenshot("item3.png"),
               again = screenshot("item1_again.png"), item2 = screenshot("item2.png");
    // The highlight is the item's rectangle put back inverted: blue becomes white.
    EXPECT_EQ(item1.at(1, 38), white);
    // One pixel in each item is looked at, x 1, 300 and 600 of the same row, and only the chosen
    // item's pixel may be white.
    EXPECT_EQ(item1.at(600, 38), blue);
    EXPECT_EQ(item3.at(1, 38), blue);
    EXPECT_EQ(item3.at(600, 38), white);
    EXPECT_EQ(item2.at(300, 38), white);
    EXPECT_EQ(item2.at(1, 38), blue);
    // Collects the 624 by 12 pixels of the hint line, so that two hints can be compared as
    // pictures without reading their text.
    auto hint_row = [](const tools::RgbImage& img) {
        std::vector<std::uint32_t> row;
        for (int y = 326; y < 338; ++y)
            for (int x = 8; x < 632; ++x) row.push_back(img.at(x, y));
        return row;
    };
    // Equal hints show that the highlight came back round to the first item; the three checks
    // below compare each pair of items, so no two may share a hint.
    EXPECT_EQ(hint_row(item1), hint_row(again));
    EXPECT_NE(hint_row(item1), hint_row(item3));
    EXPECT_NE(hint_row(item2), hint_row(item3));
    EXPECT_NE(hint_row(item1), hint_row(item2));
}

TEST_P(Converter, HelpPageStaysUntilEnter) {
    const auto& e = GetParam();
    const Result r = run_converter(e.number, "conv_help");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto help = screenshot("help.png"), still = screenshot("help_still.png"),
               menu = screenshot("menu.png");
    EXPECT_EQ(help.pixels, still.pixels) << "Esc, a letter, Space and F1 leave the help on the screen";
    // Without this, two equal pictures of the menu would pass the check above just as well.
    EXPECT_NE(help.at(150, 140), magenta) << "the help page covers the title panel";
    EXPECT_EQ(menu.at(146, 131), magenta) << "the title panel is back";
}

TEST_P(Converter, LeaveQuestionEnterGoesBackAndOnlyALoneEscLeaves) {
    const auto& e = GetParam();
    write(e.record_file, cards(1));
    write(e.text_file, as_bytes("kept"));
    const Result r = run_converter(e.number, "conv_leave_question");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("question.png").at(169, 113), light_grey) << "the question's panel";
    EXPECT_EQ(screenshot("menu.png").at(169, 113), blue);
    // This picture must show the menu again: an Esc that has another key waiting behind it does
    // not count as the answer to leave.
    EXPECT_EQ(screenshot("menu_again.png").at(169, 113), blue) << "Esc with Enter behind it was ignored";
    EXPECT_EQ(bytes(e.text_file), as_bytes("kept")) << "Enter converts nothing";
}

TEST_P(Converter, ChoosingAbcTakesABCDTAAndEmptiesTheTextFileAbc) {
    const auto& e = GetParam();
    const auto card_bytes = cards(1);
    // The card file's name is in capitals with its extension and the text file's in small letters
    // without one, so on a case-sensitive file system they are checked as two separate names.
    write("ABC.DTA", card_bytes);
    write("abc", as_bytes("old text"));
    const Result r = run_converter(e.number, "conv_choose_abc");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(bytes("abc").empty());
    EXPECT_EQ(bytes("ABC.DTA"), card_bytes);
    const auto source = screenshot("source.png");
    EXPECT_EQ(source.at(300, 200), light_grey) << "the grey list area";
    // The list shows ABC.DTA first, with its extension, at 20,177.
    int ink = 0;
    // Seven cells of eight pixels hold the name "ABC.DTA". The second count takes cells 5 and 6, x
    // 60 to 75, where "TA" stands, so a list that drops the extension fails there.
    for (int y = 177; y < 190; ++y)
        for (int x = 20; x < 20 + 7 * 8; ++x) ink += source.at(x, y) == blue;
    EXPECT_GT(ink, 20);
    int ink_of_extension = 0;
    for (int y = 177; y < 190; ++y)
        for (int x = 20 + 5 * 8; x < 20 + 7 * 8; ++x) ink_of_extension += source.at(x, y) == blue;
    EXPECT_GT(ink_of_extension, 10) << "the extension's last letters";
}

TEST_P(Converter, ItemOneWritesTheChosenFileAsText) {
    const auto& e = GetParam();
    write("ABC.DTA", cards(3));
    const Result r = run_converter(e.number, "conv_choose_and_convert");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The new variable hides the fixture's reader of the same name from its own declaration on,
    // hence the explicit this.
    const std::string text = this->text("abc");
    EXPECT_NE(text.find("DL2ABC"), std::string::npos);
    // 3 blocks of the fields' lines and the separator.
    std::size_t line_ends = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++line_ends;
    // Edition 1 gives 3 * 15 = 45 line ends and edition 2 gives 3 * 13 = 39. The separator's
    // "\r\r\n" counts once, because only its last two bytes match.
    EXPECT_EQ(line_ends, 3 * (e.fields + 1));
    // cards() stored the two codes as CF E0, and the text has them as E0 CF.
    EXPECT_NE(text.find("x\xE0\xCFy"), std::string::npos) << "207 moved behind 224";
    EXPECT_EQ(text.substr(text.size() - 3), "\r\r\n");
    EXPECT_EQ(screenshot("done.png").at(191, 121), light_grey) << "the done notice";
    EXPECT_EQ(bytes(e.text_file), std::vector<std::uint8_t>{}) << "the default text file is not touched";
}

TEST_P(Converter, AMissingNameShowsTheNoticeAndKeepsTheOldCardFile) {
    const auto& e = GetParam();
    write(e.record_file, cards(2));
    const Result r = run_converter(e.number, "conv_not_found");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("notice.png").at(181, 121), dark_grey) << "the notice's panel";
    const auto cleared = screenshot("cleared.png");
    EXPECT_EQ(cleared.at(181, 121), blue) << "the notice is gone";
    int typed = 0;
    // The cursor stands in the first cell; the name's other letters are gone.
    for (int y = 114; y < 126; ++y)
        for (int x = 139; x < 160; ++x) typed += cleared.at(x, y) != blue;
    EXPECT_EQ(typed, 0) << "the rejected name is wiped from the field";
    EXPECT_FALSE(exists("xyz"));
    // DL1ABC is the second card of the default file, so finding it shows that the rejected name
    // did not replace the earlier choice.
    EXPECT_NE(text(e.text_file).find("DL1ABC"), std::string::npos) << "item 1 converted the old card file";
}

TEST_P(Converter, OnTheHerculesAdapterEveryScreenIs40PixelsToTheRight) {
    const auto& e = GetParam();
    const Result r =
        run_converter_keys(e.number, "wait=10 shot=menu.png Esc wait=300 Esc", {"--adapter=hercules"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto menu = screenshot("menu.png");
    // The screen of 640 columns stands in the middle of 720, which leaves (720 - 640) / 2 = 40 on
    // each side: column 0 comes to x 40 and column 639 to x 679.
    ASSERT_EQ(menu.width, 720);
    EXPECT_EQ(menu.at(40, 10), white) << "the title bar's outer frame";
    EXPECT_EQ(menu.at(679, 10), white);
    for (int x = 0; x < 40; ++x) ASSERT_EQ(menu.at(x, 10), black) << x;
    // This is the title panel's pixel that is magenta on the colour screen, moved by 40; here it
    // is expected to be white.
    EXPECT_EQ(menu.at(40 + 146, 131), white) << "the title panel";
}

TEST_P(Converter, ConvertOptionWritesTheBytesOfItemOne) {
    const auto& e = GetParam();
    const auto card_bytes = cards(5, 100);
    write(e.record_file, card_bytes);
    Result r = run_converter(e.number, "conv_convert");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto by_menu = bytes(e.text_file);
    ASSERT_FALSE(by_menu.empty());
    // The text and the picture of the first run are removed, so that what is found after --convert
    // was made by it and a missing picture really means no screen.
    std::filesystem::remove(path(e.text_file));
    std::filesystem::remove(dir_ / "shot.png");
    r = run_converter_args(e.number, {"--convert"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(bytes(e.text_file), by_menu);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shot.png")) << "no screen";

    write("CALLS.DTA", card_bytes);
    r = run_converter_args(e.number, {"--convert=calls"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // CALLS.DTA holds the same bytes as the default card file, so its text has to equal the one
    // made from the menu.
    EXPECT_EQ(bytes("calls"), by_menu);
    EXPECT_EQ(bytes("CALLS.DTA"), card_bytes);
}

TEST_P(Converter, ConvertOptionRefusesBadNamesAndReportsDosCodes) {
    const auto& e = GetParam();
    write(e.record_file, cards(1));
    // The cases are a path, a name with an extension, a dot, an empty name and one of eleven
    // letters, longer than the eight a DOS name allows. Each ends with 253 and one line.
    for (const char* bad : {"--convert=../GENERAL2", "--convert=abc.txt", "--convert=.",
                            "--convert=", "--convert=toolongname"}) {
        const Result r = run_converter_args(e.number, {bad});
        EXPECT_EQ(r.exit_code, 253) << bad;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // TEMP is a name of the right form, kept for a deletion's work files.
    Result r = run_converter_args(e.number, {"--convert=temp"});
    EXPECT_EQ(r.exit_code, 253);
    EXPECT_NE(r.err.find("TEMP is kept for the work files of a deletion"), std::string::npos) << r.err;
    r = run_converter_args(e.number, {"--convert=nothere"});
    // A name of the right form gets as far as the disk, and the exit code is then the DOS error: 2
    // for a file not found here, and 5 for access denied below, where a folder bears the card
    // file's name.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("NOTHERE.DTA"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("nothere"));
    std::filesystem::create_directory(path("FOLDER.DTA"));
    r = run_converter_args(e.number, {"--convert=folder"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    r = run_converter_args(e.number, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("--convert[=NAME]"), std::string::npos) << r.out;
}

// The failure line tells what became of the text file, and names the file
// that refused, not the work copy.
TEST_P(Converter, TheFailureLineSaysWhatBecameOfTheTextFile) {
    const auto& e = GetParam();
    write(e.record_file, cards(1));
    const std::string text(e.text_file);
    struct Case {
        const char* what;
        bool folder_in_place;
        int code;
        std::string says;
    } cases[] = {
        {"no card file, no text file", false, 2, "; no text file was made\n"},
        {"a folder under the text file's name", true, 5, text + ": cannot replace (5, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder_in_place) {
            // The folder stays after this case, so a case added behind it would start with the
            // text file's name taken.
            std::filesystem::create_directory(path(text));
        } else {
            std::filesystem::remove(path(e.record_file));
        }
        const Result r = run_converter_args(e.number, {"--convert"});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("cardconv") + std::to_string(e.number) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // This is the ending of the work copy, which the user never chose and which must not show
        // up in the message.
        EXPECT_EQ(r.err.find(".$$$"), std::string::npos) << r.err;
        if (c.folder_in_place) {
            EXPECT_NE(r.err.find(text + " is as it was"), std::string::npos) << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Puts the card file back, since the case without one has removed it and the next case
        // needs it.
        write(e.record_file, cards(1));
    }
}

TEST_P(Converter, AFullDiskEndsWithCode101AndKeepsTheOldText) {
    const auto& e = GetParam();
    if (!mount_small("384k", false))
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    // The disk has 393216 bytes. The cards take 150 * 1284 = 192600 of them in edition 1 and 300 *
    // 676 = 202800 in edition 2, so the card file fits, while the text, which adds captions and
    // line ends to the long fields, is expected to outgrow the rest.
    const auto card_bytes = cards(e.number == 1 ? 150 : 300, 100);
    write(e.record_file, card_bytes);
    write(e.text_file, as_bytes("old text"));
    Result r = run_converter_args(e.number, {"--convert"});
    EXPECT_EQ(r.exit_code, 101) << r.err;
    EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
    // The old text can survive only if the new one is written elsewhere first and takes its place
    // once it is whole; the next check wants that work copy removed after the failure.
    EXPECT_EQ(bytes(e.text_file), as_bytes("old text"));
    EXPECT_FALSE(exists(std::string(e.text_file) + ".$$$"));
    // The same failure is then met from the menu, on the disk the first run has left, and must end
    // with the same code and the same files.
    r = run_converter(e.number, "conv_convert");
    EXPECT_EQ(r.exit_code, 101) << r.err;
    EXPECT_EQ(bytes(e.text_file), as_bytes("old text"));
    EXPECT_EQ(bytes(e.record_file), card_bytes);
}

// No name function is given, so the tests end in /0 for edition 1 and /1 for edition 2, after
// their place in the table.
INSTANTIATE_TEST_SUITE_P(BothEditions, Converter, ::testing::ValuesIn(editions));

}  // namespace
}  // namespace e2e
