// The only way the operator types text: codes appended at the end and taken
// from the end, drawn as they are typed, returned on Enter.
#pragma once

#include <cstdint>
#include <string>

namespace screen {

// Which program's sounds: the record manager clicks for every refusal, the
// converter beeps for some. The codes are drawn with that program's glyphs.
enum class EditorSounds { record_manager, converter };

// kind 1..4 are the filtered editors; any other value the letter-set editor.
// `capacity` bounds the codes stored for callers whose storage holds fewer
// than 160: a code beyond it (or beyond 160) is refused as a code beyond the
// right limit is, shown and taken away again.
void edit_line(int kind, int x, int y, int limit, std::string& text, std::size_t capacity = 160,
               EditorSounds sounds = EditorSounds::record_manager);

void draw_cursor(int x, int y, bool block);
void click();

// The letter-set layout: the code a key gives in letter-set mode (keys not in
// the table give themselves).
std::uint8_t layout_code(std::uint8_t key);
// The Alt code of an Alt-letter scan code, 0 when the key has none.
std::uint8_t alt_code(std::uint8_t scan);
// True when the combination rules refuse code k after code l.
bool combination_refused(std::uint8_t k, std::uint8_t l);

}  // namespace screen
