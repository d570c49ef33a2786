/*
 * Turns an SDL key press into a PC key event in two independent steps: a fixed table gives the key
 * from its scancode, and the modifier bits become a Modifiers value. key_for_sdl joins the two and
 * passes them to pc_key, which makes the event. A scancode without a row ends the path early with
 * an empty result. No state is kept between calls, so the modifiers must come with each press.
 */
#include "platform/sdl/sdl_keys.h"

namespace plat::sdl {

namespace {

// One row of the table, a host position and the PC key it stands for. Two positions may share a PC
// key, as the two backslash rows do, so the table cannot simply be read backwards.
struct HostKey {
    SDL_Scancode code;
    PcKey key;
};

// Row by row as on the keyboard.
constexpr HostKey host_keys[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::esc},
    {SDL_SCANCODE_F1, PcKey::f1},
    {SDL_SCANCODE_F2, PcKey::f2},
    {SDL_SCANCODE_F3, PcKey::f3},
    {SDL_SCANCODE_F4, PcKey::f4},
    {SDL_SCANCODE_F5, PcKey::f5},
    {SDL_SCANCODE_F6, PcKey::f6},
    {SDL_SCANCODE_F7, PcKey::f7},
    {SDL_SCANCODE_F8, PcKey::f8},
    {SDL_SCANCODE_F9, PcKey::f9},
    {SDL_SCANCODE_F10, PcKey::f10},
    {SDL_SCANCODE_F11, PcKey::f11},
    {SDL_SCANCODE_F12, PcKey::f12},
    {SDL_SCANCODE_GRAVE, PcKey::backquote},
    {SDL_SCANCODE_1, PcKey::digit1},
    {SDL_SCANCODE_2, PcKey::digit2},
    {SDL_SCANCODE_3, PcKey::digit3},
    {SDL_SCANCODE_4, PcKey::digit4},
    {SDL_SCANCODE_5, PcKey::digit5},
    {SDL_SCANCODE_6, PcKey::digit6},
    {SDL_SCANCODE_7, PcKey::digit7},
    {SDL_SCANCODE_8, PcKey::digit8},
    {SDL_SCANCODE_9, PcKey::digit9},
    {SDL_SCANCODE_0, PcKey::digit0},
    {SDL_SCANCODE_MINUS, PcKey::minus},
    {SDL_SCANCODE_EQUALS, PcKey::equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::backspace},
    {SDL_SCANCODE_TAB, PcKey::tab},
    {SDL_SCANCODE_Q, PcKey::q},
    {SDL_SCANCODE_W, PcKey::w},
    {SDL_SCANCODE_E, PcKey::e},
    {SDL_SCANCODE_R, PcKey::r},
    {SDL_SCANCODE_T, PcKey::t},
    {SDL_SCANCODE_Y, PcKey::y},
    {SDL_SCANCODE_U, PcKey::u},
    {SDL_SCANCODE_I, PcKey::i},
    {SDL_SCANCODE_O, PcKey::o},
    {SDL_SCANCODE_P, PcKey::p},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::right_bracket},
    {SDL_SCANCODE_BACKSLASH, PcKey::backslash},
    // The ISO key beside Enter sits where the US backslash key is.
    {SDL_SCANCODE_NONUSHASH, PcKey::backslash},
    {SDL_SCANCODE_A, PcKey::a},
    {SDL_SCANCODE_S, PcKey::s},
    {SDL_SCANCODE_D, PcKey::d},
    {SDL_SCANCODE_F, PcKey::f},
    {SDL_SCANCODE_G, PcKey::g},
    {SDL_SCANCODE_H, PcKey::h},
    {SDL_SCANCODE_J, PcKey::j},
    {SDL_SCANCODE_K, PcKey::k},
    {SDL_SCANCODE_L, PcKey::l},
    {SDL_SCANCODE_SEMICOLON, PcKey::semicolon},
    {SDL_SCANCODE_APOSTROPHE, PcKey::apostrophe},
    {SDL_SCANCODE_RETURN, PcKey::enter},
    {SDL_SCANCODE_Z, PcKey::z},
    {SDL_SCANCODE_X, PcKey::x},
    {SDL_SCANCODE_C, PcKey::c},
    {SDL_SCANCODE_V, PcKey::v},
    {SDL_SCANCODE_B, PcKey::b},
    {SDL_SCANCODE_N, PcKey::n},
    {SDL_SCANCODE_M, PcKey::m},
    {SDL_SCANCODE_COMMA, PcKey::comma},
    {SDL_SCANCODE_PERIOD, PcKey::period},
    {SDL_SCANCODE_SLASH, PcKey::slash},
    {SDL_SCANCODE_SPACE, PcKey::space},
    // The cursor block, then the keypad.
    {SDL_SCANCODE_INSERT, PcKey::insert},
    {SDL_SCANCODE_DELETE, PcKey::del},
    {SDL_SCANCODE_HOME, PcKey::home},
    {SDL_SCANCODE_END, PcKey::end},
    {SDL_SCANCODE_PAGEUP, PcKey::page_up},
    {SDL_SCANCODE_PAGEDOWN, PcKey::page_down},
    {SDL_SCANCODE_UP, PcKey::up},
    {SDL_SCANCODE_DOWN, PcKey::down},
    {SDL_SCANCODE_LEFT, PcKey::left},
    {SDL_SCANCODE_RIGHT, PcKey::right},
    {SDL_SCANCODE_KP_0, PcKey::kp_0},
    {SDL_SCANCODE_KP_1, PcKey::kp_1},
    {SDL_SCANCODE_KP_2, PcKey::kp_2},
    {SDL_SCANCODE_KP_3, PcKey::kp_3},
    {SDL_SCANCODE_KP_4, PcKey::kp_4},
    {SDL_SCANCODE_KP_5, PcKey::kp_5},
    {SDL_SCANCODE_KP_6, PcKey::kp_6},
    {SDL_SCANCODE_KP_7, PcKey::kp_7},
    {SDL_SCANCODE_KP_8, PcKey::kp_8},
    {SDL_SCANCODE_KP_9, PcKey::kp_9},
    {SDL_SCANCODE_KP_PERIOD, PcKey::kp_period},
    {SDL_SCANCODE_KP_ENTER, PcKey::kp_enter},
    {SDL_SCANCODE_KP_PLUS, PcKey::kp_plus},
    {SDL_SCANCODE_KP_MINUS, PcKey::kp_minus},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::kp_multiply},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::kp_divide},
};

}  // namespace

// Walks the table from the top and takes the first match, so a second row for the same scancode
// would never be reached. Modifier keys have no row: pressing Shift alone types nothing and shows
// up only in the modifier bits of other keys.
std::optional<PcKey> pc_key_for_scancode(SDL_Scancode code) {
    for (const HostKey& k : host_keys) {
        if (k.code == code) return k.key;
    }
    return std::nullopt;
}

Modifiers modifiers_from(Uint16 sdl_mod) {
    // The Shift, Ctrl and Alt masks each cover a left and a right bit, so the tests ask for any
    // bit, not for the whole mask. Right Shift alone is 0x0002; against the mask 0x0003 that
    // leaves 0x0002, which is not zero and counts as Shift.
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
    // Must come before the key is dereferenced; the window backend types nothing for an empty
    // result.
    if (!key) return std::nullopt;
    // Num Lock goes along as a modifier, since the table gives the same keypad key whether the
    // lock is on or off.
    return pc_key(*key, modifiers_from(sdl_mod));
}

}  // namespace plat::sdl
