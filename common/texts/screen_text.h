// A screen text with the number of cells it must take; a wrong count does
// not compile.
#pragma once

#include <string_view>

#include "common/screen/text.h"

namespace texts {

struct ScreenText {
    std::string_view text;
    int cells;
    consteval ScreenText(const char* t, int n) : text(t), cells(n) {
        if (screen::counted_cells(text) != n) throw "screen text does not take its cell count";
    }
    constexpr operator std::string_view() const { return text; }
};

// A text whose cell count the design leaves open; it must still fit its place.
struct FreeText {
    std::string_view text;
    consteval FreeText(const char* t, int max_cells) : text(t) {
        if (screen::counted_cells(text) > max_cells) throw "screen text does not fit its place";
    }
    constexpr operator std::string_view() const { return text; }
};

}  // namespace texts
