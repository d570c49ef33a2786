// The letter set: what each code is. Codes 32..126 are ASCII; 161..228 and
// 235 are the Thai script in the order of an old 8-bit Thai code (not
// TIS-620); the 17 Alt codes are signs. This table is the one place that
// knows the letters: the glyphs' checks, the keyboard's letter rows and every
// text that leaves or enters the programs go through it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace letters {

enum class Kind : std::uint8_t {
    none,               // no character: 0..31, 127 and the unused codes
    ascii,              // 32..126, each itself
    spacing,            // a Thai letter, vowel or sign that takes a cell
    mark_below,         // drawn under the cell before
    mark_above,         // drawn over the cell before
    lifted_mark_below,  // a mark below that the lift rule moves
    lifted_mark_above,  // a mark above that the lift rule moves: the tones and their like
    alt_sign,           // one of the 17 signs typed with Alt
};

struct Letter {
    std::uint8_t code;
    Kind kind;
    char32_t unicode;
    std::string_view name;  // the character's name in lower case, as Unicode gives it
};

inline constexpr std::uint8_t sara_am = 207;

// clang-format off
inline constexpr Letter table[] = {
    {161, Kind::spacing, 0x0E01, "ko kai"},
    {162, Kind::spacing, 0x0E02, "kho khai"},
    {163, Kind::spacing, 0x0E04, "kho khwai"},
    {164, Kind::spacing, 0x0E06, "kho rakhang"},
    {165, Kind::spacing, 0x0E07, "ngo ngu"},
    {166, Kind::spacing, 0x0E08, "cho chan"},
    {167, Kind::spacing, 0x0E09, "cho ching"},
    {168, Kind::spacing, 0x0E0A, "cho chang"},
    {169, Kind::spacing, 0x0E0B, "so so"},
    {170, Kind::spacing, 0x0E0C, "cho choe"},
    {171, Kind::spacing, 0x0E0D, "yo ying"},
    {172, Kind::spacing, 0x0E0E, "do chada"},
    {173, Kind::spacing, 0x0E0F, "to patak"},
    {174, Kind::spacing, 0x0E10, "tho than"},
    {175, Kind::spacing, 0x0E11, "tho nangmontho"},
    {176, Kind::spacing, 0x0E12, "tho phuthao"},
    {177, Kind::spacing, 0x0E13, "no nen"},
    {178, Kind::spacing, 0x0E14, "do dek"},
    {179, Kind::spacing, 0x0E15, "to tao"},
    {180, Kind::spacing, 0x0E16, "tho thung"},
    {181, Kind::spacing, 0x0E17, "tho thahan"},
    {182, Kind::spacing, 0x0E18, "tho thong"},
    {183, Kind::spacing, 0x0E19, "no nu"},
    {184, Kind::spacing, 0x0E1A, "bo baimai"},
    {185, Kind::spacing, 0x0E1B, "po pla"},
    {186, Kind::spacing, 0x0E1C, "pho phung"},
    {187, Kind::spacing, 0x0E1D, "fo fa"},
    {188, Kind::spacing, 0x0E1E, "pho phan"},
    {189, Kind::spacing, 0x0E1F, "fo fan"},
    {190, Kind::spacing, 0x0E20, "pho samphao"},
    {191, Kind::spacing, 0x0E21, "mo ma"},
    {192, Kind::spacing, 0x0E22, "yo yak"},
    {193, Kind::spacing, 0x0E23, "ro rua"},
    {194, Kind::spacing, 0x0E24, "ru"},
    {195, Kind::spacing, 0x0E25, "lo ling"},
    {196, Kind::spacing, 0x0E27, "wo waen"},
    {197, Kind::spacing, 0x0E28, "so sala"},
    {198, Kind::spacing, 0x0E29, "so rusi"},
    {199, Kind::spacing, 0x0E2A, "so sua"},
    {200, Kind::spacing, 0x0E2B, "ho hip"},
    {201, Kind::spacing, 0x0E2C, "lo chula"},
    {202, Kind::spacing, 0x0E2D, "o ang"},
    {203, Kind::spacing, 0x0E2E, "ho nokhuk"},
    {204, Kind::spacing, 0x0E30, "sara a"},
    {205, Kind::lifted_mark_below, 0x0E3A, "phinthu"},
    {206, Kind::spacing, 0x0E32, "sara aa"},
    {207, Kind::spacing, 0x0E33, "sara am"},
    {208, Kind::spacing, 0x0E40, "sara e"},
    {209, Kind::spacing, 0x0E41, "sara ae"},
    {210, Kind::spacing, 0x0E42, "sara o"},
    {211, Kind::spacing, 0x0E43, "sara ai maimuan"},
    {212, Kind::spacing, 0x0E44, "sara ai maimalai"},
    {213, Kind::spacing, 0x0E46, "maiyamok"},
    {214, Kind::spacing, 0x0E2F, "paiyannoi"},
    {215, Kind::mark_below, 0x0E38, "sara u"},
    {216, Kind::mark_below, 0x0E39, "sara uu"},
    {217, Kind::mark_above, 0x0E34, "sara i"},
    {218, Kind::mark_above, 0x0E35, "sara ii"},
    {219, Kind::mark_above, 0x0E36, "sara ue"},
    {220, Kind::mark_above, 0x0E37, "sara uee"},
    {221, Kind::mark_above, 0x0E31, "mai han-akat"},
    {222, Kind::lifted_mark_above, 0x0E4D, "nikhahit"},
    {223, Kind::mark_above, 0x0E47, "maitaikhu"},
    {224, Kind::lifted_mark_above, 0x0E48, "mai ek"},
    {225, Kind::lifted_mark_above, 0x0E49, "mai tho"},
    {226, Kind::lifted_mark_above, 0x0E4A, "mai tri"},
    {227, Kind::lifted_mark_above, 0x0E4B, "mai chattawa"},
    {228, Kind::lifted_mark_above, 0x0E4C, "thanthakhat"},
    {235, Kind::lifted_mark_above, 0x0E4E, "yamakkan"},
    // The Alt signs: the sign each one's glyph in the card manager shows.
    {128, Kind::alt_sign, 0x20AC, "euro sign"},
    {129, Kind::alt_sign, 0x00A3, "pound sign"},
    {130, Kind::alt_sign, 0x00A5, "yen sign"},
    {131, Kind::alt_sign, 0x00A2, "cent sign"},
    {132, Kind::alt_sign, 0x00A7, "section sign"},
    {133, Kind::alt_sign, 0x00B6, "pilcrow sign"},
    {135, Kind::alt_sign, 0x00B0, "degree sign"},
    {136, Kind::alt_sign, 0x00B1, "plus-minus sign"},
    {137, Kind::alt_sign, 0x00D7, "multiplication sign"},
    {138, Kind::alt_sign, 0x00F7, "division sign"},
    {139, Kind::alt_sign, 0x00BF, "inverted question mark"},
    {140, Kind::alt_sign, 0x00A1, "inverted exclamation mark"},
    {143, Kind::alt_sign, 0x00AB, "left-pointing double angle quotation mark"},
    {144, Kind::alt_sign, 0x00BB, "right-pointing double angle quotation mark"},
    {147, Kind::alt_sign, 0x2022, "bullet"},
    {150, Kind::alt_sign, 0x00A4, "currency sign"},
    {151, Kind::alt_sign, 0x2020, "dagger"},
};
// clang-format on

