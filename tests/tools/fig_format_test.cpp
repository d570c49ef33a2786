/*
 * Tests the encoder and decoder of a picture file made of a 42-byte header and one strip of fixed
 * size for each pixel row. The writer tests compare bytes at known offsets, so they fix the layout
 * itself. The reader tests start from the encoder's output, either to get the same rows back or to
 * damage the bytes first. Pictures and files that break a rule must end in a ToolError, and the
 * tables give a piece of the message each one has to contain.
 */
#include "tools/support/fig_format.h"

#include <gtest/gtest.h>

#include <string>

#include "test_names.h"
#include "tools/support/tool_error.h"

namespace {

using tools::ToolError;
using tools::fig::Picture;
using Bytes = std::vector<std::uint8_t>;

// Reads a word stored low byte first. There is no bounds check, so the tests assert the file size
// beforehand.
unsigned u16(const Bytes& b, std::size_t at) { return b[at] | (unsigned{b[at + 1]} << 8); }

// Byte 0 is the length of the 32-character signature in bytes 1 to 32. Five zero bytes follow,
// then two words at 38 and 40. Three rows are numbered from 0, hence the 2.
TEST(FigWriter, HeaderHoldsSignatureZerosStripSizeAndLastStripNumber) {
    const Picture picture{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    const Bytes file = tools::fig::encode(picture, 20);
    ASSERT_EQ(file.size(), 42u + 3 * 20);
    EXPECT_EQ(file[0], 32);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 33), "ZOR_*.FIG  save screen for  ZOR ");
    for (std::size_t i = 33; i < 38; ++i) EXPECT_EQ(file[i], 0) << "unused byte " << i;
    EXPECT_EQ(u16(file, 38), 20u);
    EXPECT_EQ(u16(file, 40), 2u);  // last strip number, not the count
}

TEST(FigWriter, StripHoldsWidthHeightAndFourPlanesMostSignificantBitLeftmost) {
    // Ten pixels: two plane bytes each, the second holding pixels 8 and 9 in its top bits.
    const Picture picture{{{15, 0, 8, 4, 2, 1, 9, 3, 12, 7}}};
    // For ten pixels the size is 4 bytes of width and height, 4 planes of 2 bytes and 2 filler
    // bytes, 14 in all.
    const Bytes file = tools::fig::encode(picture, tools::fig::default_strip_size(10));
    const Bytes strip(file.begin() + 42, file.end());
    const Bytes expected{9,    0,    0, 0,  // width - 1, height - 1
                         0xA2, 0x80,        // plane 8: pixels 0, 2, 6, 8
                         0x90, 0xC0,        // plane 4: pixels 0, 3, 8, 9
                         0x89, 0x40,        // plane 2: pixels 0, 4, 7, 9
                         0x87, 0x40,        // plane 1: pixels 0, 5, 6, 7, 9
                         0,    0};          // the get-image filler
    EXPECT_EQ(strip, expected);
}

// With strips of 16 bytes the rows start at 42 and 58. The single pixel needs 4 size bytes and 4
// plane bytes, up to offset 49, and the remaining 8 must be zero. The nine-pixel row has two bytes
// a plane, so its first plane reads 0xFF, 0x80.
TEST(FigWriter, NarrowRowIsPaddedSoTheNextStripStartsStripSizeBytesLater) {
    const Picture picture{{{15}, {15, 15, 15, 15, 15, 15, 15, 15, 15}}};
    const Bytes file = tools::fig::encode(picture, 16);
    ASSERT_EQ(file.size(), 42u + 32);
    EXPECT_EQ(u16(file, 42), 0u);
    EXPECT_EQ(file[46], 0x80);
    for (std::size_t i = 50; i < 58; ++i) EXPECT_EQ(file[i], 0) << "filler at " << i;
    EXPECT_EQ(u16(file, 58), 8u);
    EXPECT_EQ(file[62], 0xFF);
    EXPECT_EQ(file[63], 0x80);
}

// A row's size is 6 bytes plus 4 for every started group of 8 pixels: 224 pixels give 6 + 4 * 28 =
// 118. A file adds the header, so 117 strips make 42 + 117 * 118 = 13848.
TEST(FigWriter, SizesOfTheLogoLayouts) {
    EXPECT_EQ(tools::fig::default_strip_size(224), 118);
    EXPECT_EQ(tools::fig::default_strip_size(240), 126);
    EXPECT_EQ(tools::fig::file_size(118, 117), 13848u);
    EXPECT_EQ(tools::fig::file_size(126, 125), 15792u);
    EXPECT_EQ(tools::fig::default_strip_size(640), 326);  // the program's strip buffer
}

