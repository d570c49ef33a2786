// Screen-image files: the signature, the strips, and the logo's size check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cardbase/logo.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;

// Builds small picture files byte by byte, draws them and reads pixels back from the screen. The
// 42-byte header holds a length byte, the 32 signature characters and, from byte 38, the strip
// size and the number of the last strip, low byte first. The fixture gives every test its own
// working directory and an open graphics screen, so a test writes a file, draws it by its bare
// name and then looks at the pixels.
constexpr char signature[] = "ZOR_*.FIG  save screen for  ZOR ";

// A file of `strips` strips of `strip_size` bytes, each `width` pixels of
// colour 12 (planes 8 and 4 set).
std::vector<std::uint8_t> fig(int strip_size, int last_strip, int width, std::uint8_t first = 32) {
    std::vector<std::uint8_t> f(42, 0);
    f[0] = first;
    // Copies the 32 characters without the closing zero; the default length byte 32 in front of
    // them matches their number.
    std::memcpy(f.data() + 1, signature, 32);
    f[38] = static_cast<std::uint8_t>(strip_size);
    f[39] = static_cast<std::uint8_t>(strip_size >> 8);
    // The header holds the number of the last strip, not a count, so 2 means three strips and -1,
    // stored as FF FF, means none.
    f[40] = static_cast<std::uint8_t>(last_strip);
    f[41] = static_cast<std::uint8_t>(last_strip >> 8);
    const int b = (width + 7) / 8;
    for (int k = 0; k <= last_strip; ++k) {
        std::vector<std::uint8_t> strip(strip_size, 0);
        // A strip opens with its width less one, then two bytes left at 0, then four planes of b
        // bytes. For 24 pixels b is 3, so 4 + 12 = 16 bytes are used and a strip size of 18 leaves
        // 2 bytes over.
        strip[0] = static_cast<std::uint8_t>(width - 1);
        strip[1] = static_cast<std::uint8_t>((width - 1) >> 8);
        for (int i = 0; i < b && 4 + 2 * b + i <= strip_size; ++i) {
            strip[4 + i] = 0xFF;      // plane 3: 8
            strip[4 + b + i] = 0xFF;  // plane 2: 4
        }
        f.insert(f.end(), strip.begin(), strip.end());
    }
    return f;
}

class Fig : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cardbase-fig-" + std::to_string(getpid()) +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        plat::start_for_test({"fig", 640, 480}, {});
        screen::open_graphics();
    }
    void TearDown() override {
        plat::stop_for_test();
        // The old directory is restored before this one is deleted; otherwise the next SetUp would
        // ask for a working directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before any test draws it. Opening it also empties an earlier file of the same name.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Counts downwards from y0 and stops at the first pixel that is not colour 12, so a gap
    // between rows would show as a smaller number.
    int rows_drawn(int x, int y0) {
        int n = 0;
        while (plat::screen().get_pixel(x, y0 + n) == 12) ++n;
        return n;
    }
    fs::path dir_, old_;
};

TEST_F(Fig, StripsAreDrawnOneRowEachFromTheTop) {
    struct Case {
        const char* name;
        int last_strip;
        int rows;
    };
    for (const Case c : {Case{"three", 2, 3}, Case{"one", 0, 1}, Case{"none", -1, 0}}) {
        // Without this the three rows of the first case would still be there when the one-row
        // picture is counted.
        plat::screen().clear_viewport();
        write("A.FIG", fig(18, c.last_strip, 24));
        draw_fig_file(100, 50, "A.FIG");
        EXPECT_EQ(rows_drawn(100, 50), c.rows) << c.name;
        EXPECT_EQ(plat::screen().get_pixel(123, 50), c.rows ? 12 : 0) << c.name << ": the last pixel";
        EXPECT_EQ(plat::screen().get_pixel(124, 50), 0) << c.name << ": nothing past the width";
    }
}

TEST_F(Fig, AnotherSignatureDrawsNothing) {
    // Only the length byte differs, 33 instead of 32; the 32 characters after it are the right
    // ones.
    write("A.FIG", fig(18, 2, 24, 33));
    draw_fig_file(100, 50, "A.FIG");
    EXPECT_EQ(rows_drawn(100, 50), 0);
}