inline constexpr int thai_codes = 69;
inline constexpr int alt_codes = 17;

// The entry of a code above 127, or nullptr.
constexpr const Letter* find(std::uint8_t code) {
    for (const Letter& l : table)
        if (l.code == code) return &l;
    return nullptr;
}

constexpr Kind kind_of(std::uint8_t code) {
    if (code >= 32 && code <= 126) return Kind::ascii;
    const Letter* l = find(code);
    return l == nullptr ? Kind::none : l->kind;
}

// Every code's character, 0 for a code without one, looked up at once.
inline constexpr std::array<char32_t, 256> unicode_by_code = [] {
    std::array<char32_t, 256> t{};
    for (int c = 32; c <= 126; ++c) t[static_cast<std::size_t>(c)] = static_cast<char32_t>(c);
    for (const Letter& l : table) t[l.code] = l.unicode;
    return t;
}();

constexpr char32_t unicode_of(std::uint8_t code) { return unicode_by_code[code]; }

// The code of a character; -1 when the letter set lacks it.
constexpr int code_of(char32_t u) {
    if (u >= 32 && u <= 126) return static_cast<int>(u);
    for (const Letter& l : table)
        if (l.unicode == u) return l.code;
    return -1;
}

constexpr bool is_thai(std::uint8_t code) { return (code >= 161 && code <= 228) || code == 235; }
// A tone mark that Unicode puts before SARA AM over the same consonant.
constexpr bool goes_before_sara_am(std::uint8_t code) { return code >= 224 && code <= 227; }

// The codes in Unicode's order: SARA AM moves behind a run of tone marks
// stored after it (as typed), so "no nu, sara am, mai tho" comes out as
// U+0E19 U+0E49 U+0E33. A text already in that order stays as it is.
std::string unicode_order(std::string_view codes);
// Stored order back from Unicode's: a run of tone marks before SARA AM moves
// behind it, as the card manager has it typed.
std::string typed_order(std::string_view codes);

void append_utf8(std::string& out, char32_t u);
// The same at `out`, which has room for 4 bytes; returns the end.
char* put_utf8(char32_t u, char* out);

// Codes as UTF-8, in Unicode's order. A code without a character becomes
// U+FFFD and is counted in `unknown`.
std::string to_utf8(std::string_view codes, int& unknown);
// The same added to `out`, for a listing of many texts.
void append_utf8(std::string& out, std::string_view codes, int& unknown);
// The same at `out`, which has room for utf8_room(codes.size()) bytes;
// returns the end.
constexpr std::size_t utf8_room(std::size_t codes) { return 4 * codes; }
char* put_utf8(std::string_view codes, char* out, int& unknown);

// UTF-8 from outside as codes in typed order. Thai digits become ASCII
// digits; a Latin letter with a diacritic becomes its base letter (counted in
// `folded`); any other character the set lacks, a control character and a
// byte that is not UTF-8 make the text unusable: `missing` names the first.
struct FromUtf8 {
    std::string codes;
    int folded = 0;
    bool ok = true;
    char32_t missing = 0;  // the first character the set lacks (U+FFFD for bad bytes)
};
FromUtf8 from_utf8(std::string_view utf8);

// "U+0E01" and the like.
std::string code_point_name(char32_t u);

}  // namespace letters
