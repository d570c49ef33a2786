// What the screen copy sends, read back by the printout tool: every lit
// screen pixel is a dot 1/90 inch square at its place on the paper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/screen/ink.h"
#include "common/screen/printer.h"
#include "platform/core/runtime.h"
#include "tools/support/printer_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace tools::printer;

TEST(PrintoutOfAScreen, EachScreenPixelIsATwoByTwoDotAtThePrintersGeometry) {
    const fs::path file = fs::temp_directory_path() / ("cardbase-printout-" + std::to_string(getpid()));
    fs::remove(file);
    plat::TestSetup setup;
    setup.printer_path = file.string();
    plat::start_for_test({"printout", 640, 480}, setup);
    screen::open_graphics();
    auto& s = plat::screen();
    // A frame round the screen, a bar, and single pixels in rows 3 and 4 of a band.
    screen::set_ink(screen::colour::light_grey);
    screen::outline(0, 0, 639, 479);
    s.set_fill(14);
    s.bar(100, 200, 109, 207);
    s.put_pixel(300, 8 * 20 + 3, 15);
    s.put_pixel(301, 8 * 20 + 4, 15);
    screen::print_screen(479);
    screen::printer_send_byte(12);
    const std::vector<std::vector<int>> lit = [&] {
        std::vector<std::vector<int>> rows(480, std::vector<int>(640));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) rows[y][x] = s.get_pixel(x, y) != 0;
        return rows;
    }();
    plat::stop_for_test();

    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    fs::remove(file);
    const Printout out = print(stream);
    ASSERT_EQ(out.page_count, 1);
    // The left margin of 8 characters at 10 to the inch: 8/10 inch.
    const int left = 8 * margin_unit;
    // A band of 8 rows advances 16/180 inch: a row is 2 needles high.
    // Column 0 prints only in bands that print anyway; the frame sees to that.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int px = left + 2 * x, py = 2 * y;
            ASSERT_EQ(out.dot(0, px, py), lit[y][x] == 1) << x << "," << y;
            ASSERT_EQ(out.dot(0, px + 1, py + 1), lit[y][x] == 1) << x << "," << y;
        }
    EXPECT_TRUE(out.dot(0, left + 2 * 300, 2 * 163));
    EXPECT_TRUE(out.dot(0, left + 2 * 301, 2 * 164 + 1));
    EXPECT_FALSE(out.dot(0, left + 2 * 300, 2 * 164));
    // 640 columns of 1/90 inch: 7.1 inches from the margin.
    EXPECT_TRUE(out.dot(0, left + 2 * 639 + 1, 0));
    EXPECT_FALSE(out.dot(0, left + 2 * 640, 0));
}

}  // namespace
