// The start-up tune: a small music notation played on the speaker.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cardbase {

// What the commands of a music string change; later strings inherit it.
struct MusicState {
    std::uint8_t octave_shift = 0;
    std::uint8_t octave = 3;
    std::uint8_t default_length = 4;  // 1 whole, 2 half, 4 quarter ...
    std::uint8_t tempo = 120;         // quarter notes per minute
    std::uint8_t articulation = 7;    // eighths of a note's time that sound
    std::int16_t base_duration = 1000;
};

extern MusicState music;

// Whole-hertz frequencies: entry 7i + j is letter j (A = 1 ... G = 7) of row
// i, which starts at A; 60 entries on, the same note raised a semitone.
inline constexpr int note_table_size = 117;
extern std::array<std::uint16_t, note_table_size> note_table;

// Resets the music state (all but the base duration) and fills the table.
void build_note_table();
// Plays one music string (its first 255 characters) and returns early,
// the key left waiting, when a key comes after a note.
void play_music(std::string_view music_string);
// The stored tune at 1 (normal) to 7 (slowest); a key during the first three
// phrases stops it and is used up, one during the last stays for the caller.
void play_tune(int slowness);

// The stored tune: tempo, then phrases 1, 2, 1, 3.
namespace tune {
inline constexpr std::string_view tempo = "T180";
// Sets its length and octave before its first note, so it sounds the same
// the second time, after phrase 2 left octave 4 behind.
inline constexpr std::string_view phrase1 = "L4O3DL8F#AO4DO3AO4DEL4F#L8O3AF#P8";
// Starts in the octave phrase 1 left.
inline constexpr std::string_view phrase2 = "L8BAL4GL8F#L4EL8AO4L4C#L2DP8";
inline constexpr std::string_view phrase3 = "L8O3AO4DO3AO4F#L4EO3AO4L2DP8";
static_assert(phrase1.size() == 33 && phrase2.size() == 28 && phrase3.size() == 28);
}  // namespace tune

}  // namespace cardbase
