/*
 * Tests the text form of a picture, in which a legend gives each character a colour and the rows
 * are drawn with those characters. parse_source turns the text into a picture with optional strip
 * and file sizes, and build encodes the result into the file's bytes. Both steps can refuse a
 * source, so the refusal tests run them together and look for a piece of the message, often with
 * its line number.
 */
#include "tools/support/fig_source.h"

#include <gtest/gtest.h>

#include <string>

#include "test_names.h"
#include "tools/support/tool_error.h"

namespace {

using tools::ToolError;

// The # has two roles here: it opens a comment outside the picture, but it is a legend character
// in the colour line and in the rows. Words after a colour number are ignored.
constexpr const char* small_source =
    "# a comment\n"
    "colour . 1 blue, the face\n"
    "colour W 15 white\n"
    "colour # 4\n"
    "\n"
    "picture\n"
    "W..#\n"
    "#..W\n"
    "end\n"
    "# trailing comment\n";

TEST(FigSource, MapsEachCharacterThroughTheLegend) {
    const auto source = tools::fig::parse_source(small_source);
    ASSERT_EQ(source.picture.rows.size(), 2u);
    EXPECT_EQ(source.picture.rows[0], (std::vector<std::uint8_t>{15, 1, 1, 4}));
    EXPECT_EQ(source.picture.rows[1], (std::vector<std::uint8_t>{4, 1, 1, 15}));
    EXPECT_EQ(source.first_picture_line, 7);
    EXPECT_FALSE(source.strip_size);
    EXPECT_FALSE(source.file_size);
}

TEST(FigSource, TakesWindowsLineEnds) {
    std::string text = small_source;
    // After the insertion the line feed sits at at + 1. Stepping by 2 passes it; a smaller step
    // would find the same one again without end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '\r');
    EXPECT_EQ(tools::fig::parse_source(text).picture.rows,
              tools::fig::parse_source(small_source).picture.rows);
}

// Rows of four pixels take 6 + 4 = 10 bytes. Offset 38 is the low byte of the strip size in the
// header.
TEST(FigSource, WithoutAStripSizeUsesTheGetImageSizeOfARow) {
    const auto file = tools::fig::build(tools::fig::parse_source(small_source));
    EXPECT_EQ(file.size(), 42u + 2 * 10);
    EXPECT_EQ(file[38], 10);
}

// The size line states what the file must come to, here 42 + 2 * 50 = 142. It may stand before the
// legend.
TEST(FigSource, StripAndSizeLinesGiveTheExactFile) {
    const auto file = tools::fig::build(
        tools::fig::parse_source("size 142\nstrip 50\ncolour . 1\npicture\n...\n...\nend\n"));
    EXPECT_EQ(file.size(), 142u);
    EXPECT_EQ(file[38], 50);
}

struct BadSource {
    const char* what;
    const char* text;
    const char* message;
};

class FigSourceRefuses : public testing::TestWithParam<BadSource> {};

TEST_P(FigSourceRefuses, WithTheLineAndTheReason) {
    try {
        // Either call may throw, so both stand inside the try. Several sources in the table break
        // off before any picture, which works because the bad line is reported before the missing
        // picture would be.
        tools::fig::build(tools::fig::parse_source(GetParam().text));
        FAIL() << "accepted " << GetParam().what;
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// The size messages come from the 42-byte header and the strip size. With 62 bytes there is room
// for (62 - 42) / 10 = 2 rows, and three would make 72. With 65 the remaining 23 bytes are no
// multiple of 10. The lowest strip size, 8, is just enough for one plane byte each after the 4
// size bytes, while nine pixels need 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, FigSourceRefuses,
    testing::Values(
        BadSource{"a character outside the legend", "colour . 1\npicture\n...\n.x.\nend\n",
                  "line 4: column 2: 'x' is not in the legend"},
        BadSource{"a blank at the end of a row", "colour . 1\npicture\n... \nend\n",
                  "line 3: column 4: the byte 32"},
        BadSource{"a ragged row", "colour . 1\npicture\n...\n..\nend\n",
                  "line 4: the row is 2 pixels wide; the picture's first row is 3"},
        BadSource{"an empty row", "colour . 1\npicture\n...\n\n...\nend\n", "line 4: empty row"},
        BadSource{"no end line", "colour . 1\npicture\n...\n", "no closing 'end'"},
        BadSource{"no picture", "colour . 1\n", "no 'picture' line"},
        BadSource{"a picture without rows", "colour . 1\npicture\nend\n", "no rows"},
        BadSource{"a character given twice", "colour . 1\ncolour . 2\n",
                  "line 2: '.' is in the legend twice"},
        BadSource{"colour 16", "colour . 16\n", "line 1: colour 16 is not one of 0 to 15"},
        BadSource{"a word for a colour number", "colour . blue\n", "line 1: a colour must be a whole number"},
        BadSource{"two characters for one colour", "colour .. 1\n", "one visible ASCII character"},
        BadSource{"an unknown line", "colour . 1\nwidth 3\n", "line 2: unknown line 'width'"},
        BadSource{"rows after the end", "colour . 1\npicture\n.\nend\n.\n", "line 5: only comments"},
        BadSource{"a strip size too small", "strip 7\n", "line 1: the strip size must lie in 8 to 326"},
        BadSource{"a strip size past the program's buffer", "strip 327\n", "must lie in 8 to 326"},
        BadSource{"a size below the header", "size 41\n", "at least 42 bytes"},
        BadSource{"rows too wide for the strip", "strip 8\ncolour . 1\npicture\n.........\nend\n",
                  "rows of 9 pixels need strips of at least 12 bytes"},
        BadSource{"one row too many for the size", "size 62\ncolour . 1\npicture\n.\n.\n.\nend\n",
                  "the file would be 72 bytes (3 rows of 10 bytes), not 62; that size takes 2 rows"},
        BadSource{"a size no strip count makes", "size 65\ncolour . 1\npicture\n.\nend\n",
                  "no whole number of 10-byte strips"}),
    tools_test::ByWhat());

}  // namespace
