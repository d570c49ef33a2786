// The keyboard layout of the letter-set mode and the Alt signs.
//
// The letter rows are the standard Thai layout and sit beside
// the twenty ASCII rows every copy of this program has always had: the
// digits sit on the shifted keys, as on a Thai typewriter.
//
//   key        1    2    3    4    5    6    7    8    9    0    -    =
//   plain     206  "/"  "-"  190  180  215  219  163  179  166  162  168
//   shifted   "."  "1"  "2"  "3"  "4"  216  235  "5"  "6"  "7"  "8"  "9"
//
//   key        q    w    e    r    t    y    u    i    o    p    [    ]
//   plain     213  212  207  188  204  221  218  193  183  192  184  195
//   shifted   "0"  '"'  172  175  182  222  226  177  214  171  174  ","
//
//   key        a    s    d    f    g    h    j    k    l    ;    '
//   plain     189  200  161  178  208  225  224  206  199  196  165
//   shifted   194  164  173  210  170  223  227  198  197  169  "."
//
//   key        z    x    c    v    b    n    m    ,    .    /
//   plain     186  185  209  202  217  220  181  191  211  187
//   shifted   "("  ")"  167  203  "%"  228  "?"  176  201  205
//
// Three keys of the Thai layout give a character the letter set lacks; they
// give its look-alike or a code no other key gives: 1 (lakkhangyao) gives
// SARA AA as k does, Shift 7 (the baht sign) gives YAMAKKAN, and Shift /
// (lu) gives PHINTHU, whose own key B gives "%" here. Space, \ ` | ~, Enter
// and Backspace are not in the table and give themselves; the backquote
// switches the editor between the Thai letters and Latin letters.
#include <array>
#include <cstdint>

#include "common/letters/letters.h"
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

    // The letter rows: the standard Thai layout.
    // Digit row.
    {'1', 206}, {'4', 190}, {'5', 180}, {'6', 215}, {'^', 216}, {'7', 219},
    {'&', 235}, {'8', 163}, {'9', 179}, {'0', 166}, {'-', 162}, {'=', 168},
    // Top row.
    {'q', 213}, {'w', 212}, {'e', 207}, {'E', 172}, {'r', 188}, {'R', 175},
    {'t', 204}, {'T', 182}, {'y', 221}, {'Y', 222}, {'u', 218}, {'U', 226},
    {'i', 193}, {'I', 177}, {'o', 183}, {'O', 214}, {'p', 192}, {'P', 171},
    {'[', 184}, {'{', 174}, {']', 195},
    // Home row.
    {'a', 189}, {'A', 194}, {'s', 200}, {'S', 164}, {'d', 161}, {'D', 173},
    {'f', 178}, {'F', 210}, {'g', 208}, {'G', 170}, {'h', 225}, {'H', 223},
    {'j', 224}, {'J', 227}, {'k', 206}, {'K', 198}, {'l', 199}, {'L', 197},
    {';', 196}, {':', 169}, {'\'', 165},
    // Bottom row.
    {'z', 186}, {'x', 185}, {'c', 209}, {'C', 167}, {'v', 202}, {'V', 203},
    {'b', 217}, {'n', 220}, {'N', 228}, {'m', 181}, {',', 191}, {'<', 176},
    {'.', 211}, {'>', 201}, {'/', 187}, {'?', 205},
};
// clang-format on

constexpr bool is_letter_set_code(int c) { return letters::is_thai(static_cast<std::uint8_t>(c)); }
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
