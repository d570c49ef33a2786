// The PC keyboard as the BIOS keyboard service sees it: the US key table
// (what each physical key gives with Shift, Ctrl, Alt, Caps Lock and Num Lock)
// and the 15-key type-ahead buffer.
//
// A window backend maps each host key by its physical position on a US
// keyboard to a PcKey, whatever the host's layout, asks pc_key() what the
// BIOS would deliver and passes the result to EventSink::key_typed. Keys for
// which pc_key() gives nothing (Shift alone, F11, Alt with Enter, ...) are
// not passed on: the BIOS read service drops them too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/core/backend.h"

namespace plat {

// Physical keys, named by their legends on a US keyboard.
// clang-format off
enum class PcKey : std::uint8_t {
    esc,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    // The main block, row by row.
    backquote, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9, digit0,
    minus, equals, backspace,
    tab, q, w, e, r, t, y, u, i, o, p, left_bracket, right_bracket, backslash,
    a, s, d, f, g, h, j, k, l, semicolon, apostrophe, enter,
    z, x, c, v, b, n, m, comma, period, slash,
    space,
    // The separate cursor block; Num Lock does not touch these.
    insert, del, home, end, page_up, page_down, up, down, left, right,
    // The numeric keypad.
    kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9, kp_period,
    kp_enter, kp_plus, kp_minus, kp_multiply, kp_divide,
};
// clang-format on

// Which modifier keys are held or locked when the key goes down.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps_lock = false;
    bool num_lock = false;
};

// What the BIOS read service (function 0) delivers for `key` pressed with
// `mods`: character code and scan code. Alt wins over Ctrl, Ctrl over Shift.
// Letters follow Shift and Caps Lock; Ctrl with a letter gives 1..26 and
// Alt with a letter gives 0 and the letter's scan code; F1..F10 give 0 and
// 59..68 (Shift 84.., Ctrl 94.., Alt 104..); the cursor keys give 0 and
// their scan code; the keypad gives digits (same scan codes) when Num Lock
// is on and Shift is not held, else the cursor keys. Empty when the BIOS
// delivers nothing for the combination (F11, F12, keypad 5 without Num
// Lock, Alt with a keypad key, ...).
std::optional<KeyEvent> pc_key(PcKey key, Modifiers mods);

// The key, with or without Shift, that types character `c` on a US
// keyboard: printable ASCII (32..126) and the control characters of their
// own keys (8 Backspace, 9 Tab, 13 Enter, 27 Esc). Empty for anything else.
struct TypedChar {
    PcKey key;
    bool shift;
};
std::optional<TypedChar> us_key_for_char(char c);
// The same, as the key event the BIOS delivers for it.
std::optional<KeyEvent> key_event_for_char(char c);

// The BIOS type-ahead buffer: 15 keys, first in first out. Each entry
// remembers whether the key script typed it, so that the script can tell
// when its keys have been read.
class KeyBuffer {
public:
    static constexpr std::size_t capacity = 15;

    // False, and nothing stored, when the buffer is full.
    bool push(KeyEvent key, bool scripted = false);
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == capacity; }
    std::size_t size() const { return count_; }
    std::size_t room() const { return capacity - count_; }
    // The oldest key; the buffer must not be empty.
    KeyEvent front() const { return entries_[head_].key; }
    // Removes the oldest key; the buffer must not be empty.
    KeyEvent pop(bool* scripted = nullptr);
    void clear() { head_ = count_ = 0; }

private:
    struct Entry {
        KeyEvent key;
        bool scripted = false;
    };
    std::array<Entry, capacity> entries_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace plat
