// Key scripts: the keys a run types, in groups that arrive one after the
// other, with screenshots and printer states between them.
//
//   Enter Esc Backspace Tab Space Up Down Left Right Home End PgUp PgDn
//   Ins Del F1..F10 Ctrl-A..Ctrl-Z Alt-A..Alt-Z   a key
//   "text"          each character with its US key (\" and \\ inside)
//   wait=MS         the keys after it come MS ms after the last key before
//                   it was read
//   shot=FILE       a screenshot: inside a group, when the program next asks
//                   for a key after every key before it was read; at the
//                   head of a group (after wait=), at the group's own time
//   printer=STATE   ready, offline, nopaper, offline+nopaper, from the same
//                   moment as a shot
//   # a comment to the end of the line
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/backend.h"

namespace plat {

struct ScriptItem {
    enum class Kind { key, shot, printer };
    Kind kind = Kind::key;
    KeyEvent key;             // Kind::key
    std::string file;         // Kind::shot
    std::uint8_t status = 0;  // Kind::printer: the BIOS status byte
    // Marks after a wait= and before their group's first key are timed like
    // keys: due `delay_ms` after the group before was read (or the start).
    bool timed = false;
    std::int64_t delay_ms = 0;
};

struct ScriptGroup {
    // For the first group: ms after the start. For a later one: ms after
    // the last key of the group before it was read.
    std::int64_t delay_ms = 0;
    std::vector<ScriptItem> items;  // in script order
};

// Each wait= opens a group; waits with no key between them add up. The last
// group may hold no key: a trailing wait= keeps the script going that long.
struct KeyScript {
    std::vector<ScriptGroup> groups;
};

struct ScriptError {
    int line = 0;
    std::string token;
    std::string reason;
};

// Parses script text; on an error fills `error` and returns nothing.
std::optional<KeyScript> parse_key_script(std::string_view text, ScriptError& error);

// Reads and parses FILE. On an error (including a file that cannot be read)
// returns nothing with a one-line message naming the file, the line and the
// token in `message`.
std::optional<KeyScript> load_key_script(const std::string& file, std::string& message);

// A token as an error line shows it: bytes outside printable ASCII escaped
// as \xNN, cut to a readable length.
std::string printable_token(std::string_view token);

// The key a script key name stands for ("Enter", "F3", "Ctrl-Q", ...).
std::optional<KeyEvent> script_key(std::string_view name);

// The status byte for a printer= state.
std::optional<std::uint8_t> printer_state(std::string_view name);

}  // namespace plat
