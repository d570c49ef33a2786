/*
 * Checks the US keyboard table in both directions and the buffer that holds typed keys. pc_key()
 * turns a key and its modifiers into a character and scan code, or into nothing where no key event
 * results. key_event_for_char() and us_key_for_char() go the other way, from a character to the
 * event or to the key and Shift that type it. The buffer tests need no table: they push made-up
 * events, each with a flag that must come back with its key, and check order and limits.
 */
#include <gtest/gtest.h>

#include "platform/core/keyboard.h"

namespace plat {
namespace {

// One row of the table: the key and modifiers go in, ch and scan are expected out. The text in
// what appears only in failure messages, to tell the rows apart.
struct KeyCase {
    const char* what;
    PcKey key;
    Modifiers mods;
    std::uint8_t ch;
    std::uint8_t scan;
};

// Each helper turns on one modifier and leaves the others at their defaults. Rows that need two at
// once spell them out.
Modifiers shift() { return {.shift = true}; }
Modifiers ctrl() { return {.ctrl = true}; }
Modifiers alt() { return {.alt = true}; }
Modifiers caps() { return {.caps_lock = true}; }
Modifiers num() { return {.num_lock = true}; }

TEST(UsKeyTable, GivesTheBiosCodes) {
    // Alt wins over Ctrl, and Ctrl over Shift. Caps Lock touches letters only and cancels Shift,
    // so both together give 'a'. The keypad types digits when exactly one of Num Lock and Shift is
    // on: 7 with Num Lock is '7', with both it is Home again. The separate Home key ignores Num
    // Lock. Function keys change their scan code instead: F1 is 59, with Shift 84, with Ctrl 94.
    const KeyCase cases[] = {
        {"a", PcKey::a, {}, 'a', 0x1E},
        {"Shift-a", PcKey::a, shift(), 'A', 0x1E},
        {"Caps a", PcKey::a, caps(), 'A', 0x1E},
        {"Caps Shift-a is small", PcKey::a, {.shift = true, .caps_lock = true}, 'a', 0x1E},
        {"Caps leaves digits", PcKey::digit1, caps(), '1', 0x02},
        {"Ctrl-A", PcKey::a, ctrl(), 1, 0x1E},
        {"Ctrl-C", PcKey::c, ctrl(), 3, 0x2E},
        {"Ctrl-P", PcKey::p, ctrl(), 16, 0x19},
        {"Ctrl-Q", PcKey::q, ctrl(), 17, 0x10},
        {"Ctrl-Z", PcKey::z, ctrl(), 26, 0x2C},
        {"Ctrl-Shift-Q is still 17", PcKey::q, {.shift = true, .ctrl = true}, 17, 0x10},
        {"Alt-A", PcKey::a, alt(), 0, 0x1E},
        {"Alt-M", PcKey::m, alt(), 0, 0x32},
        {"Alt wins over Ctrl", PcKey::k, {.ctrl = true, .alt = true}, 0, 0x25},
        {"F1", PcKey::f1, {}, 0, 59},
        {"F3", PcKey::f3, {}, 0, 61},
        {"F10", PcKey::f10, {}, 0, 68},
        {"Shift-F1", PcKey::f1, shift(), 0, 84},
        {"Ctrl-F1", PcKey::f1, ctrl(), 0, 94},
        {"Alt-F10", PcKey::f10, alt(), 0, 113},
        {"Home", PcKey::home, {}, 0, 71},
        {"Up", PcKey::up, {}, 0, 72},
        {"PgUp", PcKey::page_up, {}, 0, 73},
        {"Left", PcKey::left, {}, 0, 75},
        {"Right", PcKey::right, {}, 0, 77},
        {"End", PcKey::end, {}, 0, 79},
        {"Down", PcKey::down, {}, 0, 80},
        {"PgDn", PcKey::page_down, {}, 0, 81},
        {"Ins", PcKey::insert, {}, 0, 82},
        {"Del", PcKey::del, {}, 0, 83},
        {"grey Home ignores Num Lock", PcKey::home, num(), 0, 71},
        {"Ctrl-Left", PcKey::left, ctrl(), 0, 0x73},
        {"Enter", PcKey::enter, {}, 13, 28},
        {"Ctrl-Enter", PcKey::enter, ctrl(), 10, 28},
        {"keypad Enter", PcKey::kp_enter, {}, 13, 28},
        {"Esc", PcKey::esc, {}, 27, 1},
        {"Backspace", PcKey::backspace, {}, 8, 14},
        {"Ctrl-Backspace", PcKey::backspace, ctrl(), 127, 14},
        {"Tab", PcKey::tab, {}, 9, 15},
        {"Shift-Tab", PcKey::tab, shift(), 0, 15},
        {"Space", PcKey::space, {}, 32, 57},
        {"Shift-Space", PcKey::space, shift(), 32, 57},
        {"digit 0", PcKey::digit0, {}, '0', 0x0B},
        {"digit 5", PcKey::digit5, {}, '5', 0x06},
        {"Shift-2", PcKey::digit2, shift(), '@', 0x03},
        {"Alt-1", PcKey::digit1, alt(), 0, 0x78},
        {"minus", PcKey::minus, {}, '-', 0x0C},
        {"Shift-equals", PcKey::equals, shift(), '+', 0x0D},
        {"Shift-quote", PcKey::apostrophe, shift(), '"', 0x28},
        {"backslash", PcKey::backslash, {}, '\\', 0x2B},
        {"Shift-backquote", PcKey::backquote, shift(), '~', 0x29},
        {"Shift-slash", PcKey::slash, shift(), '?', 0x35},
        {"keypad 7 with Num Lock", PcKey::kp_7, num(), '7', 71},
        {"keypad 7 without Num Lock is Home", PcKey::kp_7, {}, 0, 71},
        {"keypad 7, Num Lock and Shift is Home", PcKey::kp_7, {.shift = true, .num_lock = true}, 0, 71},
        {"keypad 2, Shift without Num Lock is 2", PcKey::kp_2, shift(), '2', 80},
        {"keypad 5 with Num Lock", PcKey::kp_5, num(), '5', 0x4C},
        {"keypad point with Num Lock", PcKey::kp_period, num(), '.', 83},
        {"keypad point without Num Lock is Del", PcKey::kp_period, {}, 0, 83},
        {"keypad 0 without Num Lock is Ins", PcKey::kp_0, {}, 0, 82},
        {"keypad plus", PcKey::kp_plus, {}, '+', 0x4E},
        {"keypad minus", PcKey::kp_minus, {}, '-', 0x4A},
    };
    for (const KeyCase& c : cases) {
        auto key = pc_key(c.key, c.mods);
        // Stops the test at the first row without a key, since the next lines read through the
        // optional.
        ASSERT_TRUE(key.has_value()) << c.what;
        EXPECT_EQ(key->ch, c.ch) << c.what;
        EXPECT_EQ(key->scan, c.scan) << c.what;
    }
}

// Nothing is different from an event with character 0, which is a real key such as F1 or Alt-A.
// Modifiers decide it too: keypad 5 gives '5' with Num Lock and nothing without, and Enter is lost
// only with Alt among the cases here.
TEST(UsKeyTable, GivesNothingWhereTheBiosReadDropsTheKey) {
    EXPECT_FALSE(pc_key(PcKey::f11, {}));
    EXPECT_FALSE(pc_key(PcKey::f12, shift()));
    EXPECT_FALSE(pc_key(PcKey::kp_5, {}));
    EXPECT_FALSE(pc_key(PcKey::kp_3, alt()));
    EXPECT_FALSE(pc_key(PcKey::enter, alt()));
    EXPECT_FALSE(pc_key(PcKey::digit1, ctrl()));
}

TEST(UsKeyTable, TypesEveryPrintableCharacterWithItsOwnKey) {
    // 32 to 126 is the whole of printable ASCII, from the blank to '~'. A scan code of 0 would
    // mean a character without a key behind it.
    for (int c = 32; c <= 126; ++c) {
        auto key = key_event_for_char(static_cast<char>(c));
        ASSERT_TRUE(key.has_value()) << c;
        EXPECT_EQ(key->ch, c);
        EXPECT_NE(key->scan, 0) << c;
    }
    EXPECT_EQ(key_event_for_char('A'), (KeyEvent{'A', 0x1E}));
    EXPECT_EQ(key_event_for_char('"'), (KeyEvent{'"', 0x28}));
    EXPECT_EQ(key_event_for_char(' '), (KeyEvent{' ', 0x39}));
    // Tab is accepted although it lies below the printable range, while the newline further down
    // is refused.
    EXPECT_EQ(key_event_for_char('\t'), (KeyEvent{9, 15}));
    // This lookup stops at the physical key and says whether Shift is needed: '_' sits on the
    // minus key with Shift.
    auto shifted = us_key_for_char('_');
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->key, PcKey::minus);
    EXPECT_TRUE(shifted->shift);
    EXPECT_FALSE(key_event_for_char('\x7f'));
    // Where char is signed this value is negative, so a table lookup has to check the range before
    // using it as an index.
    EXPECT_FALSE(key_event_for_char('\xe9'));
    EXPECT_FALSE(key_event_for_char('\n'));
}

// Fifteen is the limit of the PC's BIOS buffer, a ring of sixteen places that keeps one free to
// tell full from empty.
TEST(KeyBuffer, HoldsFifteenKeysFirstInFirstOut) {
    KeyBuffer buffer;
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(buffer.push({static_cast<std::uint8_t>('a' + i), 1}, i % 2 == 0));
    EXPECT_TRUE(buffer.full());
    // A push into a full buffer returns false and changes nothing: no 'z' turns up in the order
    // checked at the end.
    EXPECT_FALSE(buffer.push({'z', 1}));
    EXPECT_EQ(buffer.size(), 15u);
    // Each round takes one key out and puts one in, so the buffer is full again every time. With
    // the first fifteen that makes eighteen accepted pushes, more than there are places, and the
    // write position has to wrap.
    for (int round = 0; round < 3; ++round) {  // around the ring
        bool scripted = false;
        KeyEvent key = buffer.pop(&scripted);
        EXPECT_EQ(key.ch, 'a' + round);
        // The flag was set for even i in the filling loop, so 'a' and 'c' come back as scripted
        // and 'b' does not.
        EXPECT_EQ(scripted, round % 2 == 0);
        EXPECT_TRUE(buffer.push({static_cast<std::uint8_t>('A' + round), 2}));
    }
    // Looking at the front must not remove it: 'd' is still the first key of the order below.
    EXPECT_EQ(buffer.front().ch, 'd');
    std::string order;
    while (!buffer.empty()) order += static_cast<char>(buffer.pop().ch);
    // Three of the fifteen are gone, which leaves d to o, and then the three pushed in the rounds.
    EXPECT_EQ(order, "defghijklmnoABC");
}

}  // namespace
}  // namespace plat
