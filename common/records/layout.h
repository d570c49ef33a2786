// Fixed-size records of length-prefixed text fields, and the facts that make
// an edition: sizes, fields, the rows of the record form, file names.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

struct Field {
    int offset;
    int capacity;  // bytes of text after the length byte
};

// A row of the record form.
struct FormRow {
    int text_x;
    int text_y;
    int limit_adding;      // right limit when a record is added
    int limit_correcting;  // right limit when it is corrected
    int mode;              // line editor kind: 0 letter set, 3 numbers
    int caption_cells;
    bool number_sentence;  // edition 2's number rows
};

// Field text: the length byte cut to the capacity, so that a byte from a
// foreign file never makes a reader look past its field. Seen in place, for
// a reader that only looks (a search tests every entry of a pair).
template <std::size_t N>
std::string_view field_view(const std::array<std::uint8_t, N>& bytes, const Field& f) {
    if (static_cast<std::size_t>(f.offset + 1 + f.capacity) > N) return {};
    const int len = std::min<int>(bytes[f.offset], f.capacity);
    return {reinterpret_cast<const char*>(bytes.data()) + f.offset + 1, static_cast<std::size_t>(len)};
}

template <std::size_t N>
std::string field_text(const std::array<std::uint8_t, N>& bytes, const Field& f) {
    return std::string(field_view(bytes, f));
}

// Stores text cut to the capacity; the bytes after it stay as they were.
template <std::size_t N>
void set_field_text(std::array<std::uint8_t, N>& bytes, const Field& f, std::string_view text) {
    if (static_cast<std::size_t>(f.offset + 1 + f.capacity) > N) return;
    const std::size_t len = std::min<std::size_t>(text.size(), f.capacity);
    bytes[f.offset] = static_cast<std::uint8_t>(len);
    std::copy_n(text.begin(), len, bytes.begin() + f.offset + 1);
}

}  // namespace records
