/*
 * Turns the framebuffer's visual page into an 8-bit RGB PNG. write_screenshot looks up the sixteen
 * shown colours, expands each page byte to three bytes and builds a table of pointers to the row
 * starts. write_rows then passes that table to libpng. The rows only point into the pixel buffer,
 * so it must stay alive and unresized until write_rows returns.
 */
#include "platform/core/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace plat {
namespace {

// libpng reports errors by longjmp; a C++ object must not live across it,
// so the rows are built before and only plain data is touched in between.
bool write_rows(std::FILE* out, int width, int height, const std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The first pass returns zero and goes on; an error in a libpng call below jumps back here
    // with a non-zero value. The file stays open, as the caller closes it on both paths.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_screenshot(const Framebuffer& screen, const std::string& file, std::string& error) {
    const int width = screen.width();
    const int height = screen.height();
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = screen.shown_rgb(i);

    const std::span<const std::uint8_t> page = screen.page(screen.visual_page());
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        // The mask keeps the index inside the sixteen colours. A colour of 0xAA5500 is stored as
        // the bytes AA, 55, 00.
        std::uint32_t rgb = colours[page[i] & 15];
        pixels[i * 3] = static_cast<png_byte>(rgb >> 16);
        pixels[i * 3 + 1] = static_cast<png_byte>(rgb >> 8);
        pixels[i * 3 + 2] = static_cast<png_byte>(rgb);
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 3;

    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = write_rows(out, width, height, rows);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) error = "the PNG could not be written";
    return ok;
}

}  // namespace plat
