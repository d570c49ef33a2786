/*
 * Draws digits and colons from tables of short pixel runs and keeps a running time on the screen.
 * A ClockFace carries the state from call to call: the texts last drawn, their place and the
 * colour beneath them. draw_clock_face fills it and must be called with the ink already set to
 * that background colour. advance_clock then wipes and redraws just the parts that differ, and
 * run_clock feeds it the platform's time until a key is waiting.
 */
#include "cardbase/clock.h"

#include <initializer_list>

#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace {

// A run of a segment: a row from `from` to `to`, or a column.
struct Run {
    // For a row, `at` is the y offset and `from` and `to` are x offsets; for a column it is the
    // other way round. So {true, 0, 2, 9} is row 0 from column 2 to 9, and {false, 11, 0, 7} is
    // column 11 from row 0 to 7.
    bool row;
    int at, from, to;
};
using Segment = std::initializer_list<Run>;

// These lists stand at namespace scope, so the arrays behind them last as long as the program and
// digit_segments can point at them. Neighbouring segments leave a gap: column 11 is drawn in rows
// 0 to 7 and 9 to 16, but not in row 8.
constexpr Segment top{{true, 0, 2, 9}, {true, 1, 3, 8}};
constexpr Segment upper_right{{false, 9, 2, 5}, {false, 10, 1, 6}, {false, 11, 0, 7}};
constexpr Segment lower_right{{false, 9, 11, 14}, {false, 10, 10, 15}, {false, 11, 9, 16}};
constexpr Segment bottom{{true, 15, 3, 8}, {true, 16, 2, 9}};
constexpr Segment lower_left{{false, 0, 9, 16}, {false, 1, 10, 15}, {false, 2, 11, 14}};
constexpr Segment upper_left{{false, 0, 0, 7}, {false, 1, 1, 6}, {false, 2, 2, 5}};
constexpr Segment middle{{true, 7, 2, 9}, {true, 8, 1, 10}, {true, 9, 2, 9}};

// Each digit's segments in the order they are drawn.
const Segment* const digit_segments[10][7] = {
    {&top, &upper_right, &lower_right, &bottom, &lower_left, &upper_left},
    {&upper_right, &lower_right},
    {&top, &upper_right, &middle, &lower_left, &bottom},
    {&top, &upper_right, &middle, &lower_right, &bottom},
    {&upper_left, &middle, &upper_right, &lower_right},
    {&top, &upper_left, &middle, &lower_right, &bottom},
    {&top, &upper_left, &lower_left, &bottom, &lower_right, &middle},
    {&top, &upper_right, &lower_right},
    {&top, &upper_right, &lower_right, &bottom, &lower_left, &upper_left, &middle},
    {&middle, &upper_left, &top, &upper_right, &lower_right, &bottom},
};

void draw_segment(plat::Framebuffer& fb, const Segment& segment, int x, int y) {
    for (const Run& r : segment) {
        if (r.row)
            screen::plot_hrun(fb, x + r.from, x + r.to, y + r.at);
        else
            screen::plot_vrun(fb, x + r.at, y + r.from, y + r.to);
    }
}

// One dot of the colon: a small diamond five rows high from row `y`.
void draw_diamond(plat::Framebuffer& fb, int x, int y) {
    screen::plot_pixel(fb, x + 6, y);
    screen::plot_hrun(fb, x + 5, x + 7, y + 1);
    screen::plot_hrun(fb, x + 4, x + 8, y + 2);
    screen::plot_hrun(fb, x + 5, x + 7, y + 3);
    screen::plot_pixel(fb, x + 6, y + 4);
}

