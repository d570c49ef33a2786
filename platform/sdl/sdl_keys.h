// Host keys to PC keys. SDL scancodes name physical positions (a USB HID
// usage), so mapping them gives the US key at that place whatever layout
// the host has loaded.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <optional>

#include "platform/core/backend.h"
#include "platform/core/keyboard.h"

namespace plat::sdl {

// Empty for keys a PC keyboard does not have, and for modifier keys.
std::optional<PcKey> pc_key_for_scancode(SDL_Scancode code);

// Shift, Ctrl, Alt and the locks from SDL's modifier state. AltGr counts as
// Alt: on a US keyboard that key is the right Alt.
Modifiers modifiers_from(Uint16 sdl_mod);

// What the BIOS delivers for a key that went down (or repeats) on the host.
std::optional<KeyEvent> key_for_sdl(SDL_Scancode code, Uint16 sdl_mod);

}  // namespace plat::sdl
