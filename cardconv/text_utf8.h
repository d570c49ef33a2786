// The text file with the fields' texts in UTF-8 (--encoding=utf-8): every
// byte the layout writes around them (captions, markers, the closing word,
// separators, line ends) as it is; the cut to 160 codes and the reordering
// made on the codes first, as for the plain file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardconv/text_layout.h"

namespace cardconv {

// Line k (from 1) without its line end, the field's part in UTF-8. A code
// without a character becomes U+FFFD and is counted in `unknown`.
std::string line_text_utf8(int k, std::string_view field, std::int64_t& unknown);

// Each code takes at most three bytes of UTF-8.
inline constexpr std::size_t block_limit_utf8 = records::edition::field_count * (160 * 3 + 2) + 3;
// The block of the card at `record`, written at `out` (room for
// block_limit_utf8 bytes); returns the end of what was written.
char* lay_out_block_utf8(const std::uint8_t* record, char* out, std::int64_t& unknown);

}  // namespace cardconv
