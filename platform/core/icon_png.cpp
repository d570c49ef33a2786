/*
 * Decodes PNG files held in memory into 32-bit pixel pictures through libpng's simplified
 * interface. Each input takes two calls: the first reads the header and so gives the size for the
 * buffer, the second fills it.
 */
#include "platform/core/icon_png.h"

#include <png.h>

namespace plat {

std::vector<IconImage> icons_from_png(std::span<const PngBytes> pngs) {
    std::vector<IconImage> icons;
    for (const PngBytes& png : pngs) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data, png.size)) continue;
        // 0xAARRGGBB in the machine's order, as the window takes them.
        image.format = PNG_FORMAT_BGRA;
        IconImage icon;
        icon.width = static_cast<int>(image.width);
        icon.height = static_cast<int>(image.height);
        icon.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
        static_assert(sizeof(std::uint32_t) == 4);
        const bool little_endian = [] {
            const std::uint32_t probe = 1;
            return *reinterpret_cast<const unsigned char*>(&probe) == 1;
        }();
        if (!little_endian) image.format = PNG_FORMAT_ARGB;
        // Row stride 0 means rows packed without gaps, which is just what width times height
        // pixels hold.
        if (!png_image_finish_read(&image, nullptr, icon.pixels.data(), 0, nullptr)) {
            png_image_free(&image);
            continue;
        }
        icons.push_back(std::move(icon));
    }
    return icons;
}

}  // namespace plat
