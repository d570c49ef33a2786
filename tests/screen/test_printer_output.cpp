// The bit-image stream that copies the screen to a 24-needle printer.
#include "common/screen/printer.h"
#include "tests/screen/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace screen;

const std::string prologue("\x1B\x6C\x08", 3);
// The length is passed because the fifth byte is zero, where a string built from the literal alone
// would end.
const std::string epilogue("\x1B\x32\x1B\x6C\x00\x1B\x3C", 7);

// The eight bytes ahead of a band's data. The column count goes low byte first, so 640 ends it
// with 0x80 and 0x02.
std::string band_head(int n) {
    return std::string("\x1B\x33\x10\x1B\x2A\x26", 6) + static_cast<char>(n % 256) +
           static_cast<char>(n / 256);
}

// The argument is the last row, so 479 means 480 rows, or 60 bands of eight.
TEST_F(Toolkit, ABlackScreenPrintsSixtyLineFeeds) {
    begin();
    print_screen(479);
    plat::stop_for_test();
    // Keeps TearDown from stopping the runtime a second time.
    started_ = false;
    EXPECT_EQ(file("printer.out"), prologue + std::string(60, '\n') + epilogue);
}

// A pixel in column 0 does not count when a band is judged empty, so a bare line feed is expected.
TEST_F(Toolkit, ABandLitOnlyInColumnZeroIsEmpty) {
    begin();
    fb().put_pixel(0, 3, 15);
    print_screen(7);
    plat::stop_for_test();
    started_ = false;
    EXPECT_EQ(file("printer.out"), prologue + "\n" + epilogue);
}

TEST_F(Toolkit, ALitLastColumnSendsAllColumns) {
    begin();
    fb().put_pixel(639, 0, 9);
    print_screen(7);
    plat::stop_for_test();
    started_ = false;
    const std::string out = file("printer.out");
    ASSERT_EQ(out.size(), prologue.size() + 8 + 1920 + 1 + epilogue.size());
    EXPECT_EQ(out.substr(3, 8), band_head(640));
    // Three bytes a column put column 639 at offset 3 * 639 = 1917 of the band's data.
    EXPECT_EQ(out.substr(11 + 1917, 3), std::string("\xC0\x00\x00", 3));
    EXPECT_EQ(out.substr(11, 3), std::string(3, '\0'));
}

TEST_F(Toolkit, EachPixelRowBecomesTwoNeedles) {
    struct Case {
        int row;
        unsigned char top;
        unsigned char bottom;
    };
    // Two bits a row from the top: row 0 gives 0xC0, row 3 gives 0x03, and row 4 starts the second
    // byte. The third byte stays zero.
    for (const Case c :
         {Case{0, 0xC0, 0}, Case{1, 0x30, 0}, Case{3, 0x03, 0}, Case{4, 0, 0xC0}, Case{7, 0, 0x03}}) {
        begin();
        set_ink(colour::light_grey);
        // The blank first band sends one line feed, which moves the column data to offset 3 + 1 +
        // 8 = 12.
        screen::hline(0, 639, 8 + c.row);  // second band
        print_screen(15);
        plat::stop_for_test();
        started_ = false;
        const std::string out = file("printer.out");
        ASSERT_EQ(out.size(), 3 + 1 + 8 + 1920 + 1 + 7u) << c.row;
        EXPECT_EQ(out[3], '\n');
        EXPECT_EQ(out.substr(4, 8), band_head(640));
        for (int j = 0; j < 640; ++j) {
            ASSERT_EQ(static_cast<unsigned char>(out[12 + 3 * j]), c.top) << c.row << " col " << j;
            ASSERT_EQ(static_cast<unsigned char>(out[13 + 3 * j]), c.bottom);
            ASSERT_EQ(out[14 + 3 * j], '\0');
        }
        std::filesystem::remove(dir_ / "printer.out");
    }
}

TEST_F(Toolkit, RowsSevenPrintOneBandAndRowsEightTwo) {
    for (const int rows : {7, 8}) {
        begin();
        print_screen(rows);
        plat::stop_for_test();
        started_ = false;
        EXPECT_EQ(file("printer.out"), prologue + std::string(rows / 8 + 1, '\n') + epilogue) << rows;
        std::filesystem::remove(dir_ / "printer.out");
    }
}

TEST_F(Toolkit, InitialisingThePrinterPausesThreeSeconds) {
    begin();
    const auto t0 = plat::run_time_ms();
    // Bit 0x10 must be set and bit 0x08 clear.
    EXPECT_EQ(printer_port(1, 1) & 0x18, 0x10);
    EXPECT_EQ(plat::run_time_ms() - t0, 3000);
    const auto t1 = plat::run_time_ms();
    printer_port(2, 1);
    EXPECT_EQ(plat::run_time_ms(), t1);
}

}  // namespace
}  // namespace toolkit_test
