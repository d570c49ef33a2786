/*
 * Builds printer command streams from small byte pieces, lays them out and checks which dots land
 * on which sheet. Tests pass a stream to print, which holds the whole result, and read it through
 * dot; two use print_sheets, which hands the sheets to a callback. Positions are in dots of 1/180
 * inch on sheets of 1530 by 1980, and an image column is two dots wide and 24 needles high.
 * Spacing and margin settings carry forward through a stream, so the order of the pieces decides
 * where a band lands. Tables of cases cover page counts and the streams that are refused.
 */
#include "tools/support/printer_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "test_names.h"

namespace {

namespace pr = tools::printer;
using Bytes = std::vector<std::uint8_t>;

// The left side is taken by value, so shared pieces such as lf stay unchanged when streams are
// chained.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes margin8{0x1B, 'l', 8};
const Bytes spacing16{0x1B, '3', 16};
const Bytes lf{0x0A};
const Bytes ff{0x0C};
// Puts the defaults back: ESC 2 the 1/6 inch spacing, ESC l 0 the margin. It marks no paper, as
// the page count of a settings-only stream shows.
const Bytes closing{0x1B, '2', 0x1B, 'l', 0, 0x1B, '<'};

// Expects three bytes a column, top needle in the highest bit of the first. The count goes low
// byte first: 300 columns give 44 and 1, as 1 * 256 + 44 = 300.
Bytes image(const Bytes& columns) {
    const std::size_t n = columns.size() / 3;
    return Bytes{0x1B, '*', 38, static_cast<std::uint8_t>(n % 256), static_cast<std::uint8_t>(n / 256)} +
           columns;
}

// The dots of one needle column at x on a page: needle k at row y + k.
std::string needles_at(const pr::Printout& p, int page, int x, int y) {
    std::string s;
    for (int k = 0; k < pr::needles; ++k) s += p.dot(page, x, y + k) ? '#' : '.';
    return s;
}

TEST(Printout, ColumnsBlankBandAndFormFeedLandWhereThePrinterPutsThem) {
    const Bytes stream = margin8 + spacing16 + image({0xC0, 0x00, 0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF}) +
                         lf + lf +  // a band without pixels
                         spacing16 + image({0x80, 0x00, 0x01}) + lf + closing + ff + margin8 + spacing16 +
                         image({0x0C, 0x00, 0x00}) + lf + closing + ff;
    const pr::Printout p = pr::print(stream);
    ASSERT_EQ(p.page_count, 2);

    // Margin 8 characters of 1/10 inch: 144 dots in; each column is two dots wide.
    const int x0 = 8 * 18;
    // 0xC0 sets the two highest bits of the first byte, needles 0 and 1. In the second column 0x03
    // in the middle byte fires needles 14 and 15.
    EXPECT_EQ(needles_at(p, 0, x0, 0), "##......................");
    EXPECT_EQ(needles_at(p, 0, x0 + 1, 0), "##......................");
    EXPECT_EQ(needles_at(p, 0, x0 + 2, 0), "..............##........");
    EXPECT_EQ(needles_at(p, 0, x0 + 4, 0), "########################");
    EXPECT_EQ(needles_at(p, 0, x0 + 5, 0), "########################");
    EXPECT_EQ(needles_at(p, 0, x0 - 1, 0), "........................");
    EXPECT_EQ(needles_at(p, 0, x0 + 6, 0), "........................");
    // Two line feeds of 16/180 inch: the next band is 32 dots down, back at the margin.
    EXPECT_EQ(needles_at(p, 0, x0, 32), "#......................#");
    EXPECT_EQ(needles_at(p, 0, x0 + 2, 32), "........................");
    // The form feed starts the second sheet at its top.
    EXPECT_EQ(needles_at(p, 1, x0, 0), "....##..................");
}

// The stream the screen copy sends for one band of a tiny screen: each pixel
// doubled into two needles, the lower four rows on needles 8 to 15.
Bytes band_of(const std::vector<std::string>& rows) {
    // Expects eight rows of equal length; the width is taken from the first.
    Bytes columns;
    for (std::size_t x = 0; x < rows[0].size(); ++x) {
        std::uint8_t top = 0, bottom = 0;
        for (int r = 0; r < 8; ++r) {
            if (rows[static_cast<std::size_t>(r)][x] != '#') continue;
            // Row r takes two bits of its byte, counted from the top: row 5 gives 0xC0 >> 2 = 0x30
            // in the middle byte, needles 10 and 11.
            const std::uint8_t pair = static_cast<std::uint8_t>(0xC0 >> (2 * (r % 4)));
            (r < 4 ? top : bottom) |= pair;
        }
        // Eight rows fill 16 needles, so the last byte stays empty; the 16-dot line feed then puts
        // the next band right below.
        columns.insert(columns.end(), {top, bottom, 0});
    }
    return spacing16 + image(columns) + lf;
}

TEST(Printout, EveryScreenPixelIsADotOneNinetiethInchSquare) {
    const std::vector<std::string> band{"#...", ".#..", "..#.", "...#", "#...", ".#..", "..#.", "...#"};
    const pr::Printout p = pr::print(margin8 + band_of(band) + band_of(band) + closing);
    for (int b = 0; b < 2; ++b) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 4; ++col) {
                const bool lit = band[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#';
                // All four dots are compared for dark pixels too, so a dot that spills into a dark
                // neighbour fails.
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        EXPECT_EQ(p.dot(0, 144 + 2 * col + dx, 16 * b + 2 * row + dy), lit)
                            << "band " << b << " row " << row << " column " << col;
            }
        }
    }
    // A 640-pixel row is 1280 dots, 7.1 inches of the 8.5-inch sheet.
    EXPECT_EQ(640 * pr::column_width, 1280);
    EXPECT_LE(144 + 1280, pr::page_width);
}

