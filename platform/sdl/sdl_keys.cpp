#include "platform/sdl/sdl_keys.h"

namespace plat::sdl {

std::optional<PcKey> pc_key_for_scancode(SDL_Scancode code) {
    // Letters and digits are contiguous in both numberings, but the PC rows
    // are not in alphabetical order, so letters go through this table too.
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return PcKey::esc;
        case SDL_SCANCODE_F1: return PcKey::f1;
        case SDL_SCANCODE_F2: return PcKey::f2;
        case SDL_SCANCODE_F3: return PcKey::f3;
        case SDL_SCANCODE_F4: return PcKey::f4;
        case SDL_SCANCODE_F5: return PcKey::f5;
        case SDL_SCANCODE_F6: return PcKey::f6;
        case SDL_SCANCODE_F7: return PcKey::f7;
        case SDL_SCANCODE_F8: return PcKey::f8;
        case SDL_SCANCODE_F9: return PcKey::f9;
        case SDL_SCANCODE_F10: return PcKey::f10;
        case SDL_SCANCODE_F11: return PcKey::f11;
        case SDL_SCANCODE_F12: return PcKey::f12;

        case SDL_SCANCODE_GRAVE: return PcKey::backquote;
        case SDL_SCANCODE_1: return PcKey::digit1;
        case SDL_SCANCODE_2: return PcKey::digit2;
        case SDL_SCANCODE_3: return PcKey::digit3;
        case SDL_SCANCODE_4: return PcKey::digit4;
        case SDL_SCANCODE_5: return PcKey::digit5;
        case SDL_SCANCODE_6: return PcKey::digit6;
        case SDL_SCANCODE_7: return PcKey::digit7;
        case SDL_SCANCODE_8: return PcKey::digit8;
        case SDL_SCANCODE_9: return PcKey::digit9;
        case SDL_SCANCODE_0: return PcKey::digit0;
        case SDL_SCANCODE_MINUS: return PcKey::minus;
        case SDL_SCANCODE_EQUALS: return PcKey::equals;
        case SDL_SCANCODE_BACKSPACE: return PcKey::backspace;

        case SDL_SCANCODE_TAB: return PcKey::tab;
        case SDL_SCANCODE_Q: return PcKey::q;
        case SDL_SCANCODE_W: return PcKey::w;
        case SDL_SCANCODE_E: return PcKey::e;
        case SDL_SCANCODE_R: return PcKey::r;
        case SDL_SCANCODE_T: return PcKey::t;
        case SDL_SCANCODE_Y: return PcKey::y;
        case SDL_SCANCODE_U: return PcKey::u;
        case SDL_SCANCODE_I: return PcKey::i;
        case SDL_SCANCODE_O: return PcKey::o;
        case SDL_SCANCODE_P: return PcKey::p;
        case SDL_SCANCODE_LEFTBRACKET: return PcKey::left_bracket;
        case SDL_SCANCODE_RIGHTBRACKET: return PcKey::right_bracket;
        case SDL_SCANCODE_BACKSLASH: return PcKey::backslash;
        // The ISO key beside Enter sits where the US backslash key is.
        case SDL_SCANCODE_NONUSHASH: return PcKey::backslash;

        case SDL_SCANCODE_A: return PcKey::a;
        case SDL_SCANCODE_S: return PcKey::s;
        case SDL_SCANCODE_D: return PcKey::d;
        case SDL_SCANCODE_F: return PcKey::f;
        case SDL_SCANCODE_G: return PcKey::g;
        case SDL_SCANCODE_H: return PcKey::h;
        case SDL_SCANCODE_J: return PcKey::j;
        case SDL_SCANCODE_K: return PcKey::k;
        case SDL_SCANCODE_L: return PcKey::l;
        case SDL_SCANCODE_SEMICOLON: return PcKey::semicolon;
        case SDL_SCANCODE_APOSTROPHE: return PcKey::apostrophe;
        case SDL_SCANCODE_RETURN: return PcKey::enter;

        case SDL_SCANCODE_Z: return PcKey::z;
        case SDL_SCANCODE_X: return PcKey::x;
        case SDL_SCANCODE_C: return PcKey::c;
        case SDL_SCANCODE_V: return PcKey::v;
        case SDL_SCANCODE_B: return PcKey::b;
        case SDL_SCANCODE_N: return PcKey::n;
        case SDL_SCANCODE_M: return PcKey::m;
        case SDL_SCANCODE_COMMA: return PcKey::comma;
        case SDL_SCANCODE_PERIOD: return PcKey::period;
        case SDL_SCANCODE_SLASH: return PcKey::slash;
        case SDL_SCANCODE_SPACE: return PcKey::space;

        case SDL_SCANCODE_INSERT: return PcKey::insert;
        case SDL_SCANCODE_DELETE: return PcKey::del;
        case SDL_SCANCODE_HOME: return PcKey::home;
        case SDL_SCANCODE_END: return PcKey::end;
        case SDL_SCANCODE_PAGEUP: return PcKey::page_up;
        case SDL_SCANCODE_PAGEDOWN: return PcKey::page_down;
        case SDL_SCANCODE_UP: return PcKey::up;
        case SDL_SCANCODE_DOWN: return PcKey::down;
        case SDL_SCANCODE_LEFT: return PcKey::left;
        case SDL_SCANCODE_RIGHT: return PcKey::right;

        case SDL_SCANCODE_KP_0: return PcKey::kp_0;
        case SDL_SCANCODE_KP_1: return PcKey::kp_1;
        case SDL_SCANCODE_KP_2: return PcKey::kp_2;
        case SDL_SCANCODE_KP_3: return PcKey::kp_3;
        case SDL_SCANCODE_KP_4: return PcKey::kp_4;
        case SDL_SCANCODE_KP_5: return PcKey::kp_5;
        case SDL_SCANCODE_KP_6: return PcKey::kp_6;
        case SDL_SCANCODE_KP_7: return PcKey::kp_7;
        case SDL_SCANCODE_KP_8: return PcKey::kp_8;
        case SDL_SCANCODE_KP_9: return PcKey::kp_9;
        case SDL_SCANCODE_KP_PERIOD: return PcKey::kp_period;
        case SDL_SCANCODE_KP_ENTER: return PcKey::kp_enter;
        case SDL_SCANCODE_KP_PLUS: return PcKey::kp_plus;
        case SDL_SCANCODE_KP_MINUS: return PcKey::kp_minus;
        case SDL_SCANCODE_KP_MULTIPLY: return PcKey::kp_multiply;
        case SDL_SCANCODE_KP_DIVIDE: return PcKey::kp_divide;
        default: return std::nullopt;
    }
}

Modifiers modifiers_from(Uint16 sdl_mod) {
    Modifiers mods;
    mods.shift = (sdl_mod & KMOD_SHIFT) != 0;
    mods.ctrl = (sdl_mod & KMOD_CTRL) != 0;
    mods.alt = (sdl_mod & (KMOD_ALT | KMOD_MODE)) != 0;
    mods.caps_lock = (sdl_mod & KMOD_CAPS) != 0;
    mods.num_lock = (sdl_mod & KMOD_NUM) != 0;
    return mods;
}

std::optional<KeyEvent> key_for_sdl(SDL_Scancode code, Uint16 sdl_mod) {
    const std::optional<PcKey> key = pc_key_for_scancode(code);
    if (!key) return std::nullopt;
    return pc_key(*key, modifiers_from(sdl_mod));
}

}  // namespace plat::sdl
