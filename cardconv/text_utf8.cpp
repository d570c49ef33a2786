#include "cardconv/text_utf8.h"

#include <algorithm>
#include <cstring>

#include "common/letters/letters.h"

namespace cardconv {

namespace ed = records::edition;

namespace {

constexpr std::size_t line_limit = 160;

// The codes of [first, last) as UTF-8 at `out`. They are in the order the
// layout left them (SARA AM already behind its tone marks): each code is
// turned on its own, never reordered again.
char* put_codes_utf8(const char* first, const char* last, char* out, std::int64_t& unknown) {
    for (const char* p = first; p < last; ++p) {
        const auto code = static_cast<std::uint8_t>(*p);
        if (code >= 32 && code <= 126) {
            *out++ = *p;
            continue;
        }
        char32_t u = letters::unicode_of(code);
        if (u == 0) {
            ++unknown;
            u = 0xFFFD;
        }
        out = letters::put_utf8(u, out);
    }
    return out;
}

// How many of the line's bytes after the caption are the field's text.
std::size_t field_span(int k, std::size_t field_size) {
    const std::size_t column = caption(k).size();
    return std::min(field_size, line_limit - std::min(line_limit, column));
}

}  // namespace

std::string line_text_utf8(int k, std::string_view field, std::int64_t& unknown) {
    const std::string line = line_text(k, field);
    const std::size_t column = std::min(caption(k).size(), line.size());
    const std::size_t n = std::min(field_span(k, field.size()), line.size() - column);
    std::string out(line.size() * 3, '\0');
    char* end = out.data();
    std::memcpy(end, line.data(), column);
    end += column;
    end = put_codes_utf8(line.data() + column, line.data() + column + n, end, unknown);
    const std::size_t rest = line.size() - column - n;
    std::memcpy(end, line.data() + column + n, rest);
    end += rest;
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

char* lay_out_block_utf8(const std::uint8_t* record, char* out, std::int64_t& unknown) {
    for (int k = 1; k <= ed::field_count; ++k) {
        const records::Field& f = ed::fields[k - 1];
        const std::size_t length = std::min<std::size_t>(record[f.offset], f.capacity);
        const std::string_view text(reinterpret_cast<const char*>(record) + f.offset + 1, length);
        const std::string line = line_text_utf8(k, text, unknown);
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    std::memcpy(out, "\r\r\n", 3);
    return out + 3;
}

}  // namespace cardconv
