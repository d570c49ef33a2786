// Host keys reach the program as the PC keys at the same place on a US
// keyboard, with the BIOS codes that the modifiers and locks give.
#include "platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace {

using plat::KeyEvent;
using plat::PcKey;
using plat::sdl::key_for_sdl;

// One row of the table: a scancode with its modifier mask goes in, and the character and scan code
// must come out. An empty expected means the key must give no event at all, which is a different
// result from a character of 0, as F1 gives.
struct KeyCase {
    // Serves as the failure message and, stripped down by the name generator below, as the test's
    // name, so no two rows may reduce to the same text.
    const char* what;
    SDL_Scancode code;
    Uint16 mod;
    std::optional<KeyEvent> expected;
};

// GoogleTest finds this function through the namespace of KeyCase, so the two must stay together.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// Lets the table mix character literals and plain numbers. The casts keep the low eight bits, so
// 256 would silently become 0.
KeyEvent k(int ch, int scan) { return {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}; }

class SdlKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyTable, GivesTheBiosCodes) {
    const KeyCase& c = GetParam();
    const std::optional<KeyEvent> got = key_for_sdl(c.code, c.mod);
    // Presence is compared first, and a mismatch ends the case here. Past this line both sides are
    // filled or both are empty, so testing got alone is enough before reading expected.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
        EXPECT_EQ(got->ch, c.expected->ch) << c.what;
        EXPECT_EQ(got->scan, c.expected->scan) << c.what;
    }
}

