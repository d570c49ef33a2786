// The two tools run as a person runs them: files in, files and messages out.
#include "tools/support/tool_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/support/fig_format.h"
#include "tools/support/file_io.h"
#include "tools/support/png_io.h"

namespace {

namespace fs = std::filesystem;

// Runs figmaker and printout inside the test process and judges them by exit code, messages and
// the files they leave. Each test writes its input into a folder of its own, calls a tool through
// the shared run helper, then reads the results back with the tools' own readers. Pictures are
// checked at chosen pixels, whose positions follow from margin, scale and panel offset. The
// captured texts belong to the latest run, so they must be checked before another one starts.
class ToolRun : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cardbase-tools-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before a tool opens it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    int figmaker(std::vector<std::string> args) {
        return run(tools::figmaker_command, "figmaker", std::move(args));
    }
    int printout(std::vector<std::string> args) {
        return run(tools::printout_command, "printout", std::move(args));
    }

    std::string out, err;

private:
    using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
    // Both commands have the same signature, so a function pointer is enough to share the capture.
    // The name goes in front because the commands expect the program name as their first argument.
    int run(Command command, const char* name, std::vector<std::string> args) {
        args.insert(args.begin(), name);
        std::ostringstream o, e;
        const int code = command(args, o, e);
        out = o.str();
        err = e.str();
        return code;
    }
    fs::path dir_;
};

// A picture of three columns and two rows, with one letter for each colour number. The size line
// asks for 62 bytes, which the first test compares with the finished file.
constexpr const char* source =
    "size 62\n"
    "colour . 1\ncolour k 0\ncolour Y 14\ncolour R 12\n"
    "picture\n"
    "Y.k\n"
    ".R.\n"
    "end\n";

TEST_F(ToolRun, FigmakerBuildsTheFileAndDrawsItOnTheBlueBackground) {
    write("pic.txt", source);
    ASSERT_EQ(figmaker({path("pic.txt"), path("PIC.FIG"), "--png", path("pic.png"), "--scale", "2"}), 0)
        << err;
    const auto file = tools::read_file(path("PIC.FIG"));
    EXPECT_EQ(file.size(), 62u);
    // The second row is .R. and the legend maps it to 1, 12, 1.
    EXPECT_EQ(tools::fig::decode(file).rows[1], (std::vector<std::uint8_t>{1, 12, 1}));

    const tools::RgbImage png = tools::read_png(path("pic.png"));
    // Eight pixels of margin on each side are added before scaling: (3 + 16) * 2 = 38 wide and (2
    // + 16) * 2 = 36 high.
    ASSERT_EQ(png.width, (3 + 16) * 2);
    ASSERT_EQ(png.height, (2 + 16) * 2);
    EXPECT_EQ(png.at(0, 0), 0x0000AAu);    // the margin
    // The picture starts after the scaled margin, at 8 * 2 = 16. Its pixel (1, 1) therefore starts
    // at (8 + 1) * 2 = 18, and the k in column 2 at 20.
    EXPECT_EQ(png.at(16, 16), 0xFFFF55u);  // yellow, top left of the picture
    EXPECT_EQ(png.at(17, 17), 0xFFFF55u);  // scaled two by two
    EXPECT_EQ(png.at(18, 18), 0xFF5555u);  // light red below and right of it
    // Colour 0 shows as blue: the main menu makes blue the background colour.
    EXPECT_EQ(png.at(20, 16), 0x0000AAu);
}

TEST_F(ToolRun, FigmakerDrawsAnExistingFileInsideTheLogoPanel) {
    write("pic.txt", source);
    ASSERT_EQ(figmaker({path("pic.txt"), path("PIC.FIG")}), 0) << err;
    ASSERT_EQ(figmaker({"--png", path("panel.png"), "--panel", "2", path("PIC.FIG")}), 0) << err;
    const tools::RgbImage png = tools::read_png(path("panel.png"));
    // The panel's top left corner is 8 pixels in; the logo at 212,186 of the screen.
    const auto at = [&](int x, int y) { return png.at(x - 189 + 8, y - 173 + 8); };
    EXPECT_EQ(at(212, 186), 0xFFFF55u);
    EXPECT_EQ(at(213, 187), 0xFF5555u);
    EXPECT_EQ(at(194, 240), 0x00AAAAu);  // the raised cyan block
    EXPECT_EQ(at(205, 240), 0x0000AAu);  // the blue face
}

TEST_F(ToolRun, FigmakerDrawsASquareIconWithRoundSeeThroughCorners) {
    write("pic.txt", source);
    ASSERT_EQ(figmaker({path("pic.txt"), path("PIC.FIG"), "--png", path("icon.png"), "--icon", "38"}), 0)
        << err;
    // The tile is the 3 x 2 picture with 8 pixels all round, 19 wide: two icon pixels each.
    const tools::RgbaImage png = tools::read_rgba_png(path("icon.png"));
    ASSERT_EQ(png.width, 38);
    ASSERT_EQ(png.height, 38);
    // The top byte of a pixel is its opacity: 0 is fully see-through and 255 is solid.
    EXPECT_EQ(png.at(0, 0) >> 24, 0u);  // outside the round corner
    EXPECT_EQ(png.at(37, 37) >> 24, 0u);
    EXPECT_EQ(png.at(19, 0) >> 24, 255u);  // the cyan rim, part of the first row
    // The shift binds tighter than the mask, so this reads the green byte. Cyan has green in it
    // and the blue face has none, which tells the rim from the face.
    EXPECT_GT(png.at(19, 0) >> 8 & 0xFF, 0x40u);
    EXPECT_EQ(png.at(19, 4), 0xFF0000AAu);   // the blue face
    // Icon pixel 16 is tile pixel 8. The tile is 19 high and the picture 2, so 17 rows are left
    // over: 8 go above it and 9 below.
    EXPECT_EQ(png.at(16, 16), 0xFFFFFF55u);  // the picture, centred
    EXPECT_EQ(png.at(18, 18), 0xFFFF5555u);
    EXPECT_EQ(png.at(20, 16), 0xFF0000AAu);         // colour 0 shows as blue
    const std::uint32_t edge = png.at(1, 1) >> 24;  // the corner's curve is smoothed
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
}

