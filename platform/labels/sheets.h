// The label sheets the converter prints on: the common A4 and US Letter
// sheets of 21 to 65 labels. Plain data, shared by the converter, which
// checks --sheet and --start against it, and the label module, which lays
// the labels out on it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace plat::labels {

struct Sheet {
    std::string_view name;  // as --sheet takes it, in capitals
    bool a4;                // A4 paper, else US Letter
    int columns;
    int rows;
    // Millimetres: the label's size, the first label's top left corner from
    // the paper's, and the pitch (one label's left or top edge to the next one's).
    double label_width;
    double label_height;
    double left_margin;
    double top_margin;
    double across;
    double down;
    int per_sheet() const { return columns * rows; }
};

inline constexpr double mm_per_inch = 25.4;
inline constexpr double a4_width = 210.0, a4_height = 297.0;
inline constexpr double letter_width = 8.5 * mm_per_inch, letter_height = 11.0 * mm_per_inch;

// The figures are the makers' own, from the template data sheets
// Avery publishes for each sheet (A4 sheets in millimetres, US Letter sheets
// in inches, turned into millimetres here).
inline constexpr std::array<Sheet, 6> sheets{{
    {"L7160", true, 3, 7, 63.5, 38.1, 7.25, 15.15, 66.04, 38.1},
    {"L7163", true, 2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1},
    {"L7651", true, 5, 13, 38.1, 21.2, 4.75, 10.7, 40.64, 21.2},
    {"5160", false, 3, 10, 2.625 * mm_per_inch, 1.0 * mm_per_inch, 0.1875 * mm_per_inch, 0.5 * mm_per_inch,
     2.75 * mm_per_inch, 1.0 * mm_per_inch},
    {"5161", false, 2, 10, 4.0 * mm_per_inch, 1.0 * mm_per_inch, 0.15625 * mm_per_inch, 0.5 * mm_per_inch,
     4.1875 * mm_per_inch, 1.0 * mm_per_inch},
    {"5163", false, 2, 5, 4.0 * mm_per_inch, 2.0 * mm_per_inch, 0.15625 * mm_per_inch, 0.5 * mm_per_inch,
     4.1875 * mm_per_inch, 2.0 * mm_per_inch},
}};

inline constexpr std::string_view default_sheet = "L7160";

// The sheet of a name, in any case.
inline const Sheet* find_sheet(std::string_view name) {
    for (const Sheet& s : sheets) {
        if (s.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == s.name[i];
        }
        if (same) return &s;
    }
    return nullptr;
}

// "L7160, L7163, ..." for the line that refuses an unknown sheet.
inline std::string sheet_names() {
    std::string out;
    for (const Sheet& s : sheets) {
        if (!out.empty()) out += ", ";
        out += s.name;
    }
    return out;
}

}  // namespace plat::labels