// Rows that differ in one modifier pin down its effect. Caps Lock and Shift cancel out on a
// letter, giving 'a' again, while Ctrl turns a letter into its place in the alphabet, so Ctrl-Z
// gives 26 even with Caps Lock on. Keypad 7 keeps scan code 71 in both Num Lock states; just the
// character changes, from 0 to '7'.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyTable,
    testing::Values(KeyCase{"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, k(13, 28)},
                    KeyCase{"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, k(13, 28)},
                    KeyCase{"Esc", SDL_SCANCODE_ESCAPE, KMOD_NONE, k(27, 1)},
                    KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, k(8, 14)},
                    KeyCase{"Tab", SDL_SCANCODE_TAB, KMOD_NONE, k(9, 15)},
                    KeyCase{"Space", SDL_SCANCODE_SPACE, KMOD_NONE, k(32, 57)},
                    KeyCase{"F1", SDL_SCANCODE_F1, KMOD_NONE, k(0, 59)},
                    KeyCase{"F3", SDL_SCANCODE_F3, KMOD_NONE, k(0, 61)},
                    KeyCase{"F10", SDL_SCANCODE_F10, KMOD_NONE, k(0, 68)},
                    KeyCase{"Left", SDL_SCANCODE_LEFT, KMOD_NONE, k(0, 75)},
                    KeyCase{"Right", SDL_SCANCODE_RIGHT, KMOD_NONE, k(0, 77)},
                    KeyCase{"Home", SDL_SCANCODE_HOME, KMOD_NONE, k(0, 71)},
                    KeyCase{"End", SDL_SCANCODE_END, KMOD_NONE, k(0, 79)},
                    KeyCase{"PgUp", SDL_SCANCODE_PAGEUP, KMOD_NONE, k(0, 73)},
                    KeyCase{"PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, k(0, 81)},
                    KeyCase{"Up", SDL_SCANCODE_UP, KMOD_NONE, k(0, 72)},
                    KeyCase{"Down", SDL_SCANCODE_DOWN, KMOD_NONE, k(0, 80)},
                    KeyCase{"Ins", SDL_SCANCODE_INSERT, KMOD_NONE, k(0, 82)},
                    KeyCase{"Del", SDL_SCANCODE_DELETE, KMOD_NONE, k(0, 83)},
                    KeyCase{"the cursor block ignores Num Lock", SDL_SCANCODE_HOME, KMOD_NUM, k(0, 71)},
                    KeyCase{"a", SDL_SCANCODE_A, KMOD_NONE, k('a', 30)},
                    KeyCase{"Shift a", SDL_SCANCODE_A, KMOD_LSHIFT, k('A', 30)},
                    KeyCase{"right Shift a", SDL_SCANCODE_A, KMOD_RSHIFT, k('A', 30)},
                    KeyCase{"Caps Lock a", SDL_SCANCODE_A, KMOD_CAPS, k('A', 30)},
                    KeyCase{"Caps Lock Shift a", SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, k('a', 30)},
                    KeyCase{"Caps Lock leaves digits alone", SDL_SCANCODE_1, KMOD_CAPS, k('1', 2)},
                    KeyCase{"Shift 2", SDL_SCANCODE_2, KMOD_LSHIFT, k('@', 3)},
                    KeyCase{"Ctrl-C", SDL_SCANCODE_C, KMOD_LCTRL, k(3, 46)},
                    KeyCase{"right Ctrl-P", SDL_SCANCODE_P, KMOD_RCTRL, k(16, 25)},
                    KeyCase{"Ctrl-Q", SDL_SCANCODE_Q, KMOD_LCTRL, k(17, 16)},
                    KeyCase{"Ctrl-Z", SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_CAPS, k(26, 44)},
                    KeyCase{"Alt-X", SDL_SCANCODE_X, KMOD_LALT, k(0, 45)},
                    KeyCase{"right Alt-X", SDL_SCANCODE_X, KMOD_RALT, k(0, 45)},
                    KeyCase{"AltGr is the right Alt", SDL_SCANCODE_X, KMOD_MODE, k(0, 45)},
                    KeyCase{"keypad 7 without Num Lock is Home", SDL_SCANCODE_KP_7, KMOD_NONE, k(0, 71)},
                    KeyCase{"keypad 7 with Num Lock", SDL_SCANCODE_KP_7, KMOD_NUM, k('7', 71)},
                    KeyCase{"keypad 6 without Num Lock is Right", SDL_SCANCODE_KP_6, KMOD_NONE, k(0, 77)},
                    KeyCase{"keypad 6 with Num Lock", SDL_SCANCODE_KP_6, KMOD_NUM, k('6', 77)},
                    KeyCase{"Shift undoes Num Lock", SDL_SCANCODE_KP_3, KMOD_NUM | KMOD_LSHIFT, k(0, 81)},
                    KeyCase{"keypad 0 with Num Lock", SDL_SCANCODE_KP_0, KMOD_NUM, k('0', 82)},
                    KeyCase{"keypad point with Num Lock", SDL_SCANCODE_KP_PERIOD, KMOD_NUM, k('.', 83)},
                    KeyCase{"keypad minus", SDL_SCANCODE_KP_MINUS, KMOD_NONE, k('-', 74)},
                    KeyCase{"ISO key beside Enter is backslash", SDL_SCANCODE_NONUSHASH, KMOD_NONE,
                            k('\\', 43)},
                    KeyCase{"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
                    KeyCase{"Caps Lock alone", SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, std::nullopt},
                    KeyCase{"F11", SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},
                    KeyCase{"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, KMOD_NONE, std::nullopt},
                    KeyCase{"a key the PC lacks", SDL_SCANCODE_VOLUMEUP, KMOD_NONE, std::nullopt},
                    KeyCase{"the Windows key", SDL_SCANCODE_LGUI, KMOD_LGUI, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a test name. Spaces become
        // underscores and other signs are dropped: "right Ctrl-P" becomes right_CtrlP.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            // The cast matters because isalnum is undefined for a negative char.
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
            else if (*p == ' ')
                name += '_';
        }
        return name;
    });

// Works from the other side: it sweeps the host scancodes and gathers the PC keys they give. A set
// suits this because two host keys may lead to the same PC key.
TEST(SdlKeyMap, EveryPcKeyHasAHostKey) {
    std::set<PcKey> reached;
    // SDL_NUM_SCANCODES is the size of the range, not a key, so the loop stops below it. Numbers
    // without a key are passed too, and the mapping has to cope with them.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        if (auto key = plat::sdl::pc_key_for_scancode(static_cast<SDL_Scancode>(code))) reached.insert(*key);
    }
    // Counts on kp_divide being the last enumerator and on the values running from 0 without
    // holes; one added after it would go unchecked. EXPECT lets a single run list every missing
    // key.
    for (int key = 0; key <= static_cast<int>(PcKey::kp_divide); ++key) {
        EXPECT_TRUE(reached.count(static_cast<PcKey>(key))) << "PcKey " << key << " has no host key";
    }
}

}  // namespace
