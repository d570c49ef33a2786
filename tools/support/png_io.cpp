/*
 * Converts between the tools' pictures and PNG files through libpng's simplified API. Colour
 * pictures keep a pixel in one 32-bit number, so writing splits it into single bytes in the order
 * libpng expects and reading packs them again; shifts do this, so the machine's byte order plays
 * no part. Grey samples are handed over as they are. The library calls and their error handling
 * sit in write_with and read_samples, which the picture types share.
 */
#include "tools/support/png_io.h"

#include <png.h>

#include <cstring>

#include "tools/support/tool_error.h"

namespace tools {

namespace {

// The caller must have set version, size and format in a zeroed image. The row stride of 0 tells
// libpng that the rows follow each other without padding.
void write_with(const std::string& path, png_image& image, const void* buffer) {
    // The simplified API reports through the image, so no longjmp crosses our frames.
    if (!png_image_write_to_file(&image, path.c_str(), 0, buffer, 0, nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        throw ToolError("cannot write " + path + ": " + why);
    }
}

}  // namespace

void write_png(const std::string& path, const RgbImage& image) {
    std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // The casts keep the low 8 bits: 0x123456 becomes 0x12, 0x34, 0x56.
        rgb[3 * i] = static_cast<std::uint8_t>(image.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(image.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(image.pixels[i]);
    }
    png_image png;
    // libpng needs the structure cleared, its internal pointer included, and the version set
    // before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    write_with(path, png, rgb.data());
}

void write_png(const std::string& path, const RgbaImage& image) {
    std::vector<std::uint8_t> rgba(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgba[4 * i] = static_cast<std::uint8_t>(image.pixels[i] >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(image.pixels[i] >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(image.pixels[i]);
        // Alpha is the top byte of a pixel but the last byte in the file's order: 0x80FF0000
        // becomes FF 00 00 80.
        rgba[4 * i + 3] = static_cast<std::uint8_t>(image.pixels[i] >> 24);
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    write_with(path, png, rgba.data());
}

void write_png(const std::string& path, const GreyImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    // GreyImage has no constructor that sizes its pixels, so the caller must have filled width
    // times height bytes; libpng reads that many.
    write_with(path, png, image.pixels.data());
}

namespace {

// Reads the whole file as 8-bit samples of the given format.
std::vector<std::uint8_t> read_samples(const std::string& path, png_uint_32 format, int& width, int& height) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        std::string why = png.message;
        png_image_free(&png);
        throw ToolError("cannot read " + path + ": " + why);
    }
    // Must come between the two read calls: the first one fills in the size and the file's own
    // format, and replacing the format makes the second convert to it. PNG_IMAGE_SIZE depends on
    // it as well.
    png.format = format;
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(png));
    // With no background given, a file with transparency that is read as RGB is blended onto what
    // the buffer holds, here zeros and so black.
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        throw ToolError("cannot read " + path + ": " + why);
    }
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    return samples;
}

}  // namespace

RgbImage read_png(const std::string& path) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = read_samples(path, PNG_FORMAT_RGB, width, height);
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] =
            (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    }
    return image;
}

RgbaImage read_rgba_png(const std::string& path) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgba = read_samples(path, PNG_FORMAT_RGBA, width, height);
    RgbaImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Widened to 32 bits before the shift, since an alpha of 128 or more shifted by 24 would
        // not fit a signed int.
        image.pixels[i] = (std::uint32_t{rgba[4 * i + 3]} << 24) | (std::uint32_t{rgba[4 * i]} << 16) |
                          (std::uint32_t{rgba[4 * i + 1]} << 8) | rgba[4 * i + 2];
    }
    return image;
}

}  // namespace tools
