#include "cardbase/tune.h"

#include <cmath>
#include <string>

#include "platform/core/runtime.h"

namespace cardbase {

MusicState music;
std::array<std::uint16_t, note_table_size> note_table{};

namespace {

// Semitones above the row's A of the letters A to G.
constexpr int letter_distance[8] = {0, 0, 2, 3, 5, 7, 8, 10};
// A music string holds at most this many characters; "$$" follows them.
constexpr std::size_t music_limit = 255;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at p as an 8-bit value (modulo 256); p moves past them.
// `found` tells whether there was at least one digit.
std::uint8_t read_number(const std::string& s, std::size_t& p, bool& found) {
    unsigned value = 0;
    found = false;
    while (p < s.size() && is_digit(s[p])) {
        value = (value * 10 + static_cast<unsigned>(s[p] - '0')) % 256;
        found = true;
        ++p;
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t read_number(const std::string& s, std::size_t& p) {
    bool found = false;
    return read_number(s, p, found);
}

// Each dot makes the duration half as long again. The duration is a 16-bit
// value on the speaker's side: it stops growing at its largest.
void read_dots(const std::string& s, std::size_t& p, std::int32_t& dur) {
    while (p < s.size() && s[p] == '.') {
        dur = std::min<std::int32_t>(dur * 3 / 2, 32767);
        ++p;
    }
}

std::int64_t round_half_away(double v) { return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5); }

// A length or tempo of 0 would divide by zero: such a note or pause is not
// played and takes no time. A note outside the table (-1) is silent for its
// time.
void play_note(int idx, std::int32_t dur, std::uint8_t len) {
    if (len == 0 || music.tempo == 0) return;
    const std::int64_t t = round_half_away(static_cast<double>(dur) / music.tempo / len * 240.0);
    const std::int64_t on = round_half_away(static_cast<double>(music.articulation) * t / 8.0);
    const std::int64_t off = t - on;
    const int hz = idx >= 0 && idx < note_table_size ? note_table[static_cast<std::size_t>(idx)] : 0;
    // The speaker starts no tone at 18 Hz or below.
    if (hz > 18) plat::sound(hz);
    plat::delay_ms(static_cast<int>(on));
    plat::nosound();
    plat::delay_ms(static_cast<int>(off));
}

void pause(std::int32_t dur, std::uint8_t len) {
    if (len == 0 || music.tempo == 0) return;
    plat::delay_ms((240 / len) * (dur / music.tempo));
}

}  // namespace

void build_note_table() {
    const std::int16_t base = music.base_duration;
    music = MusicState{};
    music.base_duration = base;
    note_table.fill(0);
    for (int i = 0; i <= 7; ++i) {
        for (int j = 1; j <= 7; ++j) {
            const int semitones = 12 * i + letter_distance[j];
            const auto plain =
                static_cast<std::uint16_t>(round_half_away(27.5 * std::pow(2.0, semitones / 12.0)));
            const auto raised =
                static_cast<std::uint16_t>(round_half_away(27.5 * std::pow(2.0, (semitones + 1) / 12.0)));
            note_table[static_cast<std::size_t>(7 * i + j)] = plain;
            // Row 7's raised A and B would lie past the table.
            if (7 * i + j + 60 < note_table_size)
                note_table[static_cast<std::size_t>(7 * i + j + 60)] = raised;
        }
    }
}

void play_music(std::string_view music_string) {
    std::string s(music_string.substr(0, music_limit));
    s += "$$";
    std::size_t p = 0;
    for (;;) {
        std::uint8_t len = music.default_length;
        std::int32_t dur = music.base_duration;
        char ch = s[p++];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (ch >= 'A' && ch <= 'G') {
            const int letter = ch - 'A' + 1;
            int idx = music.octave * 7 + letter;
            // Each octave runs from C up to B: A and B take the next row.
            if (ch == 'A' || ch == 'B') idx += 7;
            const char next = s[p];
            const bool sign = next == '#' || next == '+' || next == '-';
            if (sign) {
                idx += next == '-' ? 59 : 60;
                ++p;
                bool found = false;
                const std::uint8_t n = read_number(s, p, found);
                if (found) len = n;
                read_dots(s, p, dur);
            } else if (is_digit(next)) {
                len = read_number(s, p);
                read_dots(s, p, dur);
            } else if (next == '.') {
                read_dots(s, p, dur);
            }
            // Past row 7's G the table has no plain note (the entries there
            // are raised notes of the lowest rows), and past its last entry no
            // raised one: such a note is silent. Octave 7's A with the flat
            // sign is the last entry, the raised G below it.
            const bool outside = sign ? idx >= note_table_size : idx > 56;
            play_note(outside ? -1 : idx, dur, len);
            if (plat::key_waiting()) return;
        } else if (ch == 'L') {
            music.default_length = read_number(s, p);
        } else if (ch == 'M') {
            const char mode = s[p++];
            if (mode == 'S') music.articulation = 6;
            if (mode == 'N') music.articulation = 7;
            if (mode == 'L') music.articulation = 8;
        } else if (ch == 'O') {
            music.octave = static_cast<std::uint8_t>(read_number(s, p) + music.octave_shift);
        } else if (ch == 'P') {
            len = read_number(s, p);
            read_dots(s, p, dur);
            pause(dur, len);
        } else if (ch == 'S') {
            music.octave_shift = read_number(s, p);
        } else if (ch == 'T') {
            music.tempo = read_number(s, p);
        }
        if (ch == '$' || p >= s.size()) break;
    }
    plat::nosound();
}

namespace {

// The whole key is used up: a function key leaves no scan code behind.
bool key_stops_tune() {
    if (!plat::key_waiting()) return false;
    if (plat::read_char() == 0) plat::read_char();
    return true;
}

}  // namespace

void play_tune(int slowness) {
    if (slowness < 1) slowness = 1;
    if (slowness > 7) slowness = 7;
    music.base_duration = static_cast<std::int16_t>(slowness * 1000);
    build_note_table();
    play_music(tune::tempo);
    play_music(tune::phrase1);
    if (key_stops_tune()) return;
    play_music(tune::phrase2);
    if (key_stops_tune()) return;
    play_music(tune::phrase1);
    if (key_stops_tune()) return;
    play_music(tune::phrase3);
}

}  // namespace cardbase
