// Saves what an X window shows as a PNG, to check the picture a program put
// on the screen rather than the one it meant to.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Bit position and width of a visual's colour mask.
int shift_of(unsigned long mask) {
    int s = 0;
    // The test for zero ends the loop on an empty mask, which would otherwise never show a low one
    // bit. For 0xFF0000 the result is 16.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Counts the unbroken run of ones from the lowest set bit: 0xF800 shifts down by 11 to 0x1F and
// gives 5.
int bits_of(unsigned long mask) {
    mask >>= shift_of(mask);
    int n = 0;
    while (mask & 1) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// Stretches a channel of any width to 0..255. With five bits, 31 gives 255 and 16 gives 16 * 255 /
// 31 = 131, rounded down.
png_byte channel(unsigned long pixel, unsigned long mask) {
    const int bits = bits_of(mask);
    // An empty mask would make the divisor below zero.
    if (bits == 0) return 0;
    const unsigned long v = (pixel & mask) >> shift_of(mask);
    return static_cast<png_byte>(v * 255 / ((1ul << bits) - 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x_grab WINDOW_ID OUT.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_grab: cannot open the display\n");
        return 2;
    }
    // Base 0 accepts the window number in decimal or, with 0x in front, in hexadecimal.
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "x_grab: no window %s\n", argv[1]);
        return 2;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "x_grab: cannot read the window\n");
        return 2;
    }
    const int w = attributes.width;
    const int h = attributes.height;
    std::vector<png_byte> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // XGetPixel hides the image's depth and byte order, so the masks alone decide the
            // colours.
            const unsigned long p = XGetPixel(image, x, y);
            png_byte* out = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            out[0] = channel(p, image->red_mask);
            out[1] = channel(p, image->green_mask);
            out[2] = channel(p, image->blue_mask);
        }
    }
    // The masks are read from the image, so it can go only after the loop; rgb holds its own copy.
    XDestroyImage(image);
    XCloseDisplay(display);

    png_image png;
    // libpng expects the structure zeroed and its version set before use. The row stride of 0
    // below means rows packed without padding, as rgb is filled.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, argv[2], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "x_grab: %s: %s\n", argv[2], png.message);
        return 2;
    }
    return 0;
}
