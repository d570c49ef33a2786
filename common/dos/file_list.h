// The card files of the current folder, as the screens that ask for a file
// name show them: sorted, five to a row, at most 44.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/text.h"

namespace dosui {

inline constexpr std::size_t listed_files_max = 44;
inline constexpr int list_columns = 5;
inline constexpr int list_left = 20, list_column_width = 126;
inline constexpr int list_top = 177, list_row_height = 15;

// The texts list_files draws, in order: the first 44 matches of "*" plus
// `extension` (cut to 4 characters, dot included) the folder gives, sorted
// byte by byte, each without its extension unless `with_extension`.
// A name is listed only when `keep` (if given) takes it, before the count.
using NameFilter = std::function<bool(const std::string& name)>;
std::vector<std::string> listed_names(std::string_view extension, bool with_extension,
                                      const NameFilter& keep = {});

// The text shown for one directory name: the part before a dot after the
// first character, at most 8, and with the extension that dot and at most 3
// more; otherwise the name, at most 8.
std::string shown_name(std::string_view name, bool with_extension);

// Draws listed_names in the ink in force, entry i at
// x = 20 + 126 * (i mod 5), y = 177 + 15 * (i div 5). The record manager
// lists without extensions, the converter with them and in its own glyphs.
void list_files(std::string_view extension, bool with_extension,
                screen::GlyphSet glyphs = screen::GlyphSet::record_manager, const NameFilter& keep = {});

}  // namespace dosui
