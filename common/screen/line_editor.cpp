#include "common/screen/line_editor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace screen {

namespace {

constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t enter = 13;
constexpr std::uint8_t underline_mark = 92;
constexpr std::uint8_t switch_key = 96;

constexpr bool in(std::uint8_t c, int lo, int hi) { return c >= lo && c <= hi; }

// The ASCII codes the letter-set layout gives, after which no sign may stand.
constexpr bool layout_ascii(std::uint8_t c) {
    return c == 34 || c == 37 || c == 40 || c == 41 || c == 44 || c == 45 || in(c, 47, 57) || c == 63 ||
           c == 126;
}
constexpr bool in_p(std::uint8_t c) {
    return layout_ascii(c) || in(c, 204, 214) || in(c, 217, 228) || c == 235;
}
constexpr bool in_q(std::uint8_t c) { return layout_ascii(c) || in(c, 204, 228) || c == 235; }
constexpr bool in_r(std::uint8_t c) {
    return layout_ascii(c) || in(c, 204, 206) || in(c, 208, 214) || in(c, 222, 228);
}

// Codes that cannot begin a text.
constexpr bool cannot_begin(std::uint8_t c) {
    return c == underline_mark || in(c, 204, 207) || in(c, 213, 228) || c == 235;
}

// Codes drawn over the cell before them: they take no cell.
constexpr bool is_mark(std::uint8_t c) {
    return c == underline_mark || c == 205 || in(c, 215, 228) || c == 235;
}

struct Editor {
    int kind;
    bool filtered;
    bool letter_set_mode;
    int entry_ink;
    std::int16_t start_x;
    std::int16_t pen_x;
    std::int16_t y;
    int limit;
    std::size_t capacity;
    EditorSounds sounds;
    GlyphSet glyphs;
    std::string& text;

    std::uint8_t last() const { return text.empty() ? ' ' : static_cast<std::uint8_t>(text.back()); }
    bool block_cursor() const { return !filtered && letter_set_mode; }

    // A key of the wrong class: both programs click.
    void refuse_key() { click(); }
    // Every other refusal and the mode switch: the converter beeps.
    void refuse() {
        if (sounds == EditorSounds::converter)
            beep();
        else
            click();
    }

    void show_cursor() {
        set_ink(entry_ink);
        draw_cursor(pen_x, y, block_cursor());
    }
    void erase_cursor() {
        set_ink(colour::black);
        draw_cursor(pen_x, y, block_cursor());
        set_ink(entry_ink);
    }

    // Glyphs may reach into the cells on their left (marks, and the sign that
    // stands before its letter), so blacking one out can nick its neighbours:
    // the stored codes are drawn again over what is left.
    void redraw_text() {
        set_ink(entry_ink);
        std::int16_t px = start_x;
        std::int16_t py = y;
        std::uint8_t previous = ' ';
        for (char ch : text) {
            const auto c = static_cast<std::uint8_t>(ch);
            draw_glyph(c, previous, px, py, glyphs);
            px = static_cast<std::int16_t>(px + 8);
            previous = c;
        }
    }

    // Reads keys until one is accepted; returns the code it gives.
    std::uint8_t read_accepted() {
        for (;;) {
            const std::uint8_t ch = plat::read_char();
            if (ch == 0) {
                // A function, cursor or Alt key: its scan code follows and is
                // part of the same key.
                const std::uint8_t scan = plat::read_char();
                const bool alt_allowed = filtered ? kind == 1 : !letter_set_mode;
                const std::uint8_t alt = alt_allowed ? alt_code(scan) : 0;
                if (alt != 0) return alt;
                refuse_key();
                continue;
            }
            if (ch == backspace || ch == enter) return ch;
            if (accepted_char(ch)) return letter_set_mode && !filtered ? layout_code(ch) : ch;
            refuse_key();
        }
    }
    bool accepted_char(std::uint8_t ch) const {
        const bool digit = in(ch, '0', '9');
        const bool letter = in(ch, 'A', 'Z') || in(ch, 'a', 'z');
        switch (filtered ? kind : 0) {
            case 1:
                return in(ch, 32, 127);
            case 2:
                return digit || letter;
            case 3:
                return digit || ch == '-' || ch == '.';
            case 4:
                return letter || ch == ' ' || ch == '0';
            default:
                return ch >= 32;
        }
    }