TEST(Printout, LineSpacingIsOneSixthInchUntilSetAndAfterEsc2) {
    const Bytes dot = image({0x80, 0, 0});
    // The feeds move 30 dots (180 / 6), then 16, then 30 again, which puts the four dots at rows
    // 0, 30, 46 and 76.
    const pr::Printout p = pr::print(dot + lf + dot + spacing16 + lf + dot + Bytes{0x1B, '2'} + lf + dot);
    EXPECT_TRUE(p.dot(0, 0, 0));
    EXPECT_TRUE(p.dot(0, 0, 30));
    EXPECT_TRUE(p.dot(0, 0, 46));
    EXPECT_TRUE(p.dot(0, 0, 76));
}

TEST(Printout, MarginSetInsideALineCountsFromTheNextLine) {
    const Bytes dot = image({0x80, 0, 0});
    // One character of margin is 18 dots. After the carriage return the last column overprints the
    // one at 18, so x 20 stays white.
    const pr::Printout p = pr::print(dot + Bytes{0x1B, 'l', 1} + dot + lf + dot + Bytes{0x0D} + dot);
    EXPECT_TRUE(p.dot(0, 0, 0));
    EXPECT_TRUE(p.dot(0, 2, 0));  // straight after the first column
    EXPECT_FALSE(p.dot(0, 18, 0));
    EXPECT_TRUE(p.dot(0, 18, 30));   // the new line starts at the new margin
    EXPECT_FALSE(p.dot(0, 20, 30));  // carriage return went back to it
}

