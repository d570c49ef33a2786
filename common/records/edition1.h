// Edition 1: records of 1284 bytes with 14 fields, index entries of 173.
#pragma once

#include "common/records/layout.h"

namespace records::edition1 {

inline constexpr int number = 1;
inline constexpr int record_size = 1284;
inline constexpr int entry_size = 173;
inline constexpr int field_count = 14;
inline constexpr int key_count = 3;  // key1..key3 are copied into the entry

inline constexpr std::array<Field, field_count> fields{{
    {0, 35},      // key1
    {36, 35},     // key2
    {72, 100},    // key3
    {173, 100},   // text1
    {274, 100},   // text2
    {375, 100},   // text3
    {476, 100},   // text4
    {577, 100},   // text5
    {678, 100},   // note1
    {779, 100},   // note2
    {880, 100},   // note3
    {981, 100},   // note4
    {1082, 100},  // note5
    {1183, 100},  // note6
}};

inline constexpr std::array<FormRow, field_count> rows{{
    {110, 45, 340, 340, 0, 9, false},
    {110, 73, 270, 340, 0, 10, false},
    {110, 101, 629, 629, 0, 12, false},
    {110, 129, 629, 629, 0, 3, false},
    {110, 157, 629, 629, 0, 6, false},
    {110, 185, 629, 629, 0, 6, false},
    {110, 213, 629, 629, 0, 10, false},
    {110, 241, 629, 629, 0, 6, false},
    {110, 269, 629, 629, 0, 7, false},
    {110, 297, 629, 629, 0, 7, false},
    {110, 325, 629, 629, 0, 7, false},
    {110, 353, 629, 629, 0, 7, false},
    {110, 381, 629, 629, 0, 7, false},
    {110, 409, 629, 629, 0, 7, false},
}};

inline constexpr const char* default_record_file = "GENERAL1.DTA";
inline constexpr const char* default_index_file = "GENERAL1.IDX";
inline constexpr const char* logo_file = "LOGO1.FIG";
inline constexpr int logo_x = 202, logo_y = 183;
inline constexpr long logo_file_size = 15792;
inline constexpr int logo_panel_bottom = 320;  // panel 189,173-456,320
inline constexpr int print_footer_top = 428;   // footer box 4,428-635,458

}  // namespace records::edition1