TEST_F(ToolRun, FigmakerRefusesABadSourceNamingFileAndLineAndWritesNothing) {
    write("bad.txt", "colour . 1\npicture\n...\n.x.\nend\n");
    EXPECT_EQ(figmaker({path("bad.txt"), path("BAD.FIG")}), 1);
    EXPECT_NE(err.find(path("bad.txt") + ": line 4: column 2: 'x' is not in the legend"), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(path("BAD.FIG")));
    // The work file must be gone as well, not just the target.
    EXPECT_FALSE(fs::exists(path("BAD.FIG.part")));
}

TEST_F(ToolRun, FigmakerRefusesAFileThatIsNotAScreenImage) {
    write("NOT.FIG", std::string(60, 'x'));
    EXPECT_EQ(figmaker({"--png", path("not.png"), path("NOT.FIG")}), 1);
    EXPECT_NE(err.find("signature"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("not.png")));
}

TEST_F(ToolRun, FigmakerCommandLineMistakesGiveTheUsage) {
    EXPECT_EQ(figmaker({}), 253);
    EXPECT_EQ(figmaker({"a.txt"}), 253);  // one file needs --png
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--scale", "0"}), 253);
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--panel", "3"}), 253);
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--png", "a.png", "--icon", "8"}), 253);
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--icon", "48"}), 253);  // an icon needs --png
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--png", "a.png", "--icon", "48", "--scale", "2"}), 253);
    EXPECT_EQ(figmaker({"a.txt", "A.FIG", "--size"}), 253);
    // The error text is that of the last run above, the --size option without a value.
    EXPECT_NE(err.find("usage: figmaker"), std::string::npos);
}

TEST_F(ToolRun, PrintoutWritesOnePngPerPage) {
    // The streams contain zero bytes, so their lengths, 15 and 10, are given; without them the
    // strings would end at the first zero. Each page has one image column of three bytes, top
    // needle in the highest bit: C0 sets needles 0 and 1, and the final 01 sets needle 23.
    const std::string stream = std::string("\x1Bl\x08\x1B\x33\x10\x1B*\x26\x01\x00\xC0\x00\x00\n", 15) +
                               "\x0C" + std::string("\x1B*\x26\x01\x00\x00\x00\x01\n\x0C", 10);
    write("LPT1.PRN", stream);
    ASSERT_EQ(printout({path("LPT1.PRN"), path("page")}), 0) << err;
    EXPECT_FALSE(fs::exists(path("page-3.png")));
    const tools::RgbImage first = tools::read_png(path("page-1.png"));
    // At 180 pixels to the inch the sheet is 8.5 by 11 inches.
    ASSERT_EQ(first.width, 1530);
    ASSERT_EQ(first.height, 1980);
    // The margin of 8 characters at 10 to the inch is 0.8 * 180 = 144 pixels. A column in this
    // mode is 1/90 inch, two pixels wide, so 144 and 145 are black and 143 is still paper.
    EXPECT_EQ(first.at(144, 0), 0x000000u);
    EXPECT_EQ(first.at(145, 1), 0x000000u);
    EXPECT_EQ(first.at(144, 2), 0xFFFFFFu);
    EXPECT_EQ(first.at(143, 0), 0xFFFFFFu);
    const tools::RgbImage second = tools::read_png(path("page-2.png"));
    EXPECT_EQ(second.at(144, 23), 0x000000u);  // the margin holds across the form feed
    EXPECT_EQ(second.at(144, 0), 0xFFFFFFu);
}

TEST_F(ToolRun, PrintoutRefusesAStreamItCannotReadAndWritesNoPage) {
    // The form feed at offset 1 completes a page before the bad command at offset 2. No page may
    // be written even so, which means the whole stream has to be read before the first PNG is
    // made.
    write("LPT1.PRN", std::string("\x0A\x0C\x1B\x2A\x27\x01\x00\x00", 8));
    EXPECT_EQ(printout({path("LPT1.PRN"), path("page")}), 1);
    EXPECT_NE(err.find("offset 2 (0x2): bit image mode 39"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("page-1.png")));
}

TEST_F(ToolRun, PrintoutOfAMissingStreamSaysSo) {
    EXPECT_EQ(printout({path("none.prn"), path("page")}), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    // Without an output name the run ends as a command line mistake, although the stream is
    // missing too.
    EXPECT_EQ(printout({path("none.prn")}), 253);
}

TEST_F(ToolRun, PrintoutOfAnEmptyStreamWritesNoPage) {
    write("LPT1.PRN", "");
    // A stream without any bytes is no error: the exit code is 0 and a message says that there is
    // nothing to print.
    EXPECT_EQ(printout({path("LPT1.PRN"), path("page")}), 0);
    EXPECT_NE(out.find("prints nothing"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(path("page-1.png")));
}

}  // namespace
