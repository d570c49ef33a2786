// The keyboard layout of the letter-set mode and the Alt signs.
//
// The letters run along the rows of letter keys in code order, home row
// first, so that the alphabet can be learnt row by row; the signs that go
// with a letter sit on the punctuation and digit keys around them: spacing
// signs on the right of the home and top rows, the marks below the letter on
// the bottom row, the marks above it on the digit row. Twenty keys give the
// ASCII digits and punctuation a text needs.
//
//   key        1    2    3    4    5    6    7    8    9    0    -    =
//   plain     217  "/"  "-"  218  219  220  221  224  225  226  227  228
//   shifted   "."  "1"  "2"  "3"  "4"  222  223  "5"  "6"  "7"  "8"  "9"
//
//   key        q    w    e    r    t    y    u    i    o    p    [    ]
//   plain     170  171  172  173  174  175  176  177  178  179  207  213
//   shifted   "0"  '"'  196  197  198  199  200  201  202  203  235  ","
//
//   key        a    s    d    f    g    h    j    k    l    ;    '
//   plain     161  162  163  164  165  166  167  168  169  204  206
//   shifted   187  188  189  190  191  192  193  194  195  214  "."
//
//   key        z    x    c    v    b    n    m    ,    .    /
//   plain     180  181  182  183  184  185  186  215  216  205
//   shifted   "("  ")"  208  209  "%"  210  "?"  211  212  205
//
// The key / gives 205 with and without Shift: the one code two keys give.
// Space, \ ` | ~, Enter and Backspace are not in the table and give
// themselves; the backquote switches the editor between the letter set and
// Latin letters.
#include <array>
#include <cstdint>

#include "common/screen/line_editor.h"

namespace screen {

namespace {

struct LayoutRow {
    char key;
    std::uint8_t code;
};

// clang-format off
constexpr LayoutRow layout_rows[] = {
    // ASCII: the digits, the full stop and the signs of numbers and dates.
    {'!', '.'}, {'"', '.'}, {'#', '2'}, {'$', '3'}, {'%', '4'},
    {'(', '6'}, {')', '7'}, {'*', '5'}, {'+', '9'}, {'2', '/'},
    {'@', '1'}, {'B', '%'}, {'M', '?'}, {'Q', '0'}, {'3', '-'},
    {'X', ')'}, {'Z', '('}, {'_', '8'}, {'}', ','}, {'W', '"'},

    // Home row, plain: the first nine letters.
    {'a', 161}, {'s', 162}, {'d', 163}, {'f', 164}, {'g', 165},
    {'h', 166}, {'j', 167}, {'k', 168}, {'l', 169},
    // Top row, plain.
    {'q', 170}, {'w', 171}, {'e', 172}, {'r', 173}, {'t', 174},
    {'y', 175}, {'u', 176}, {'i', 177}, {'o', 178}, {'p', 179},
    // Bottom row, plain.
    {'z', 180}, {'x', 181}, {'c', 182}, {'v', 183}, {'b', 184},
    {'n', 185}, {'m', 186},
    // Home row, shifted.
    {'A', 187}, {'S', 188}, {'D', 189}, {'F', 190}, {'G', 191},
    {'H', 192}, {'J', 193}, {'K', 194}, {'L', 195},
    // Top row, shifted (Q and W give ASCII).
    {'E', 196}, {'R', 197}, {'T', 198}, {'Y', 199}, {'U', 200},
    {'I', 201}, {'O', 202}, {'P', 203},
    // Bottom row, shifted: 208 to 212 left to right between the ASCII keys.
    {'C', 208}, {'V', 209}, {'N', 210}, {'<', 211}, {'>', 212},

    // Spacing signs, right of the home and top rows.
    {';', 204}, {'\'', 206}, {'[', 207}, {']', 213}, {':', 214},
    // Marks below the letter, on the bottom row; / gives 205 with or
    // without Shift.
    {',', 215}, {'.', 216}, {'/', 205}, {'?', 205},
    // Marks above the letter, on the digit row: the vowel signs on 1 4 5 6 7,
    // the two others on Shift 6 and Shift 7, the five that stack above them
    // on 8 9 0 - =, and 235 on Shift [.
    {'1', 217}, {'4', 218}, {'5', 219}, {'6', 220}, {'7', 221},
    {'^', 222}, {'&', 223},
    {'8', 224}, {'9', 225}, {'0', 226}, {'-', 227}, {'=', 228},
    {'{', 235},
};
// clang-format on

constexpr bool is_letter_set_code(int c) { return (c >= 161 && c <= 228) || c == 235; }
constexpr bool passes_unchanged(int key) {
    return key == ' ' || key == '\\' || key == '`' || key == '|' || key == '~';
}

// The table's shape, checked when it is compiled: every printable key but
// those that pass unchanged once; twenty ASCII rows; the letter rows reach
// every letter-set code, one of them from two keys.
constexpr bool layout_is_complete() {
    std::array<int, 256> keys{};
    std::array<int, 256> codes{};
    int ascii_rows = 0;
    for (const LayoutRow& row : layout_rows) {
        const auto key = static_cast<unsigned char>(row.key);
        if (key < 33 || key > 126 || passes_unchanged(key)) return false;
        if (++keys[key] > 1) return false;
        if (row.code < 128) {
            if (row.code < 32) return false;
            ++ascii_rows;
        } else if (!is_letter_set_code(row.code)) {
            return false;
        } else {
            ++codes[row.code];
        }
    }
    int doubled = 0;
    for (int c = 128; c < 256; ++c) {
        if (is_letter_set_code(c) && codes[c] == 0) return false;
        if (codes[c] == 2) ++doubled;
        if (codes[c] > 2) return false;
    }
    return ascii_rows == 20 && doubled == 1;
}
static_assert(std::size(layout_rows) == 90);
static_assert(layout_is_complete());

constexpr std::array<std::uint8_t, 256> make_layout() {
    std::array<std::uint8_t, 256> t{};
    for (int k = 0; k < 256; ++k) t[k] = static_cast<std::uint8_t>(k);
    for (const LayoutRow& row : layout_rows) t[static_cast<unsigned char>(row.key)] = row.code;
    return t;
}
constexpr std::array<std::uint8_t, 256> layout = make_layout();

// Alt with a letter key, by the key's scan code.
struct AltRow {
    std::uint8_t scan;
    std::uint8_t code;
};
constexpr AltRow alt_rows[] = {
    {16, 131},  // Q
    {17, 130},  // W
    {18, 136},  // E
    {19, 137},  // R
    {20, 138},  // T
    {22, 129},  // U
    {23, 139},  // I
    {24, 147},  // O
    {30, 132},  // A
    {32, 143},  // D
    {33, 144},  // F
    {35, 150},  // H
    {37, 140},  // K
    {44, 133},  // Z
    {45, 128},  // X
    {46, 135},  // C
    {48, 151},  // B
};
static_assert(std::size(alt_rows) == 17);

}  // namespace

std::uint8_t layout_code(std::uint8_t key) { return layout[key]; }

std::uint8_t alt_code(std::uint8_t scan) {
    for (const AltRow& row : alt_rows)
        if (row.scan == scan) return row.code;
    return 0;
}

}  // namespace screen
