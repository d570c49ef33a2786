// Whole key events for the screens that tell function keys from characters.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace screen {

// Character and scan code of the last key read by read_key_event.
extern std::uint8_t key_char;
extern std::uint8_t key_scan;

void read_key_event();

// Key codes the screens test.
namespace keys {
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t esc = 27;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t ctrl_c = 3;
inline constexpr std::uint8_t ctrl_p = 16;
inline constexpr std::uint8_t ctrl_q = 17;
inline constexpr std::uint8_t scan_f1 = 59;
inline constexpr std::uint8_t scan_f3 = 61;
inline constexpr std::uint8_t scan_home = 71;
inline constexpr std::uint8_t scan_pgup = 73;
inline constexpr std::uint8_t scan_left = 75;
inline constexpr std::uint8_t scan_right = 77;
inline constexpr std::uint8_t scan_end = 79;
inline constexpr std::uint8_t scan_pgdn = 81;
}  // namespace keys

// Reads characters until one of `wanted` comes; returns it.
std::uint8_t read_until(std::initializer_list<std::uint8_t> wanted);
// Reads until Enter, or an Esc with no further key waiting behind it; true
// for Esc. An Esc that another key follows is dropped.
bool read_enter_or_lone_esc();

}  // namespace screen