// The value is taken modulo 100 and padded: 7 gives "07" and 123 gives "23". The fixed offsets in
// advance_clock count on two characters for each part.
std::string two_digits(int value) {
    std::string s = std::to_string(value % 100);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

void draw_clock_char(plat::Framebuffer& fb, char ch, int x, int y) {
    if (ch >= '0' && ch <= '9') {
        // A digit with fewer than seven segments leaves null pointers at the end of its row, and
        // they are skipped: 1 has two segments and five nulls.
        for (const Segment* s : digit_segments[ch - '0'])
            if (s) draw_segment(fb, *s, x, y);
    } else if (ch == ':') {
        // The two dots fill rows 2 to 6 and 10 to 14 of the cell, in columns 4 to 8.
        draw_diamond(fb, x, y + 2);
        draw_diamond(fb, x, y + 10);
    }
}

void draw_clock_char(char ch, int x, int y) { draw_clock_char(plat::screen(), ch, x, y); }

void draw_clock_text(plat::Framebuffer& fb, int x, int y, std::string_view text) {
    text = text.substr(0, screen::text_limit);
    for (std::size_t i = 0; i < text.size(); ++i)
        draw_clock_char(fb, text[i], x + clock_cell_width * static_cast<int>(i), y);
}

void draw_clock_text(int x, int y, std::string_view text) { draw_clock_text(plat::screen(), x, y, text); }

std::string clock_text(const ClockFace& face) { return face.hours + ":" + face.minutes + ":" + face.seconds; }

ClockFace draw_clock_face(int x, int y, int hour, int minute, int second) {
    ClockFace face;
    face.x = x;
    face.y = y;
    // Taken before the ink turns black: later wipes use this colour, and it is put back below.
    face.background = screen::ink();
    face.hour = hour;
    face.minute = minute;
    face.second = second;
    face.hours = two_digits(hour);
    face.minutes = two_digits(minute);
    face.seconds = two_digits(second);
    screen::ink_black();
    draw_clock_text(x, y, clock_text(face));
    screen::set_ink(face.background);
    return face;
}

namespace {

// Wipes `old` out at x in the background colour and draws `now` in black.
void redraw(const ClockFace& face, int x, std::string_view old, std::string_view now) {
    // The old text drawn in the background colour covers just the pixels it had set, so `old` must
    // be the very text that stands at x.
    screen::set_ink(face.background);
    draw_clock_text(x, face.y, old);
    screen::ink_black();
    draw_clock_text(x, face.y, now);
    screen::set_ink(face.background);
}

}  // namespace

// The parts of hh:mm:ss begin at cells 0, 3 and 6, hence the offsets 0, 48 and 96. Each stored
// text is replaced only after its redraw, because the redraw needs the old one for the wipe.
void advance_clock(ClockFace& face, int hour, int minute, int second) {
    if (second != face.second) {
        // From 41 to 42 the tens digit stays and the units cell alone, at 7 * 16 = 112, is
        // redrawn; from 49 to 50 both digits are.
        const std::string now = two_digits(second);
        // Normally only the units digit changes.
        if (now[0] == face.seconds[0])
            redraw(face, face.x + 112, face.seconds.substr(1), now.substr(1));
        else
            redraw(face, face.x + 96, face.seconds, now);
        face.second = second;
        face.seconds = now;
    }
    if (minute != face.minute) {
        const std::string now = two_digits(minute);
        redraw(face, face.x + 48, face.minutes, now);
        face.minute = minute;
        face.minutes = now;
    }
    if (hour != face.hour) {
        const std::string now = two_digits(hour);
        redraw(face, face.x, face.hours, now);
        face.hour = hour;
        face.hours = now;
    }
}

void run_clock(std::string& text, int x, int y) {
    const plat::DateTime start = plat::date_time();
    ClockFace face = draw_clock_face(x, y, start.hour, start.minute, start.second);
    text = clock_text(face);
    // No pause between passes: the platform rests in each poll of the keys.
    do {
        // The first pass comes before the first look at the keys, so the clock is drawn and
        // brought up to date once even when a key is already waiting.
        const plat::DateTime now = plat::date_time();
        advance_clock(face, now.hour, now.minute, now.second);
        text = clock_text(face);
    } while (!plat::key_waiting());
    screen::set_ink(face.background);
}

}  // namespace cardbase
