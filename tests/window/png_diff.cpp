// Compares two PNG files pixel by pixel: exit 0 when they are the same
// picture, 1 with the first differing pixel named, 2 when one is unreadable.
// With --scaled the second may be the first enlarged by a whole factor,
// each pixel a square block (a window's picture against a screenshot).
// With --stretched it may be the first stretched to any size by nearest
// neighbour; renderers round the sampling point differently, so a pixel
// may come from a neighbour of the nearest source pixel. --except leaves a
// rectangle of the first picture out, such as a clock that runs on.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgb;
};

bool load(const char* path, Picture& pic) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "%s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    pic.width = image.width;
    pic.height = image.height;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

const png_byte* pixel(const Picture& pic, png_uint_32 x, png_uint_32 y) {
    return &pic.rgb[(static_cast<std::size_t>(y) * pic.width + x) * 3];
}

int report(png_uint_32 x, png_uint_32 y, const png_byte* p, const png_byte* q) {
    std::printf("first difference at (%u, %u): %02X%02X%02X against %02X%02X%02X\n", x, y, p[0], p[1], p[2],
                q[0], q[1], q[2]);
    return 1;
}

bool stretched_match(const Picture& a, const Picture& b, png_uint_32 x, png_uint_32 y) {
    const double sx = (x + 0.5) * a.width / b.width;
    const double sy = (y + 0.5) * a.height / b.height;
    const png_byte* q = pixel(b, x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const long ax = static_cast<long>(sx) + dx;
            const long ay = static_cast<long>(sy) + dy;
            if (ax < 0 || ay < 0 || ax >= static_cast<long>(a.width) || ay >= static_cast<long>(a.height))
                continue;
            if (std::memcmp(pixel(a, static_cast<png_uint_32>(ax), static_cast<png_uint_32>(ay)), q, 3) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool scaled = false, stretched = false;
    // A rectangle of the first picture left out of the comparison: the clock.
    long ex1 = -1, ey1 = -1, ex2 = -2, ey2 = -2;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scaled") == 0) {
            scaled = true;
        } else if (std::strcmp(argv[i], "--stretched") == 0) {
            stretched = true;
        } else if (std::strncmp(argv[i], "--except=", 9) == 0) {
            if (std::sscanf(argv[i] + 9, "%ld,%ld,%ld,%ld", &ex1, &ey1, &ex2, &ey2) != 4) {
                std::fprintf(stderr, "png_diff: --except takes X1,Y1,X2,Y2\n");
                return 2;
            }
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2 || (scaled && stretched)) {
        std::fprintf(stderr,
                     "usage: png_diff [--scaled|--stretched] [--except=X1,Y1,X2,Y2] EXPECTED ACTUAL\n");
        return 2;
    }
    auto excepted = [&](long x, long y) { return x >= ex1 && x <= ex2 && y >= ey1 && y <= ey2; };
    Picture a, b;
    if (!load(files[0], a) || !load(files[1], b)) return 2;
    if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) {
        std::printf("empty picture\n");
        return 1;
    }
    if (stretched) {
        for (png_uint_32 y = 0; y < b.height; ++y) {
            for (png_uint_32 x = 0; x < b.width; ++x) {
                const auto ax = static_cast<png_uint_32>((x + 0.5) * a.width / b.width);
                const auto ay = static_cast<png_uint_32>((y + 0.5) * a.height / b.height);
                if (!excepted(ax, ay) && !stretched_match(a, b, x, y))
                    return report(x, y, pixel(a, ax, ay), pixel(b, x, y));
            }
        }
        return 0;
    }
    png_uint_32 factor = 1;
    if (scaled && b.width % a.width == 0) factor = b.width / a.width;
    if (a.width * factor != b.width || a.height * factor != b.height) {
        std::printf("size differs: %ux%u against %ux%u\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    for (png_uint_32 y = 0; y < b.height; ++y) {
        for (png_uint_32 x = 0; x < b.width; ++x) {
            if (excepted(x / factor, y / factor)) continue;
            const png_byte* p = pixel(a, x / factor, y / factor);
            const png_byte* q = pixel(b, x, y);
            if (std::memcmp(p, q, 3) != 0) return report(x, y, p, q);
        }
    }
    return 0;
}
