#include "cardbase/logo.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "platform/core/dos_files.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace {

constexpr char signature[] = "ZOR_*.FIG  save screen for  ZOR ";
static_assert(sizeof signature - 1 == 32);

void read_guarded(dos::File& file, std::uint8_t* buffer, std::size_t count) {
    dos::read_block(file, buffer, count);
    dos::guard();
}

// The monochrome adapter lights every colour but black, so the picture
// would be a lit box. Each pixel is lit by its brightness instead, the mid
// tones in a 2 x 2 ordered dither: blue stays dark, white and yellow lit.
void light_by_brightness(int x, int y, int width) {
    plat::Framebuffer& fb = plat::screen();
    static constexpr int order[4] = {0, 2, 3, 1};
    for (int i = 0; i < width; ++i) {
        const std::uint32_t rgb = plat::ega_palette[fb.get_pixel(x + i, y) & 15];
        const int luma = static_cast<int>(
            (299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
        const int step = order[((y & 1) << 1) | ((x + i) & 1)];
        fb.put_pixel(x + i, y, luma * 8 > (2 * step + 1) * 255 ? 15 : 0);
    }
}

}  // namespace

void draw_fig_file(int x, int y, const std::string& name) {
    dos::File file;
    dos::assign(file, name);
    // Only read: a folder of another user's files (an old disk copied by
    // someone else) still shows its logo.
    dos::open_file_reading(file, 1);
    if (dos::io_result() != 0) {
        std::fprintf(stderr, "%s: %s\n", plat::program_name(), dos::failure_line().c_str());
        plat::leave_graphics();
        plat::write_stdout("\nfile " + name + " not found\n\n");
        plat::exit_program(0);
    }
    // Drawn from its first strip to its last: read ahead, in one call or few.
    dos::read_in_order(file);
    std::array<std::uint8_t, 42> header{};
    read_guarded(file, header.data(), 33);
    if (header[0] != 32 || std::memcmp(header.data() + 1, signature, 32) != 0) {
        dos::close_file(file);
        dos::guard();
        return;
    }
    read_guarded(file, header.data() + 33, 9);
    const int strip_size = header[38] | header[39] << 8;
    const int last_strip = static_cast<std::int16_t>(header[40] | header[41] << 8);
    // A strip wider than a screen row would not fit the buffer: such a file
    // is not ours to draw.
    if (strip_size <= max_strip_size) {
        std::array<std::uint8_t, max_strip_size> strip{};
        for (int k = 0; k <= last_strip; ++k) {
            read_guarded(file, strip.data(), strip_size);
            plat::screen().put_image(x, y + k, strip.data(), strip_size, plat::PutMode::copy);
            if (screen::mono_display) light_by_brightness(x, y + k, (strip[0] | strip[1] << 8) + 1);
        }
    }
    dos::close_file(file);
    dos::guard();
}

void draw_logo() {
    draw_fig_file(records::edition::logo_x, records::edition::logo_y, records::edition::logo_file);
}

namespace {
std::int32_t logo_size = 0;
}

int check_logo() {
    dos::File file;
    dos::assign(file, records::edition::logo_file);
    dos::open_file_reading(file, 1);
    dos::guard();
    logo_size = dos::file_size(file);
    dos::guard();
    dos::close_file(file);
    dos::guard();
    return logo_size == records::edition::logo_file_size ? 0 : 9;
}

std::int32_t logo_file_size_found() { return logo_size; }

}  // namespace cardbase
