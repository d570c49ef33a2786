/*
 * Turns a physical key plus its modifiers into the character and scan code pair the BIOS would
 * deliver, and holds the type-ahead ring buffer. pc_key() tries three sources in turn: the letter
 * arrays, the keypad digit table, then the table of all other keys, and a Code with a negative
 * character becomes an empty result on the way out. Typing a character runs the same tables
 * backwards: us_key_for_char() finds key and Shift state, and key_event_for_char() feeds them to
 * pc_key(). The tables are constant, so the only mutable state is inside each KeyBuffer.
 */
#include "platform/core/keyboard.h"

#include <cassert>

namespace plat {
namespace {

// One state of a key: a character code and a scan code, or nothing.
struct Code {
    // Wider than a byte so that -1 stays distinct from every real character. 0 is a real value
    // here: it marks keys known by scan code alone, such as F1.
    std::int16_t ch;  // -1: the BIOS delivers nothing
    std::uint8_t scan;
};
constexpr Code none{-1, 0};

// What a key gives plain, with Shift, with Ctrl and with Alt.
struct KeyCodes {
    Code plain, shifted, ctrl, alt;
};

// For keys on which Shift changes nothing. Ctrl and Alt deliver nothing unless the caller passes a
// code for them.
constexpr KeyCodes same_ch(std::uint8_t ch, std::uint8_t scan, Code ctrl = none, Code alt = none) {
    return {{ch, scan}, {ch, scan}, ctrl, alt};
}
constexpr KeyCodes printable(char plain, char shifted, std::uint8_t scan, Code ctrl = none, Code alt = none) {
    return {{static_cast<std::uint8_t>(plain), scan}, {static_cast<std::uint8_t>(shifted), scan}, ctrl, alt};
}
// Character 0 leaves the scan code to identify the key. Alt with such a key always delivers
// nothing.
constexpr KeyCodes extended(std::uint8_t scan, Code ctrl = none) {
    return {{0, scan}, {0, scan}, ctrl, none};
}
// The four ranges don't follow on from one another, so each needs its own base. F10 (n = 9) gives
// 68 plain, 93 with Shift, 103 with Ctrl and 113 with Alt.
constexpr KeyCodes function_key(int n) {  // n from 0: F1
    return {{0, static_cast<std::uint8_t>(59 + n)},
            {0, static_cast<std::uint8_t>(84 + n)},
            {0, static_cast<std::uint8_t>(94 + n)},
            {0, static_cast<std::uint8_t>(104 + n)}};
}

// The scan codes of the letters, a to z.
constexpr std::uint8_t letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Alphabetical, in step with letter_scan, so one index serves both. PcKey itself runs in keyboard
// rows (q, w, e, ...), so a letter's index can't be had by subtracting enum values.
constexpr PcKey letter_keys[26] = {
    PcKey::a, PcKey::b, PcKey::c, PcKey::d, PcKey::e, PcKey::f, PcKey::g, PcKey::h, PcKey::i,
    PcKey::j, PcKey::k, PcKey::l, PcKey::m, PcKey::n, PcKey::o, PcKey::p, PcKey::q, PcKey::r,
    PcKey::s, PcKey::t, PcKey::u, PcKey::v, PcKey::w, PcKey::x, PcKey::y, PcKey::z,
};

int letter_index(PcKey key) {
    for (int i = 0; i < 26; ++i)
        if (letter_keys[i] == key) return i;
    return -1;
}

// Differs from `none`: the character is 0, not -1, so an event is still delivered.
constexpr Code alt_code(std::uint8_t scan) { return {0, scan}; }

// clang-format off
// Every key but the letters and the keypad's digit keys.
std::optional<KeyCodes> key_codes(PcKey key) {
    switch (key) {
    case PcKey::esc: return same_ch(27, 0x01, {27, 0x01});
    case PcKey::f1: return function_key(0);
    case PcKey::f2: return function_key(1);
    case PcKey::f3: return function_key(2);
    case PcKey::f4: return function_key(3);
    case PcKey::f5: return function_key(4);
    case PcKey::f6: return function_key(5);
    case PcKey::f7: return function_key(6);
    case PcKey::f8: return function_key(7);
    case PcKey::f9: return function_key(8);
    case PcKey::f10: return function_key(9);
    case PcKey::f11:
    case PcKey::f12: return std::nullopt;  // only the extended read service knows them
    case PcKey::backquote: return printable('`', '~', 0x29);
    case PcKey::digit1: return printable('1', '!', 0x02, none, alt_code(0x78));
    // Among the digits only 2 and 6 have a Ctrl code. For 2 the character is 0, which still counts
    // as a key, while the `none` on its neighbours means no event.
    case PcKey::digit2: return printable('2', '@', 0x03, {0, 0x03}, alt_code(0x79));
    case PcKey::digit3: return printable('3', '#', 0x04, none, alt_code(0x7A));
    case PcKey::digit4: return printable('4', '$', 0x05, none, alt_code(0x7B));
    case PcKey::digit5: return printable('5', '%', 0x06, none, alt_code(0x7C));
    case PcKey::digit6: return printable('6', '^', 0x07, {0x1E, 0x07}, alt_code(0x7D));
    case PcKey::digit7: return printable('7', '&', 0x08, none, alt_code(0x7E));
    case PcKey::digit8: return printable('8', '*', 0x09, none, alt_code(0x7F));
    case PcKey::digit9: return printable('9', '(', 0x0A, none, alt_code(0x80));
    case PcKey::digit0: return printable('0', ')', 0x0B, none, alt_code(0x81));
    case PcKey::minus: return printable('-', '_', 0x0C, {0x1F, 0x0C}, alt_code(0x82));
    case PcKey::equals: return printable('=', '+', 0x0D, none, alt_code(0x83));
    case PcKey::backspace: return same_ch(8, 0x0E, {0x7F, 0x0E});
    // Shift-Tab keeps the scan code but delivers character 0, so none of the helpers above fits.
    case PcKey::tab: return KeyCodes{{9, 0x0F}, {0, 0x0F}, none, none};
    case PcKey::left_bracket: return printable('[', '{', 0x1A, {0x1B, 0x1A});
    case PcKey::right_bracket: return printable(']', '}', 0x1B, {0x1D, 0x1B});
    case PcKey::backslash: return printable('\\', '|', 0x2B, {0x1C, 0x2B});
    case PcKey::semicolon: return printable(';', ':', 0x27);
    case PcKey::apostrophe: return printable('\'', '"', 0x28);
    case PcKey::enter: return same_ch(13, 0x1C, {10, 0x1C});
    case PcKey::comma: return printable(',', '<', 0x33);
    case PcKey::period: return printable('.', '>', 0x34);
    case PcKey::slash: return printable('/', '?', 0x35);
    case PcKey::space: return same_ch(32, 0x39, {32, 0x39}, {32, 0x39});
    case PcKey::insert: return extended(0x52);
    case PcKey::del: return extended(0x53);
    case PcKey::home: return extended(0x47, {0, 0x77});
    case PcKey::end: return extended(0x4F, {0, 0x75});
    case PcKey::page_up: return extended(0x49, {0, 0x84});
    case PcKey::page_down: return extended(0x51, {0, 0x76});
    case PcKey::up: return extended(0x48);
    case PcKey::down: return extended(0x50);
    case PcKey::left: return extended(0x4B, {0, 0x73});
    case PcKey::right: return extended(0x4D, {0, 0x74});
    case PcKey::kp_enter: return same_ch(13, 0x1C, {10, 0x1C});
    case PcKey::kp_plus: return same_ch('+', 0x4E);
    case PcKey::kp_minus: return same_ch('-', 0x4A);
    case PcKey::kp_multiply: return same_ch('*', 0x37);
    case PcKey::kp_divide: return same_ch('/', 0x35);
    // Letters and keypad digits end here too; pc_key() has to deal with them before it asks this
    // table.
    default: return std::nullopt;
    }
}

// The keypad's digit keys: the digit they type and the cursor key they are.
struct KeypadKey {
    char digit;
    // Empty for keypad 5, which has no cursor key behind it.
    std::optional<PcKey> cursor;
    std::uint8_t scan;
};

std::optional<KeypadKey> keypad_key(PcKey key) {
    switch (key) {
    case PcKey::kp_0: return KeypadKey{'0', PcKey::insert, 0x52};
    case PcKey::kp_1: return KeypadKey{'1', PcKey::end, 0x4F};
    case PcKey::kp_2: return KeypadKey{'2', PcKey::down, 0x50};
    case PcKey::kp_3: return KeypadKey{'3', PcKey::page_down, 0x51};
    case PcKey::kp_4: return KeypadKey{'4', PcKey::left, 0x4B};
    case PcKey::kp_5: return KeypadKey{'5', std::nullopt, 0x4C};
    case PcKey::kp_6: return KeypadKey{'6', PcKey::right, 0x4D};
    case PcKey::kp_7: return KeypadKey{'7', PcKey::home, 0x47};
    case PcKey::kp_8: return KeypadKey{'8', PcKey::up, 0x48};
    case PcKey::kp_9: return KeypadKey{'9', PcKey::page_up, 0x49};
    case PcKey::kp_period: return KeypadKey{'.', PcKey::del, 0x53};
    default: return std::nullopt;
    }
}
// clang-format on

std::optional<KeyEvent> to_event(Code code) {
    // Tests for below zero, not for zero, or the function and cursor keys would be lost.
    if (code.ch < 0) return std::nullopt;
    return KeyEvent{static_cast<std::uint8_t>(code.ch), code.scan};
}

// Printable keys of the main block, for typing characters.
constexpr PcKey typing_keys[] = {
    PcKey::backquote, PcKey::digit1,    PcKey::digit2,     PcKey::digit3,       PcKey::digit4,
    PcKey::digit5,    PcKey::digit6,    PcKey::digit7,     PcKey::digit8,       PcKey::digit9,
    PcKey::digit0,    PcKey::minus,     PcKey::equals,     PcKey::left_bracket, PcKey::right_bracket,
    PcKey::backslash, PcKey::semicolon, PcKey::apostrophe, PcKey::comma,        PcKey::period,
    PcKey::slash,     PcKey::space,
};

}  // namespace

std::optional<KeyEvent> pc_key(PcKey key, Modifiers mods) {
    if (int li = letter_index(key); li >= 0) {
        std::uint8_t scan = letter_scan[li];
        // The order of these tests sets the precedence: Alt hides Ctrl, and Ctrl hides Shift and
        // Caps Lock.
        if (mods.alt) return KeyEvent{0, scan};
        // Ctrl-Q: q has index 16, so the character is 17 with scan code 0x10.
        if (mods.ctrl) return KeyEvent{static_cast<std::uint8_t>(li + 1), scan};
        // Shift and Caps Lock cancel each other: with both on, the letter comes out in lower case.
        bool upper = mods.shift != mods.caps_lock;
        return KeyEvent{static_cast<std::uint8_t>((upper ? 'A' : 'a') + li), scan};
    }
    if (auto pad = keypad_key(key)) {
        if (mods.alt) return std::nullopt;  // Alt with keypad digits composes codes; not ours
        // Shift reverses Num Lock for the moment. Keypad 7 gives '7' with Num Lock alone, Home
        // with Num Lock and Shift, and '7' again with Shift alone.
        bool digits = mods.num_lock != mods.shift;
        if (mods.ctrl || !digits) {
            if (!pad->cursor) return std::nullopt;
            // Only Ctrl is carried over. Ctrl with keypad 7 becomes Ctrl-Home, scan code 0x77. The
            // recursion goes one level deep, since no cursor key is a letter or a keypad key.
            Modifiers plain;
            plain.ctrl = mods.ctrl;
            return pc_key(*pad->cursor, plain);
        }
        return KeyEvent{static_cast<std::uint8_t>(pad->digit), pad->scan};
    }
    auto codes = key_codes(key);
    if (!codes) return std::nullopt;
    if (mods.alt) return to_event(codes->alt);
    if (mods.ctrl) return to_event(codes->ctrl);
    if (mods.shift) return to_event(codes->shifted);
    return to_event(codes->plain);
}

std::optional<TypedChar> us_key_for_char(char c) {
    if (c >= 'a' && c <= 'z') return TypedChar{letter_keys[c - 'a'], false};
    if (c >= 'A' && c <= 'Z') return TypedChar{letter_keys[c - 'A'], true};
    // These characters have keys that are absent from typing_keys, so the search below wouldn't
    // find them.
    switch (c) {
        case 8:
            return TypedChar{PcKey::backspace, false};
        case 9:
            return TypedChar{PcKey::tab, false};
        case 13:
            return TypedChar{PcKey::enter, false};
        case 27:
            return TypedChar{PcKey::esc, false};
        default:
            break;
    }
    // Leaving the keypad out of the list makes each character resolve to the main block: '*' is
    // Shift-8 with scan code 0x09, not the keypad's 0x37.
    for (PcKey key : typing_keys) {
        auto codes = key_codes(key);
        // The table holds bytes as 0..255, so a char that may be signed is converted before
        // comparing. Plain is tested first, which makes the space bar come back without Shift.
        if (codes->plain.ch == static_cast<unsigned char>(c)) return TypedChar{key, false};
        if (codes->shifted.ch == static_cast<unsigned char>(c)) return TypedChar{key, true};
    }
    return std::nullopt;
}

std::optional<KeyEvent> key_event_for_char(char c) {
    auto typed = us_key_for_char(c);
    if (!typed) return std::nullopt;
    Modifiers mods;
    mods.shift = typed->shift;
    return pc_key(typed->key, mods);
}

bool KeyBuffer::push(KeyEvent key, bool scripted) {
    if (full()) return false;
    // The free slot follows the newest entry and wraps: with head_ 13 and four keys stored, the
    // next goes to slot (13 + 4) % 15 = 2.
    entries_[(head_ + count_) % capacity] = {key, scripted};
    ++count_;
    return true;
}

// Check empty() first: count_ is unsigned and would wrap below zero. `scripted` may be null when
// the caller doesn't care who typed the key.
KeyEvent KeyBuffer::pop(bool* scripted) {
    assert(!empty());
    const Entry& entry = entries_[head_];
    if (scripted) *scripted = entry.scripted;
    head_ = (head_ + 1) % capacity;
    --count_;
    // The reference still holds the removed key, because moving head_ doesn't touch the slot; the
    // key is copied out before any later push can reuse it.
    return entry.key;
}

}  // namespace plat
