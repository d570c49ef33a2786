// The card files of the folder on the file-name screens: which names, in
// what order, where and in which form.
#include <fstream>

#include "common/dos/file_list.h"
#include "common/screen/text.h"
#include "platform/core/dos_files.h"
#include "tests/screen/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

// Checks the listing in two ways: listed_names for the names and their order, and a pixel
// comparison for their places on the screen.
class FileList : public Toolkit {
protected:
    // The stream is a temporary, so the file is closed by the end of the statement and is on disk
    // before the folder is read.
    void put(const std::string& name) { std::ofstream(dir_ / name, std::ios::binary) << "x"; }
    std::vector<int> pixels() {
        std::vector<int> out;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) out.push_back(px(x, y));
        return out;
    }
    // The screen list_files draws against one drawn name by name where the
    // listing says each one goes.
    void expect_drawn_at(const std::vector<std::pair<std::string, std::pair<int, int>>>& expected,
                         bool with_extension, screen::GlyphSet glyphs) {
        screen::clear_screen();
        screen::set_ink(screen::colour::white);
        dosui::list_files(".DTA", with_extension, glyphs);
        // The copy must be taken before the second clear_screen, which wipes what list_files drew.
        const std::vector<int> drawn = pixels();
        // Both passes start from a blank screen and white ink, so any difference comes from the
        // names, their places or their glyphs.
        screen::clear_screen();
        screen::set_ink(screen::colour::white);
        for (const auto& [name, at] : expected) {
            if (glyphs == screen::GlyphSet::converter)
                screen::draw_text_converter(at.first, at.second, name);
            else
                screen::draw_text(at.first, at.second, name);
        }
        // Whole screens are compared, so a name too many fails the test as surely as one that is
        // missing or misplaced.
        EXPECT_TRUE(drawn == pixels());
    }
};

// The files are created out of order, and Q.IDX drops out by its extension. Columns are 126 pixels
// apart: 20, 146, 272.
TEST_F(FileList, ThreeFilesComeSortedInTheFirstRow) {
    begin();
    for (const char* name : {"M.DTA", "K.DTA", "P.DTA", "Q.IDX"}) put(name);
    EXPECT_EQ(dosui::listed_names(".DTA", false), (std::vector<std::string>{"K", "M", "P"}));
    expect_drawn_at({{"K", {20, 177}}, {"M", {146, 177}}, {"P", {272, 177}}}, false,
                    screen::GlyphSet::record_manager);
}

// Five names fill a row. Counting from 0, name i stands at x = 20 + 126 * (i % 5) and y = 177 + 15
// * (i / 5), so F6 with i = 5 goes to 20,192.
TEST_F(FileList, TheSixthNameStartsTheSecondRowAndTheConverterShowsExtensions) {
    begin();
    for (const char* name : {"F6.DTA", "A1.DTA", "B2.DTA", "C3.DTA", "D4.DTA", "E5.DTA"}) put(name);
    expect_drawn_at({{"A1.DTA", {20, 177}},
                     {"B2.DTA", {146, 177}},
                     {"C3.DTA", {272, 177}},
                     {"D4.DTA", {398, 177}},
                     {"E5.DTA", {524, 177}},
                     {"F6.DTA", {20, 192}}},
                    true, screen::GlyphSet::converter);
}

TEST_F(FileList, FoldersAndLowerCaseNamesAreListedInCapitalsOddNamesAreNot) {
    begin();
    put("general2.dta");
    put("Log.Dta");
    fs::create_directory(dir_ / "ARCHIVE.DTA");
    // These fail in turn by a leading dot, a stem of ten characters, letters outside ASCII, a
    // second dot and an extension of four letters.
    for (const char* odd : {".HIDDEN.DTA", "LONGERNAME.DTA", "caf\xc3\xa9.dta", "TWO.DOTS.DTA", "X.DTAX"})
        put(odd);
    EXPECT_EQ(dosui::listed_names(".DTA", false), (std::vector<std::string>{"ARCHIVE", "GENERAL2", "LOG"}));
    // The extension asked for may be in lower case as well; the names still come out in capitals.
    EXPECT_EQ(dosui::listed_names(".dta", true),
              (std::vector<std::string>{"ARCHIVE.DTA", "GENERAL2.DTA", "LOG.DTA"}));
}

TEST_F(FileList, FiftyFilesShowFortyFourInNineRows) {
    begin();
    // Numbers 100 to 149 all have three digits, so each stem has exactly eight characters and text
    // order equals number order.
    for (int i = 0; i < 50; ++i) put("CARDS" + std::to_string(100 + i) + ".DTA");
    const std::vector<std::string> names = dosui::listed_names(".DTA", false);
    // 44 is eight full rows of five and four names in the ninth, which lies at y = 177 + 8 * 15 =
    // 297. The count and the order are fixed here, not which 44 of the 50 are taken.
    ASSERT_EQ(names.size(), 44u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    screen::clear_screen();
    screen::set_ink(screen::colour::white);
    dosui::list_files(".DTA", false);
    // Rows are 15 pixels apart and twelve are looked at, so the window at 297 ends at 308 and
    // cannot pick up anything from 312 on.
    auto row_lit = [&](int y) {
        for (int x = 0; x < 640; ++x)
            for (int r = 0; r < 12; ++r)
                if (px(x, y + r) != 0) return true;
        return false;
    };
    EXPECT_TRUE(row_lit(297));   // the ninth row holds four names
    EXPECT_FALSE(row_lit(312));  // and there is no tenth
}

TEST_F(FileList, AnEmptyFolderDrawsNothing) {
    begin();
    screen::clear_screen();
    screen::set_ink(screen::colour::white);
    dosui::list_files(".DTA", false);
    for (int v : pixels()) ASSERT_EQ(v, 0);
}

// The order is that of the names with their extensions. By stems alone A would come before A-B,
// but here the '-' is compared with the '.' of A.DTA and wins.
TEST_F(FileList, NamesSortByteByByteShorterStartFirst) {
    begin();
    for (const char* name : {"AB.DTA", "A.DTA", "A-B.DTA", "A1.DTA", "B.DTA"}) put(name);
    // '-' (45) and '.' (46) come before the digits and letters.
    EXPECT_EQ(dosui::listed_names(".DTA", true),
              (std::vector<std::string>{"A-B.DTA", "A.DTA", "A1.DTA", "AB.DTA", "B.DTA"}));
}

TEST(ShownName, CutsAtTheFirstDotAfterTheFirstCharacter) {
    const struct {
        const char* name;
        const char* without;
        const char* with;
    } cases[] = {
        {"GENERAL2.DTA", "GENERAL2", "GENERAL2.DTA"},
        {"K.DTA", "K", "K.DTA"},
        {"NODOT", "NODOT", "NODOT"},
        {"ABCDEFGHIJ", "ABCDEFGH", "ABCDEFGH"},
        {".DTA", ".DTA", ".DTA"},
        {"ABCDEFGHIJ.LONG", "ABCDEFGH", "ABCDEFGH.LON"},
        {"A.B.C", "A", "A.B.C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosui::shown_name(c.name, false), c.without) << c.name;
        EXPECT_EQ(dosui::shown_name(c.name, true), c.with) << c.name;
    }
}

}  // namespace
}  // namespace toolkit_test
