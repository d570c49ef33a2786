// The captions of the card form, per edition: labels without colons, padded
// with blanks to their row's cell count so that none touches its box. The record manager shows them
// on its form; the converter opens every line of its text file with them, so
// a change of wording moves both.
#pragma once

#include <array>
#include <string_view>

#include "common/texts/screen_text.h"

namespace texts::form {

#if CARDBASE_EDITION == 1
inline constexpr std::array<FreeText, 14> field_captions{{
    {"QSO date ", 12},
    {"Call sign ", 12},
    {"  Operator  ", 12},
    {"QTH", 12},
    {"Extra ", 12},
    {"Radio ", 12},
    {"Antenna(s)", 12},
    {"Extra ", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
}};
inline constexpr std::array<FreeText, 0> number_sentences{};
#else
inline constexpr std::array<FreeText, 12> field_captions{{
    {"Call sign ", 12},
    {"  Operator  ", 12},
    {"Band ", 12},
    {"Country", 12},
    {"QTH", 12},
    {"Rig/antenna", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
}};
// Cells 16 to 19 stay blank: the three-character value shows there. All
// three end in the same word, which the converter writes after the value.
inline constexpr std::array<FreeText, 3> number_sentences{{
    {"RST we sent          as logged", 64},
    {"RST we got           as logged", 64},
    {"Power, watts         as logged", 64},
}};
#endif

// The cells of a number sentence before the value.
inline constexpr std::size_t sentence_gap = 16;

// What stands before the value, without the blanks before the gap.
constexpr std::string_view sentence_opening(std::string_view sentence) {
    std::string_view head = sentence.substr(0, sentence_gap);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    return head;
}

// The word that ends a sentence, after the value.
constexpr std::string_view sentence_closing_word(std::string_view sentence) {
    while (!sentence.empty() && sentence.back() == ' ') sentence.remove_suffix(1);
    const std::size_t blank = sentence.rfind(' ');
    return blank == std::string_view::npos ? sentence : sentence.substr(blank + 1);
}

}  // namespace texts::form