    void delete_last() {
        const auto code = last();
        text.pop_back();
        const std::uint8_t previous = last();
        if (!is_mark(code)) {
            erase_cursor();
            pen_x = static_cast<std::int16_t>(pen_x - 8);
        }
        // A mark is blacked out with the lift it was drawn with; the pen stays.
        set_ink(colour::black);
        std::int16_t px = pen_x;
        std::int16_t py = y;
        draw_glyph(code, previous, px, py, glyphs);
        redraw_text();
        set_ink(entry_ink);
    }

    bool combination_refused_here(std::uint8_t k) const {
        if (filtered) return k == underline_mark && (text.empty() || last() == underline_mark);
        if (letter_set_mode) return combination_refused(k, last());
        return k == underline_mark && last() == underline_mark;
    }

    void add(std::uint8_t k) {
        if (combination_refused_here(k)) {
            refuse();
            return;
        }
        erase_cursor();
        const std::uint8_t previous = last();
        std::int16_t px = pen_x;
        std::int16_t py = y;
        set_ink(entry_ink);
        draw_glyph(k, previous, px, py, glyphs);
        px = static_cast<std::int16_t>(px + 8);
        // Beyond the right limit, or more codes than the caller can hold:
        // shown, then taken away again.
        if (px > limit || text.size() >= capacity) {
            refuse();
            set_ink(colour::black);
            std::int16_t ex = pen_x;
            std::int16_t ey = y;
            draw_glyph(k, previous, ex, ey, glyphs);
            redraw_text();
            set_ink(entry_ink);
            return;
        }
        pen_x = px;
        text.push_back(static_cast<char>(k));
    }

    void run() {
        text.clear();
        for (;;) {
            show_cursor();
            const std::uint8_t k = read_accepted();
            if (!filtered && k == switch_key) {
                refuse();  // the mode switch sounds as a refusal does
                erase_cursor();
                letter_set_mode = !letter_set_mode;
            } else if (k == backspace) {
                if (text.empty())
                    refuse();
                else
                    delete_last();
            } else if (text.empty() && cannot_begin(k)) {
                refuse();
            } else if (k == enter) {
                break;
            } else {
                add(k);
            }
        }
        erase_cursor();
        set_ink(entry_ink);
    }
};

}  // namespace

bool combination_refused(std::uint8_t k, std::uint8_t l) {
    const bool k_205_222 = k == 205 || k == 222;
    return (k == 205 && l == 215)                                                 // 1
           || (k_205_222 && (l == 205 || l == 216 || l == 222))                   // 2
           || (k_205_222 && in_p(l))                                              // 3
           || (k == underline_mark && l == underline_mark)                        // 4
           || ((k == 215 || k == 216) && l == underline_mark)                     // 5
           || (k == underline_mark && (l == 215 || l == 216))                     // 6
           || ((k == 207 || in(k, 215, 221) || k == 223 || k == 235) && in_q(l))  // 7
           || (in(k, 223, 228) && in_r(l));                                       // 8
}

void draw_cursor(int x, int y, bool block) {
    plat::Framebuffer& s = plat::screen();
    for (int row = block ? 3 : 10; row <= 11; ++row) s.line(x + 1, y + row, x + 7, y + row);
}

void click() {
    plat::sound(1500);
    plat::delay_ms(50);
    plat::nosound();
}

void edit_line(int kind, int x, int y, int limit, std::string& text, std::size_t capacity,
               EditorSounds sounds) {
    const bool filtered = kind >= 1 && kind <= 4;
    Editor editor{
        .kind = kind,
        .filtered = filtered,
        .letter_set_mode = !filtered,
        .entry_ink = ink(),
        .start_x = static_cast<std::int16_t>(x),
        .pen_x = static_cast<std::int16_t>(x),
        .y = static_cast<std::int16_t>(y),
        .limit = static_cast<std::int16_t>(limit),
        .capacity = std::min(capacity, text_limit),
        .sounds = sounds,
        .glyphs = sounds == EditorSounds::converter ? GlyphSet::converter : GlyphSet::record_manager,
        .text = text,
    };
    editor.run();
}

}  // namespace screen
