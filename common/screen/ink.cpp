/*
 * Draws the boxes, keys and panels of the screens on the one shared framebuffer, in a colour form
 * and a monochrome one. open_graphics must run first, since it picks the adapter and sets the flag
 * that set_ink, key_cap, button and panel test at each call. The ink and the fill colour are state
 * shared by all callers: key_box puts the ink back, but several other routines leave one or both
 * changed.
 */
#include "common/screen/ink.h"

#include <array>

#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace screen {

bool mono_display = false;

namespace {

plat::Framebuffer& fb() { return plat::screen(); }

// Outline, outline inset by 4 and the four corner lines: the bevel of a key
// on the monochrome display.
void bevel_frame(int x1, int y1, int x2, int y2) {
    auto& s = fb();
    s.rectangle(x1, y1, x2, y2);
    s.rectangle(x1 + 4, y1 + 4, x2 - 4, y2 - 4);
    s.line(x1, y1, x1 + 4, y1 + 4);
    s.line(x2 - 4, y1 + 4, x2, y1);
    s.line(x2 - 4, y2 - 4, x2, y2);
    s.line(x1 + 4, y2 - 4, x1, y2);
}

void filled_rect_polygon(int x1, int y1, int x2, int y2, int colour) {
    auto& s = fb();
    s.set_fill(colour);
    const std::array<plat::Point, 4> p{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
    s.fill_polygon(p);
}

// Plain division would cut towards zero: 7 gives 4 here, not 3, and -7 gives -4. Even numbers are
// halved exactly.
int round_half_away(int numerator) {
    // numerator / 2 with halves away from zero
    return numerator >= 0 ? (numerator + 1) / 2 : -((-numerator + 1) / 2);
}

}  // namespace

void open_graphics() {
    mono_display = false;
    const plat::Adapter adapter = plat::detect_adapter();
    if (adapter == plat::Adapter::hercules) mono_display = true;
    plat::enter_graphics(adapter);
    fb().set_fill(fb().colour());
}

void set_ink(int colour) {
    // Cut to a byte before the test for zero, so that 256 counts as black on the monochrome
    // display too.
    colour &= 0xFF;
    if (mono_display && colour != 0) colour = 15;
    fb().set_colour(colour);
}

void ink_black() { set_ink(colour::black); }
void ink_white() { set_ink(colour::white); }
int ink() { return fb().colour(); }

void clear_screen() { fb().clear_viewport(); }

void set_background(int colour) { fb().set_background(colour); }

void beep() {
    plat::sound(440);
    plat::delay_ms(100);
    plat::nosound();
}

void hline(int x1, int x2, int y) { fb().line(x1, y, x2, y); }

void outline(int x1, int y1, int x2, int y2) { fb().rectangle(x1, y1, x2, y2); }

void double_frame(int x1, int y1, int x2, int y2) {
    outline(x1, y1, x2, y2);
    outline(x1 + 3, y1 + 2, x2 - 3, y2 - 2);
}

void filled_frame(int x1, int y1, int x2, int y2) {
    outline(x1, y1, x2, y2);
    fb().set_fill(fb().colour());
    fb().bar(x1 + 3, y1 + 2, x2 - 3, y2 - 2);
}

void cleared_frame(int x1, int y1, int x2, int y2) {
    fb().set_fill(0);
    // Clears two pixels beyond the frame on each side, so that it stands apart from what was drawn
    // there before.
    fb().bar(x1 - 2, y1 - 2, x2 + 2, y2 + 2);
    double_frame(x1, y1, x2, y2);
    fb().set_fill(1);
}

// For x1 10, x2 61 and 3 cells the span left over is 51 - 24 = 27, which gives 10 + 14 = 24. A
// caption wider than its box makes the span negative and starts left of x1.
int centred_offset(int x1, int x2, int cells) { return x1 + round_half_away(x2 - x1 - 8 * cells); }

void key_box(int cells, int x1, int y1, int x2, int y2, const char* text) {
    const int noted = fb().colour();
    fb().set_colour(15);
    bevel_frame(x1, y1, x2, y2);
    draw_text(centred_offset(x1, x2, cells), y1 + 3, text);
    fb().set_colour(noted);
}

void key_cap(int x, int y, const texts::ScreenText& label, int width, int outline_colour) {
    if (mono_display) {
        key_box(label.cells, x, y - 1, x + width, y + 19, label.text.data());
        return;
    }
    button(x, y, x + width, y + 24, 7, 15, 8);
    // Zero is a real outline colour, black; only a negative value leaves the outline out.
    if (outline_colour >= 0) {
        set_ink(outline_colour);
        outline(x, y, x + width, y + 24);
    }
    ink_black();
    draw_text(x + 5, y + 4, label);
}

void button(int x1, int y1, int x2, int y2, int face, int light, int shadow) {
    if (mono_display) {
        fb().set_colour(15);
        bevel_frame(x1, y1, x2, y2);
        return;
    }
    set_ink(colour::black);
    auto& s = fb();
    // The face is filled first over the whole area; the two bevel shapes then cover its border,
    // light along the top and left, shadow along the bottom and right.
    filled_rect_polygon(x1, y1, x2, y2, face);
    const std::array<plat::Point, 6> top_left{
        {{x1, y1}, {x2, y1}, {x2 - 2, y1 + 2}, {x1 + 2, y1 + 2}, {x1 + 2, y2 - 2}, {x1, y2}}};
    s.set_fill(light);
    s.fill_polygon(top_left);
    const std::array<plat::Point, 6> bottom_right{
        {{x1, y2}, {x1 + 2, y2 - 2}, {x2 - 2, y2 - 2}, {x2 - 2, y1 + 2}, {x2, y1}, {x2, y2}}};
    s.set_fill(shadow);
    s.fill_polygon(bottom_right);
}

void panel(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4) {
    if (mono_display) {
        cleared_frame(x1, y1, x2, y2);
        static constexpr int insets[5][2] = {{1, 1}, {2, 2}, {8, 5}, {9, 5}, {10, 6}};
        for (const auto& in : insets) outline(x1 + in[0], y1 + in[1], x2 - in[0], y2 - in[1]);
        return;
    }
    set_ink(colour::black);
    // Painted from the outside in, each smaller rectangle leaving a ring of the one before. From
    // the left edge that is c1 for 3 pixels, c2 for 4, c1 again for 3, c3 for 1, then c4 inside.
    filled_rect_polygon(x1, y1, x2, y2, c1);
    filled_rect_polygon(x1 + 3, y1 + 2, x2 - 3, y2 - 2, c2);
    filled_rect_polygon(x1 + 7, y1 + 5, x2 - 7, y2 - 5, c1);
    filled_rect_polygon(x1 + 10, y1 + 7, x2 - 10, y2 - 7, c3);
    filled_rect_polygon(x1 + 11, y1 + 8, x2 - 11, y2 - 8, c4);
}

}  // namespace screen
