// Edition 2: records of 676 bytes with 12 fields, index entries of 159.
#pragma once

#include "common/records/layout.h"

namespace records::edition2 {

inline constexpr int number = 2;
inline constexpr int record_size = 676;
inline constexpr int entry_size = 159;
inline constexpr int field_count = 12;
inline constexpr int key_count = 4;  // key1..key4 are copied into the entry

inline constexpr std::array<Field, field_count> fields{{
    {0, 35},     // key1
    {36, 50},    // key2
    {87, 35},    // key3
    {123, 35},   // key4
    {159, 100},  // text1
    {260, 100},  // text2
    {361, 3},    // number1
    {365, 3},    // number2
    {369, 3},    // number3
    {373, 100},  // note1
    {474, 100},  // note2
    {575, 100},  // note3
}};

inline constexpr std::array<FormRow, field_count> rows{{
    {110, 45, 340, 340, 0, 10, false},
    {110, 73, 400, 400, 0, 12, false},
    {110, 101, 340, 340, 0, 5, false},
    {110, 129, 340, 340, 0, 7, false},
    {110, 157, 629, 629, 0, 3, false},
    {110, 185, 629, 629, 0, 11, false},
    {240, 213, 264, 264, 3, 7, true},
    {240, 241, 264, 264, 3, 7, true},
    {240, 269, 264, 264, 3, 7, true},
    {110, 297, 629, 629, 0, 7, false},
    {110, 325, 629, 629, 0, 7, false},
    {110, 353, 629, 629, 0, 7, false},
}};

inline constexpr const char* default_record_file = "GENERAL2.DTA";
inline constexpr const char* default_index_file = "GENERAL2.IDX";
inline constexpr const char* logo_file = "LOGO2.FIG";
inline constexpr int logo_x = 212, logo_y = 186;
inline constexpr long logo_file_size = 13848;
inline constexpr int logo_panel_bottom = 317;  // panel 189,173-456,317
inline constexpr int print_footer_top = 372;   // footer box 4,372-635,402

}  // namespace records::edition2
