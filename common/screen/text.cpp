// Pen arithmetic of the letter set and the two programs' text drawing.
#include "common/screen/text.h"

#include <algorithm>
#include <string>

#include "common/screen/ink.h"
#include "platform/core/framebuffer.h"
#include "platform/core/runtime.h"

namespace screen {

namespace {

// Pen coordinates are 16-bit and wrap as the original's did.
std::int16_t moved(std::int16_t v, int by) { return static_cast<std::int16_t>(v + by); }

bool lifts_by_five(std::uint8_t previous) { return previous >= 217 && previous <= 222; }

std::string_view first_codes(std::string_view text) {
    return text.substr(0, std::min(text.size(), text_limit));
}

}  // namespace

// The pen is changed in place and the caller adds 8 after every call. A mark's step back therefore
// cancels out: with the pen at 108 it draws at 100, leaves x there, and the caller's step restores
// 108.
void draw_glyph(plat::Framebuffer& fb, std::uint8_t code, std::uint8_t previous, std::int16_t& x,
                std::int16_t& y, GlyphSet set) {
    switch (glyph_kind(set, code)) {
        case GlyphKind::none:
        case GlyphKind::empty:
            return;
        case GlyphKind::spacing:
            draw_glyph_art(fb, set, code, x, y);
            return;
        case GlyphKind::mark:
            x = moved(x, -8);
            draw_glyph_art(fb, set, code, x, y);
            return;
        case GlyphKind::lifted_mark:
            // A mark stacked on 217..222 goes 5 rows up; after 207 it sits
            // over the cell before the 207, 5 rows up.
            if (previous == 207) {
                x = moved(x, -8);
                y = moved(y, -5);
            } else if (lifts_by_five(previous)) {
                y = moved(y, -5);
            }
            x = moved(x, -8);
            draw_glyph_art(fb, set, code, x, y);
            // Undoes only the extra shift, so that the net move is -8 as for any mark. After 207
            // with x at 116, the art lands at 100 and x ends at 108.
            if (previous == 207) {
                y = moved(y, 5);
                x = moved(x, 8);
            } else if (lifts_by_five(previous)) {
                y = moved(y, 5);
            }
            return;
    }
}

void draw_glyph(std::uint8_t code, std::uint8_t previous, std::int16_t& x, std::int16_t& y, GlyphSet set) {
    draw_glyph(plat::screen(), code, previous, x, y, set);
}

void draw_text(plat::Framebuffer& fb, int x, int y, std::string_view text) {
    const std::string codes(first_codes(text));
    const int noted = fb.colour();
    auto px = static_cast<std::int16_t>(x);
    auto py = static_cast<std::int16_t>(y);
    // A blank before the first code means that a lifted mark there gets no extra shift.
    std::uint8_t previous = ' ';
    for (char ch : codes) {
        const auto code = static_cast<std::uint8_t>(ch);
        // Each code starts in the colour found on entry, whatever the glyph before it left set.
        fb.set_colour(noted);
        // Skipped before `previous` is updated, so a lifted mark after it still sees the code in
        // front of the 96.
        if (code == 96) continue;  // takes no cell at all
        draw_glyph(fb, code, previous, px, py, GlyphSet::record_manager);
        px = moved(px, 8);
        previous = code;
    }
}

namespace {
// Shared by the whole program; it affects only the draw_text without a framebuffer.
GlyphSet program_renderer = GlyphSet::record_manager;
}

void use_renderer(GlyphSet set) { program_renderer = set; }

GlyphSet renderer() { return program_renderer; }

void draw_text(int x, int y, std::string_view text) {
    if (program_renderer == GlyphSet::converter)
        draw_text_converter(x, y, text);
    else
        draw_text(plat::screen(), x, y, text);
}

std::string converter_layout(std::string_view text) {
    std::string codes(first_codes(text));
    auto is_lifted_vowel = [](std::uint8_t c) { return c >= 224 && c <= 227; };
    // Swapping in place carries a 224..227 code past several 207s in a row, since the next step
    // meets it again. The order matters because draw_glyph picks the shift for a lifted mark from
    // the code just before it. Writing i + 1 keeps an empty text from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < codes.size(); ++i) {
        if (is_lifted_vowel(static_cast<std::uint8_t>(codes[i])) &&
            static_cast<std::uint8_t>(codes[i + 1]) == 207)
            std::swap(codes[i], codes[i + 1]);
    }

    std::string out;
    bool underline = false;
    for (char ch : codes) {
        const auto code = static_cast<std::uint8_t>(ch);
        if (code == 19) {
            underline = !underline;
            continue;
        }
        out.push_back(ch);
        // For example 19, A, B, 19 becomes A, 92, B, 92. Code 92 is not a counted code itself, so
        // the added marks leave the centring count alone. An underline never switched off runs to
        // the end of the text.
        if (underline && is_counted_code(code)) out.push_back(static_cast<char>(92));
    }
    // Underlining can nearly double the length, so the limit is applied again after the first cut.
    if (out.size() > text_limit) out.resize(text_limit);
    return out;
}

void draw_text_converter(int x, int y, std::string_view text) {
    // Drawing works on the laid-out codes, so `previous` is the neighbour after reordering, not
    // the one in the caller's text.
    const std::string codes = converter_layout(text);
    const int noted = ink();
    auto px = static_cast<std::int16_t>(x);
    auto py = static_cast<std::int16_t>(y);
    std::uint8_t previous = ' ';
    for (char ch : codes) {
        const auto code = static_cast<std::uint8_t>(ch);
        set_ink(noted);
        draw_glyph(code, previous, px, py, GlyphSet::converter);
        px = moved(px, 8);
        previous = code;
    }
}

std::int16_t centre_x(std::string_view text) {
    // Half of 640 less half of 8 per cell: ten counted codes start at 280.
    return static_cast<std::int16_t>(320 - 4 * counted_cells(text));
}

// Takes the cell count as given; more than 80 cells give a negative start.
std::int16_t centre_x_for_length(int n) { return static_cast<std::int16_t>((640 - 8 * n) / 2); }

}  // namespace screen
