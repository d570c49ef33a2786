// A small program on the platform layer for trying the window path: it
// draws a test card, then reads keys until Esc. Each key is written to
// standard output ("key CH SCAN") and drawn as a row of 16 bit cells
// (character code, then scan code, high bit first), so a screenshot shows
// every key that arrived. Enter sounds a short tone. With the argument
// "poll" it waits for each key by polling, as a screen with a clock does.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/core/modules.h"
#include "platform/core/runtime.h"
#include "platform/headless/headless_backend.h"

namespace {

void draw_card(plat::Framebuffer& fb) {
    fb.set_background(1);
    fb.set_viewport(0, 0, fb.max_x(), fb.max_y(), true);
    fb.clear_viewport();
    // The sixteen colours along the top.
    const int w = fb.width() / 16;
    for (int c = 0; c < 16; ++c) {
        fb.set_fill(c);
        fb.bar(c * w, 0, c * w + w - 1, 39);
    }
    // A frame on the last row and column, and a diagonal.
    fb.set_colour(15);
    fb.rectangle(0, 0, fb.max_x(), fb.max_y());
    fb.set_colour(14);
    fb.line(0, fb.max_y(), fb.max_x(), 40);
    const plat::Point triangle[] = {{fb.max_x() - 120, 60}, {fb.max_x() - 20, 60}, {fb.max_x() - 70, 140}};
    fb.set_colour(15);
    fb.set_fill(12);
    fb.fill_polygon(triangle);
}

void draw_key(plat::Framebuffer& fb, int row, plat::KeyEvent key) {
    const int per_column = (fb.height() - 60) / 10;
    const int x0 = 20 + (row / per_column) * 180;
    const int y0 = 50 + (row % per_column) * 10;
    const unsigned bits = (unsigned{key.ch} << 8) | key.scan;
    for (int b = 0; b < 16; ++b) {
        fb.set_fill((bits >> (15 - b)) & 1 ? 14 : 8);
        const int x = x0 + b * 10 + (b >= 8 ? 4 : 0);
        fb.bar(x, y0, x + 7, y0 + 7);
    }
}

}  // namespace

int main(int argc, char** argv) {
    plat::use_backends(
        {plat::make_headless_backend, plat::window_from_module, plat::cups_printer_from_module});
    plat::start(argc, argv, {"window_probe", 640, 480});
    const bool poll = argc > 1 && std::strcmp(argv[1], "poll") == 0;
    plat::enter_graphics(plat::detect_adapter());
    plat::Framebuffer& fb = plat::screen();
    draw_card(fb);
    for (int row = 0;; ++row) {
        if (poll) {
            while (!plat::bios_key_waiting()) {
            }
        }
        const plat::KeyEvent key = plat::bios_read_key();
        std::printf("key %d %d\n", key.ch, key.scan);
        std::fflush(stdout);
        draw_key(fb, row, key);
        if (key.ch == 27) break;
        if (key.ch == 13) {
            plat::sound(880);
            plat::delay_ms(30);
            plat::nosound();
        }
    }
    plat::exit_program(0);
}
