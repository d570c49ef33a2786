#include "common/letters/letters.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace letters {

namespace {

// Code by character for the Thai block and the signs, built once.
struct Reverse {
    std::array<std::int16_t, 128> thai{};  // U+0E00..U+0E7F
    Reverse() {
        thai.fill(-1);
        for (const Letter& l : table)
            if (l.unicode >= 0x0E00 && l.unicode < 0x0E80) thai[l.unicode - 0x0E00] = l.code;
    }
};

int fast_code_of(char32_t u) {
    static const Reverse reverse;
    if (u >= 32 && u <= 126) return static_cast<int>(u);
    if (u >= 0x0E00 && u < 0x0E80) return reverse.thai[u - 0x0E00];
    return code_of(u);
}

// The base letter of a Latin letter with a diacritic, '.' where there is
// none (ligatures and letters of their own such as thorn or eszett).
constexpr std::string_view latin_1_bases =
    "AAAAAA.CEEEEIIII.NOOOOO.OUUUUY..aaaaaa.ceeeeiiii.nooooo.ouuuuy.y";  // U+00C0..U+00FF
constexpr std::string_view latin_a_bases =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKk.LlLlLlL"
    "lLlNnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz.";  // U+0100..U+017F

char base_letter(char32_t u) {
    char b = '.';
    if (u >= 0x00C0 && u <= 0x00FF) b = latin_1_bases[u - 0x00C0];
    if (u >= 0x0100 && u <= 0x017F) b = latin_a_bases[u - 0x0100];
    return b;
}

bool is_combining_diacritic(char32_t u) { return u >= 0x0300 && u <= 0x036F; }

// One character from `s` at `i`, moving `i` past it; U+FFFD for a byte
// that does not begin a well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included), which then counts as one byte.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t u = 0;
    char32_t least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        u = b0 & 0x1F;
        least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        u = b0 & 0x0F;
        least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        u = b0 & 0x07;
        least = 0x10000;
    }
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        u = (u << 6) | (b & 0x3F);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return u;
}

}  // namespace

std::string unicode_order(std::string_view codes) {
    std::string out(codes);
    // As typed, SARA AM comes before the tone marks over the same consonant;
    // each tone mark that follows it is moved ahead of it.
    for (std::size_t j = 1; j < out.size(); ++j)
        if (static_cast<std::uint8_t>(out[j - 1]) == sara_am &&
            goes_before_sara_am(static_cast<std::uint8_t>(out[j])))
            std::swap(out[j - 1], out[j]);
    return out;
}

std::string typed_order(std::string_view codes) {
    std::string out(codes);
    for (std::size_t j = out.size(); j-- > 1;)
        if (static_cast<std::uint8_t>(out[j]) == sara_am &&
            goes_before_sara_am(static_cast<std::uint8_t>(out[j - 1])))
            std::swap(out[j - 1], out[j]);
    return out;
}

char* put_utf8(char32_t u, char* out) {
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

void append_utf8(std::string& out, char32_t u) {
    char bytes[4];
    out.append(bytes, put_utf8(u, bytes));
}

namespace {

// True when every code is printable ASCII (32 to 126), which stands for
// itself: eight at a time, a code out of range setting the top bit of its
// byte in the word, or of the word itself.
bool all_printable_ascii(std::string_view codes) {
    constexpr std::uint64_t blanks = 0x2020202020202020u, ones = 0x0101010101010101u,
                            tops = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= codes.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, codes.data() + i, 8);
        if (((x | (x - blanks) | (x + ones)) & tops) != 0) return false;
    }
    for (; i < codes.size(); ++i)
        if (static_cast<std::uint8_t>(codes[i]) < 32 || static_cast<std::uint8_t>(codes[i]) > 126)
            return false;
    return true;
}

}  // namespace

char* put_utf8(std::string_view codes, char* out, int& unknown) {
    // Most call signs are ASCII only: copied in one piece.
    if (all_printable_ascii(codes)) {
        std::memcpy(out, codes.data(), codes.size());
        return out + codes.size();
    }
    // Only a text with SARA AM can need reordering: most are used as they are.
    std::string reordered;
    if (codes.find(static_cast<char>(sara_am)) != std::string_view::npos) {
        reordered = unicode_order(codes);
        codes = reordered;
    }
    for (const char c : codes) {
        const auto code = static_cast<std::uint8_t>(c);
        // ASCII, as most call signs are whole, stands for itself.
        if (code >= 32 && code <= 126) {
            *out++ = c;
            continue;
        }
        const char32_t u = unicode_of(code);
        if (u == 0) ++unknown;
        out = put_utf8(u == 0 ? char32_t{0xFFFD} : u, out);
    }
    return out;
}

void append_utf8(std::string& out, std::string_view codes, int& unknown) {
    const std::size_t old = out.size();
    out.resize(old + utf8_room(codes.size()));
    out.resize(static_cast<std::size_t>(put_utf8(codes, out.data() + old, unknown) - out.data()));
}

std::string to_utf8(std::string_view codes, int& unknown) {
    std::string out;
    out.reserve(codes.size() * 3);
    append_utf8(out, codes, unknown);
    return out;
}

FromUtf8 from_utf8(std::string_view utf8) {
    FromUtf8 r;
    bool after_latin_letter = false;
    bool letter_folded = false;  // a letter counts once, however many diacritics it had
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t u = next_char(utf8, i);
        if (int code = fast_code_of(u); code >= 0) {
            r.codes += static_cast<char>(code);
            after_latin_letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
            letter_folded = false;
            continue;
        }
        if (u >= 0x0E50 && u <= 0x0E59) {
            r.codes += static_cast<char>('0' + (u - 0x0E50));
            after_latin_letter = false;
            continue;
        }
        if (const char b = base_letter(u); b != '.') {
            r.codes += b;
            ++r.folded;
            after_latin_letter = true;
            letter_folded = true;
            continue;
        }
        // A letter and its diacritic written apart: the diacritic goes.
        if (after_latin_letter && is_combining_diacritic(u)) {
            if (!letter_folded) ++r.folded;
            letter_folded = true;
            continue;
        }
        r.ok = false;
        if (r.missing == 0) r.missing = u;
        after_latin_letter = false;
    }
    r.codes = typed_order(r.codes);
    return r;
}

std::string code_point_name(char32_t u) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u));
    return text;
}

}  // namespace letters