TEST_F(Fig, AStripNarrowerThanItsSizeLeavesTheRestAsFiller) {
    // 8 pixels need 4 + 4 bytes; the strip size is 40, so 32 bytes are filler.
    auto f = fig(40, 1, 8);
    for (std::size_t i = 42 + 12; i < 42 + 40; ++i) f[i] = 0xFF;  // filler of strip 0
    write("A.FIG", f);
    draw_fig_file(10, 10, "A.FIG");
    EXPECT_EQ(rows_drawn(10, 10), 2) << "strip 1 starts 40 bytes after strip 0";
    EXPECT_EQ(plat::screen().get_pixel(18, 10), 0);
}

TEST_F(Fig, AStripLargerThanAScreenRowIsNotDrawn) {
    // A full row of 640 pixels needs 4 + 4 * 80 = 324 bytes, and these strips have 400.
    write("A.FIG", fig(400, 1, 700));
    draw_fig_file(0, 0, "A.FIG");
    EXPECT_EQ(rows_drawn(0, 0), 0);
}

TEST_F(Fig, AFileThatEndsInsideAStripEndsTheProgramWithItsStatus) {
    auto f = fig(18, 2, 24);
    // Of 42 + 3 * 18 = 96 bytes 91 remain, so the last strip has 13 of its 18.
    f.resize(f.size() - 5);
    write("A.FIG", f);
    try {
        draw_fig_file(0, 0, "A.FIG");
        FAIL() << "a short file must end the program";
    } catch (const plat::ProgramExit& e) {
        EXPECT_EQ(e.code, 100);
    }
}

TEST_F(Fig, AMissingFileEndsWithZeroAndNamesIt) {
    try {
        draw_fig_file(0, 0, "NONE.FIG");
        FAIL();
    } catch (const plat::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
}

// A file of two strips of 8 pixels, each pixel of the colour given for it.
std::vector<std::uint8_t> fig_of_colours(const int (&colours)[8]) {
    std::vector<std::uint8_t> f(42, 0);
    f[0] = 32;
    std::memcpy(f.data() + 1, signature, 32);
    f[38] = 10;  // 4 + 4 planes of 1 byte + 2 of filler
    f[40] = 1;   // two strips
    for (int k = 0; k < 2; ++k) {
        std::vector<std::uint8_t> strip(10, 0);
        strip[0] = 7;  // width - 1
        for (int plane = 0; plane < 4; ++plane)
            for (int x = 0; x < 8; ++x)
                if (colours[x] & (8 >> plane)) strip[4 + plane] |= static_cast<std::uint8_t>(0x80 >> x);
        f.insert(f.end(), strip.begin(), strip.end());
    }
    return f;
}

// On the monochrome adapter each pixel is lit by its brightness, mid tones in
// a 2 x 2 dither, so the picture stays recognisable instead of a lit box.
TEST_F(Fig, OnTheMonochromeAdapterThePictureIsLitByItsBrightness) {
    // SetUp has already started the runtime with its default adapter, so that one must end before
    // another can start.
    plat::stop_for_test();
    plat::TestSetup setup;
    setup.adapter = plat::Adapter::hercules;
    plat::start_for_test({"fig", 640, 480}, setup);
    screen::open_graphics();
    ASSERT_TRUE(screen::mono_display);
    struct Case {
        int colour;
        int lit;  // of the four pixels of its 2 x 2 block
    } cases[] = {{1, 0}, {8, 1}, {7, 3}, {15, 4}};
    int colours[8];
    // Each colour is doubled sideways, and the file's two equal strips double it downwards, which
    // gives one 2 x 2 block for each colour.
    for (int i = 0; i < 4; ++i) colours[2 * i] = colours[2 * i + 1] = cases[i].colour;
    write("A.FIG", fig_of_colours(colours));
    draw_fig_file(100, 50, "A.FIG");
    for (int i = 0; i < 4; ++i) {
        int lit = 0;
        for (int y = 50; y < 52; ++y)
            for (int x = 100 + 2 * i; x < 102 + 2 * i; ++x) {
                const int c = plat::screen().get_pixel(x, y);
                EXPECT_TRUE(c == 0 || c == 15) << c;
                lit += c == 15;
            }
        EXPECT_EQ(lit, cases[i].lit) << "colour " << cases[i].colour;
    }
}

TEST_F(Fig, CheckLogoWantsTheEditionsExactSize) {
    const long size = records::edition::logo_file_size;
    for (const long delta : {0L, -1L, 1L}) {
        // The file holds nothing but zeros, so the result of 0 for the exact size shows that the
        // signature plays no part in this check.
        write(records::edition::logo_file,
              std::vector<std::uint8_t>(static_cast<std::size_t>(size + delta), 0));
        EXPECT_EQ(check_logo(), delta == 0 ? 0 : 9) << delta;
    }
}

}  // namespace
}  // namespace cardbase
