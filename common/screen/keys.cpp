/*
 * Reads keys either as whole events, kept in two shared bytes until the next event overwrites
 * them, or as characters, dropping those that do not end the wait.
 */
#include "common/screen/keys.h"

#include <algorithm>

#include "platform/core/runtime.h"

namespace screen {

std::uint8_t key_char = 0;
std::uint8_t key_scan = 0;

void read_key_event() {
    const plat::KeyEvent key = plat::bios_read_key();
    key_char = key.ch;
    key_scan = key.scan;
}

// An empty list would never let this return.
std::uint8_t read_until(std::initializer_list<std::uint8_t> wanted) {
    for (;;) {
        const std::uint8_t c = plat::read_char();
        if (std::find(wanted.begin(), wanted.end(), c) != wanted.end()) return c;
    }
}

bool read_enter_or_lone_esc() {
    for (;;) {
        const std::uint8_t c = plat::read_char();
        if (c == keys::enter) return false;
        if (c == keys::esc && !plat::key_waiting()) return true;
    }
}

}  // namespace screen