struct BadPicture {
    const char* what;
    Picture picture;
    int strip_size;
    // A piece of the expected message, enough to show that the right rule refused the picture.
    const char* message;
};

class FigWriterRefuses : public testing::TestWithParam<BadPicture> {};

TEST_P(FigWriterRefuses, WithAMessage) {
    try {
        tools::fig::encode(GetParam().picture, GetParam().strip_size);
        FAIL() << "accepted " << GetParam().what;
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Rows and pixels are counted from 1 in the messages. Nine pixels need 4 + 4 * 2 = 12 bytes, so 11
// is refused; the two filler bytes are not part of that minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, FigWriterRefuses,
    testing::Values(BadPicture{"no rows", Picture{}, 10, "no rows"},
                    BadPicture{"an empty row", Picture{{{1}, {}}}, 10, "row 2 is 0 pixels wide"},
                    BadPicture{"a row too wide for the strip", Picture{{std::vector<std::uint8_t>(9, 1)}}, 11,
                               "needs 12 bytes"},
                    BadPicture{"a row wider than the screen", Picture{{std::vector<std::uint8_t>(641, 1)}},
                               326, "641 pixels wide"},
                    BadPicture{"a strip size beyond the program's buffer", Picture{{{1}}}, 327,
                               "larger than 326"},
                    BadPicture{"colour 16", Picture{{{1, 16}}}, 10, "pixel 2: colour 16"}),
    tools_test::ByWhat());

// Rows of 17, 1 and 2 pixels share one strip size. The reader must take each width from the strip,
// or padding would come back as pixels.
TEST(FigReader, GivesBackWhatTheWriterWrote) {
    const Picture picture{{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}, {9}, {14, 14}}};
    const Picture back = tools::fig::decode(tools::fig::encode(picture, 30));
    EXPECT_EQ(back.rows, picture.rows);
}

// The word 0xFFFF is read as a signed -1, and one more than that is zero strips. The file is cut
// to its header because the length must agree with the count.
TEST(FigReader, LastStripNumberMinusOneHoldsNoStrips) {
    Bytes file = tools::fig::encode(Picture{{{1}}}, 10);
    file.resize(42);
    file[40] = 0xFF;
    file[41] = 0xFF;
    EXPECT_TRUE(tools::fig::decode(file).rows.empty());
}

struct BadFile {
    const char* what;
    void (*damage)(Bytes&);
    const char* message;
};

class FigReaderRefuses : public testing::TestWithParam<BadFile> {};

TEST_P(FigReaderRefuses, WithAMessage) {
    // The undamaged file has 42 + 2 * 12 = 66 bytes, with strips at 42 and 54. The offsets in the
    // table below depend on this.
    Bytes file = tools::fig::encode(Picture{{{1, 2, 3}, {4, 5, 6}}}, 12);
    GetParam().damage(file);
    try {
        tools::fig::decode(file);
        FAIL() << "accepted " << GetParam().what;
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Sizes are stored less one, so 16 at offset 42 claims 17 pixels, which need 16 bytes and not 12.
// The bytes 0x47 and 1 make 327, one above the limit, and 0xFFFE is -2, one below the lowest
// number accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FigReaderRefuses,
    testing::Values(
        BadFile{"a cut header", [](Bytes& f) { f.resize(41); }, "shorter than the 42-byte header"},
        BadFile{"length byte 33", [](Bytes& f) { f[0] = 33; }, "signature"},
        BadFile{"a changed signature", [](Bytes& f) { f[11] = 'X'; }, "signature"},
        BadFile{"one byte too many", [](Bytes& f) { f.push_back(0); },
                "67 bytes long; 2 strips of 12 bytes make 66"},
        BadFile{"one byte too few", [](Bytes& f) { f.pop_back(); }, "65 bytes long"},
        BadFile{"a strip wider than the strip size", [](Bytes& f) { f[42] = 16; },
                "strip 1 is 17 pixels wide"},
        BadFile{"a strip two rows high", [](Bytes& f) { f[54 + 2] = 1; }, "strip 2 is not one row high"},
        BadFile{"a strip size beyond the program's buffer", [](Bytes& f) { f[38] = 0x47, f[39] = 1; },
                "larger than 326"},
        BadFile{"last strip number -2", [](Bytes& f) { f[40] = 0xFE, f[41] = 0xFF; },
                "last strip number is -2"}),
    tools_test::ByWhat());

}  // namespace