TEST(Printout, PaperRunsOnToTheNextSheetWithoutAFormFeed) {
    Bytes stream{0x1B, '3', 180};
    for (int i = 0; i < 10; ++i) stream = stream + lf;  // 10 inches
    // The feeds come to 10 * 180 + 170 = 1970 dots of a 1980-dot sheet, so needles 0 to 9 mark
    // this sheet and 10 to 23 the next.
    stream =
        stream + Bytes{0x1B, '3', 170} + lf + image({0xFF, 0xFF, 0xFF});  // 10 dots above the perforation
    const pr::Printout p = pr::print(stream);
    EXPECT_EQ(p.page_count, 2);
    // Reading starts 14 rows above the band, so its ten needles on this sheet fill the end of the
    // string.
    EXPECT_EQ(needles_at(p, 0, 0, 1956), "..............##########");
    EXPECT_EQ(needles_at(p, 1, 0, 0), "##############..........");
}

// A printer file of many printed cards is laid out one sheet at a time, each
// sheet given out whole (a band across the perforation included) and in order.
TEST(Printout, SheetBySheetGivesEverySheetInOrderAndHoldsFewAtOnce) {
    Bytes stream;
    for (int page = 0; page < 100; ++page) stream = stream + margin8 + image({0x80, 0, 0}) + ff;
    // A band that starts 10 dots above the last perforation.
    stream = stream + Bytes{0x1B, '3', 180};
    // The 100 form feeds leave the paper at the top of sheet 100; the band reaches over to sheet
    // 101, hence 102 sheets.
    for (int i = 0; i < 10; ++i) stream = stream + lf;
    stream = stream + Bytes{0x1B, '3', 170} + lf + image({0xFF, 0xFF, 0xFF});
    std::vector<int> given;
    std::string bands;
    const pr::Printout summary = pr::print_sheets(stream, [&](int page, const pr::Sheet& sheet) {
        given.push_back(page);
        // The margin of 8 characters puts the band at x 144.
        const std::size_t x = 144;
        // Dots are stored row by row. Row 1975 lies in the band's part above the perforation,
        // which covers rows 1970 to 1979.
        if (page == 100) bands += sheet.dots[1975 * pr::page_width + x] ? '#' : '.';
        if (page == 101) bands += sheet.dots[x] ? '#' : '.';
    });
    ASSERT_EQ(summary.page_count, 102);
    ASSERT_EQ(given.size(), 102u);
    for (int k = 0; k < 102; ++k) EXPECT_EQ(given[k], k);
    EXPECT_EQ(bands, "##") << "the band's dots on both sheets";
    EXPECT_THROW(pr::print(stream), pr::StreamError) << "all at once, it holds too many sheets";
}

TEST(Printout, PaperThatRunsPastTenThousandSheetsIsRefusedBeforeAnySheetIsGivenOut) {
    Bytes stream = margin8 + image({0x80, 0, 0});
    // The dot on the first sheet and 10001 form feeds use 10001 sheets, one past the limit.
    stream.insert(stream.end(), 10001, 0x0C);
    int given = 0;
    EXPECT_THROW(pr::print_sheets(stream, [&](int, const pr::Sheet&) { ++given; }), pr::StreamError);
    EXPECT_EQ(given, 0);
}

struct PageCount {
    const char* what;
    Bytes stream;
    int pages;
};

class PrintoutPages : public testing::TestWithParam<PageCount> {};

TEST_P(PrintoutPages, CountsTheSheetsThePaperReached) {
    EXPECT_EQ(pr::print(GetParam().stream).page_count, GetParam().pages) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintoutPages,
                         testing::Values(PageCount{"nothing", {}, 0},
                                         PageCount{"settings only", margin8 + closing, 0},
                                         PageCount{"a form feed alone ejects a blank sheet", ff, 1},
                                         PageCount{"a black screen's copy and its form feed",
                                                   [] {
                                                       // 480 screen rows make 60 bands of only a line feed;
                                                       // at the default 30 dots they take 1800 of 1980,
                                                       // still one sheet.
                                                       Bytes s = margin8;
                                                       for (int i = 0; i < 60; ++i) s = s + lf;
                                                       return s + closing + ff;
                                                   }(),
                                                   1},
                                         PageCount{"a line feed without a form feed", lf, 1},
                                         PageCount{"a page and the start of the next",
                                                   image({1, 0, 0}) + ff + image({1, 0, 0}), 2},
                                         PageCount{"two form feeds", ff + ff, 2}),
                         tools_test::ByWhat());

