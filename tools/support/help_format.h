// Help page files: pages of 14 lines, each a length byte and 135 codes,
// built from a plain-text source with one text file per help.
//
// Source: every line of text is a line of a page; a line "@page" starts the
// next page and a line beginning "@comment" is skipped. Codes outside ASCII
// are written as {N} (N the decimal code), a brace itself as {{ or }}. The
// backslash and the backquote do not show as themselves on the screen, so
// they are refused in the text and must be written {92} or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools::help {

inline constexpr int lines_per_page = 14;
inline constexpr int line_size = 136;
inline constexpr int line_limit = 135;
inline constexpr int page_size = lines_per_page * line_size;
// The inner line of the screen's double frame is at x 636; a line keeps
// four pixels off it.
inline constexpr int right_limit = 632;

// The most cells a line may take when it starts at x.
int max_cells(int left_x);

// Throws ToolError naming the source line, for every mistake in the source.
std::vector<std::uint8_t> build(std::string_view source, const std::string& source_name, int left_x);

// Every problem of a built file, one sentence each; empty when the file is
// whole pages of lines that fit.
std::vector<std::string> check(std::span<const std::uint8_t> file, int left_x);

// The codes of line `line` (0..13) of page `page`, cut at 135.
std::string line_codes(std::span<const std::uint8_t> file, int page, int line);

}  // namespace tools::help
