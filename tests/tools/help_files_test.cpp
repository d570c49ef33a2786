// The help page files: the builder's refusals, the check of a built file,
// and the two files the build delivers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools/test_names.h"
#include "tools/support/file_io.h"
#include "tools/support/help_format.h"
#include "tools/support/tool_commands.h"
#include "tools/support/tool_error.h"

namespace {

namespace help = tools::help;

// Checks the help page format from three sides: small sources built in memory, delivered files
// compared with their sources, and the helpmaker command run on files in a temporary folder. This
// helper gives the in-memory cases a fixed source name, which the expected messages repeat, and a
// left value of 14 unless a case sets another. Built bytes are read back with line_codes or passed
// to check, so builder and checker are tested against each other. Refusals arrive as ToolError
// from the builder, as a list of texts from check, and as an exit code with error text from the
// command.
std::vector<std::uint8_t> build(const std::string& source, int left = 14) {
    return help::build(source, "help.txt", left);
}

TEST(HelpBuild, LinesGoToTheirPagesWithLengthBytes) {
    const auto file =
        build("@comment a note for the editor\nFirst line\n\n  indented  \r\n@page\n{161}{217}x {{y}}\n");
    // Pages have a fixed size: three short lines and one short line still make two full pages. The
    // @comment line takes no place on the page.
    ASSERT_EQ(file.size(), 2u * help::page_size);
    EXPECT_EQ(help::line_codes(file, 0, 0), "First line");
    EXPECT_EQ(help::line_codes(file, 0, 1), "");
    EXPECT_EQ(help::line_codes(file, 0, 2), "  indented")
        << "blanks at the end are dropped, not at the start";
    // Index 3 is the fourth line of page 1, the first one without text, and a line's first byte is
    // its length.
    EXPECT_EQ(file[3 * help::line_size], 0) << "unused lines have length 0";
    // {161} and {217} become the single bytes A1 and D9, and a doubled brace becomes one brace.
    EXPECT_EQ(help::line_codes(file, 1, 0), "\xA1\xD9x {y}");
    EXPECT_TRUE(help::check(file, 14).empty());
}

TEST(HelpBuild, ALineMayTakeTheCellsThatFitTheFrame) {
    // The width depends on the left value: 77 cells at 14 and 76 at 19. The cases below try the
    // last width that fits and the first that does not, for both values.
    EXPECT_EQ(help::max_cells(14), 77);
    EXPECT_EQ(help::max_cells(19), 76);
    EXPECT_NO_THROW(build(std::string(77, 'x')));
    EXPECT_THROW(build(std::string(78, 'x')), tools::ToolError);
    EXPECT_NO_THROW(build(std::string(76, 'x'), 19));
    EXPECT_THROW(build(std::string(77, 'x'), 19), tools::ToolError);
    // Marks take no cell: 60 letters with a mark each are 120 codes in 60 cells.
    std::string marked;
    for (int i = 0; i < 60; ++i) marked += "{161}{217}";
    EXPECT_EQ(help::line_codes(build(marked), 0, 0).size(), 120u);
}

struct BadSource {
    const char* what;
    std::string source;
    const char* message;
};
// GoogleTest finds this overload by argument lookup and prints the short case name in place of the
// struct's raw bytes.
void PrintTo(const BadSource& b, std::ostream* os) { *os << b.what; }

class HelpSource : public testing::TestWithParam<BadSource> {};

TEST_P(HelpSource, IsRefusedNamingTheLine) {
    try {
        build(GetParam().source);
        FAIL() << "accepted";
    } catch (const tools::ToolError& e) {
        // Only a part of the message has to match, so a case can leave out the file name and line
        // where they are not its point.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line\n";
    return s;
}
// Each pair gives two codes but takes one cell. marks(68) therefore has 136 codes in 68 cells: it
// passes the limit of 135 codes while staying within the 77 cells, so the width check cannot be
// what refuses it.
std::string marks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "{161}{217}";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpSource,
    testing::Values(
        BadSource{"fifteen lines on a page", lines(15), "help.txt:15: page 1 has more than 14 lines"},
        BadSource{"a line too wide", "ok\n" + std::string(80, 'x'), "help.txt:2: the line takes 80 cells"},
        BadSource{"more than 135 codes", marks(68), "holds 136 codes, more than 135"},
        BadSource{"a backslash", "C:\\DATA", "write {92}"},
        BadSource{"a backquote", "press ` now", "backquote"}, BadSource{"a tab", "a\tb", "a tab"},
        BadSource{"a byte outside ASCII", "caf\xc3\xa9", "outside ASCII"},
        BadSource{"a code without a glyph", "{96}", "{96} is not a code of the letter set"},
        BadSource{"a code above 255", "{300}", "{300} is not a code"},
        BadSource{"a brace that starts no code", "{x}", "{ must start a code"},
        BadSource{"an open brace", "a {161", "{ must start a code"},
        BadSource{"a lone closing brace", "a } b", "lone }"},
        BadSource{"an unknown directive", "@pagebreak", "unknown line @pagebreak"},
        BadSource{"an empty page", "one\n@page\n\n@page\nthree", "help.txt:3: page 2 has no text"},
        BadSource{"no text at all", "@comment nothing\n", "page 1 has no text"}),
    tools_test::ByWhat{});

TEST(HelpCheck, NamesEveryFault) {
    auto file = build("one\n@page\ntwo");
    EXPECT_TRUE(help::check(file, 14).empty());
    const std::size_t line3 = help::page_size + 2 * help::line_size;
    file[line3] = 136;
    // Fills the 135 code bytes and stops before the next line's length byte. The length says 136,
    // yet the expected width is 135 cells: the checker counts no further than the line's own
    // bytes.
    std::fill(file.begin() + static_cast<long>(line3) + 1, file.begin() + static_cast<long>(line3) + 136,
              'x');
    // Ten bytes past the last page spoil the file size. The checker must still go through the two
    // whole pages, since their faults are expected after the size message.
    file.resize(file.size() + 10);
    const auto problems = help::check(file, 14);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("not a whole number of 1904-byte pages"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("page 2 line 3: length 136 above 135"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("page 2 line 3: 135 cells, beyond the screen's frame"), std::string::npos)
        << problems[2];
    EXPECT_EQ(help::check({}, 14), std::vector<std::string>{"the file is empty"});
    // Lines of length 0 are valid, so a zeroed page with one single-code line leaves just the
    // missing glyph to report.
    std::vector<std::uint8_t> no_glyph(help::page_size, 0);
    no_glyph[0] = 1;
    no_glyph[1] = 7;
    EXPECT_EQ(help::check(no_glyph, 14), std::vector<std::string>{"page 1 line 1: code 7 has no glyph"});
}

// The files the build puts beside the programs.
struct Delivered {
    const char* what;
    const char* source;
    const char* file;
    int left;
};

class DeliveredHelp : public testing::TestWithParam<Delivered> {};

TEST_P(DeliveredHelp, PassesTheCheckAndIsBuiltFromItsSource) {
    const Delivered& d = GetParam();
    const auto built = tools::read_file(std::string(CARDBASE_BINARY_DIR) + "/data/" + d.file);
    EXPECT_EQ(built.size() % help::page_size, 0u);
    EXPECT_GE(built.size() / help::page_size, 5u) << "real help takes a few pages";
    EXPECT_EQ(help::check(built, d.left), std::vector<std::string>{});
    const auto text = tools::read_file(std::string(CARDBASE_SOURCE_DIR) + "/data/" + d.source);
    // Building the source again must give the same bytes, so a delivered file that no longer
    // matches its text fails here even when its format is valid.
    EXPECT_EQ(help::build(std::string(text.begin(), text.end()), d.source, d.left), built);
}

// The left values differ, so the first file is held to 77 cells a line and the second to 76.
INSTANTIATE_TEST_SUITE_P(Files, DeliveredHelp,
                         testing::Values(Delivered{"f1 help", "help480.txt", "HELP480.VGA", 14},
                                         Delivered{"f3 help", "ed_help.txt", "ED_HELP.DAT", 19}),
                         tools_test::ByWhat{});

class HelpmakerRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("cardbase-helpmaker-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Calls the command inside the test process, with the program name put in front as a main
    // function would receive it. Both texts are replaced by each call, so checks on out and err
    // must come before the next run.
    int helpmaker(std::vector<std::string> args) {
        args.insert(args.begin(), "helpmaker");
        std::ostringstream o, e;
        const int code = tools::helpmaker_command(args, o, e);
        out = o.str();
        err = e.str();
        return code;
    }
    std::string out, err;
    std::filesystem::path dir_;
};

TEST_F(HelpmakerRun, BuildsChecksAndRefuses) {
    std::ofstream(path("h.txt")) << "Page one\n@page\nPage two\n";
    EXPECT_EQ(helpmaker({path("h.txt"), path("H.VGA"), "--left", "14"}), 0) << err;
    EXPECT_NE(out.find("2 pages"), std::string::npos) << out;
    EXPECT_EQ(helpmaker({"--check", path("H.VGA"), "--left", "14"}), 0) << err;

    // The 90 letters are over the 77 cells allowed at left 14, and they stand on the second line,
    // which the message has to name.
    std::ofstream(path("bad.txt")) << "fine\n" << std::string(90, 'x') << "\n";
    EXPECT_EQ(helpmaker({path("bad.txt"), path("B.VGA"), "--left", "14"}), 1);
    EXPECT_NE(err.find("bad.txt:2:"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path("B.VGA"))) << "a refused source writes nothing";

    // 1000 bytes are less than one page of 1904, so the size check has to refuse the file.
    std::ofstream(path("odd.VGA"), std::ios::binary) << std::string(1000, '\0');
    EXPECT_EQ(helpmaker({"--check", path("odd.VGA"), "--left", "14"}), 1);
    EXPECT_NE(err.find("not a whole number"), std::string::npos) << err;
    EXPECT_EQ(helpmaker({"--check", path("missing.VGA"), "--left", "14"}), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;

    // Exit code 253 stands for a mistake in the command line, while 1 above means that a file was
    // refused or could not be opened.
    EXPECT_EQ(helpmaker({path("h.txt"), path("H.VGA")}), 253) << "--left is needed";
    EXPECT_EQ(helpmaker({"--left", "x", path("h.txt"), path("H.VGA")}), 253);
    EXPECT_EQ(helpmaker({"--frobnicate"}), 253);
    EXPECT_EQ(helpmaker({"--help"}), 0);
    EXPECT_NE(out.find("usage"), std::string::npos);
}

}  // namespace