TEST(Printout, DotsPastTheRightEdgeOfTheSheetAreCounted) {
    Bytes columns;
    for (int i = 0; i < 50; ++i) columns.insert(columns.end(), {0x80, 0, 0});
    // The margin is 80 * 18 = 1440 and the columns end at 1540, so 10 dots fall beyond the width
    // of 1530.
    const pr::Printout p = pr::print(Bytes{0x1B, 'l', 80} + image(columns));  // 8 inches in, 50 columns
    EXPECT_TRUE(p.dot(0, pr::page_width - 1, 0));
    EXPECT_EQ(p.dots_off_paper, static_cast<std::size_t>(1440 + 100 - pr::page_width));
}

TEST(Printout, PageImageIsWhitePaperWithBlackDots) {
    const pr::Printout p = pr::print(image({0x80, 0, 0}));
    const tools::GreyImage page = pr::page_image(p, 0);
    ASSERT_EQ(page.width, 1530);
    ASSERT_EQ(page.height, 1980);
    // One fired needle is two pixels wide and one high: 0 is ink, 255 is paper.
    EXPECT_EQ(page.pixels[0], 0);
    EXPECT_EQ(page.pixels[1], 0);
    EXPECT_EQ(page.pixels[2], 255);
    EXPECT_EQ(page.pixels[static_cast<std::size_t>(page.width)], 255);  // needle 1 was not fired
}

// The offset is where the refused command or byte begins, not where the stream breaks off: a cut
// ESC 3 after two line feeds gives 2.
struct BadStream {
    const char* what;
    Bytes stream;
    std::size_t offset;
    const char* message;
};

class PrintoutRefuses : public testing::TestWithParam<BadStream> {};

TEST_P(PrintoutRefuses, NamingTheOffset) {
    try {
        pr::print(GetParam().stream);
        FAIL() << "read " << GetParam().what;
    } catch (const pr::StreamError& e) {
        EXPECT_EQ(e.offset, GetParam().offset);
        const std::string text = e.what();
        // The space after the number keeps offset 1 from matching offset 10.
        EXPECT_NE(text.find("offset " + std::to_string(GetParam().offset) + " "), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintoutRefuses,
    testing::Values(
        BadStream{"an unknown command", margin8 + Bytes{0x1B, '@'}, 3, "unknown command ESC 0x40 ('@')"},
        BadStream{"another bit image mode", margin8 + Bytes{0x1B, '*', 39, 1, 0, 0, 0, 0}, 3,
                  "bit image mode 39"},
        BadStream{"an eight-needle image", Bytes{0x1B, '*', 0, 1, 0, 0xFF}, 0, "only mode 38"},
        BadStream{"a lone ESC at the end", lf + Bytes{0x1B}, 1, "ends inside an ESC command"},
        BadStream{"a margin without its number", Bytes{0x1B, 'l'}, 0, "ends inside ESC l"},
        BadStream{"a line spacing without its number", lf + lf + Bytes{0x1B, '3'}, 2, "ends inside ESC 3"},
        BadStream{"an image command cut in its count", Bytes{0x1B, '*', 38, 1}, 0, "ends inside ESC *"},
        BadStream{"an image one byte short", lf + Bytes{0x1B, '*', 38, 2, 0, 1, 2, 3, 4, 5}, 1,
                  "bit image of 2 columns: 5 of its 6 bytes"},
        BadStream{"text", lf + Bytes{'A'}, 1, "byte 0x41 ('A') is neither a command nor image data"},
        BadStream{"a stray control code", Bytes{0x09}, 0, "byte 0x09"}),
    tools_test::ByWhat());

}  // namespace
