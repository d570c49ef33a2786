// The order the QSL bureaus ask for: by the call sign's prefix, then by the
// call sign. The prefix follows the common rule of the prefix contests:
//
// - letters in capitals, blanks dropped;
// - the parts between slashes that only say how the station worked
//   (P, M, MM, AM, QRP, A, B, LH) do not count;
// - a call sign of one part: everything up to and including the first run
//   of digits that comes after its first character (DL1ABC: DL1, 9A1AA: 9A1,
//   3DA0XY: 3DA0, K1ABC: K1); without such digits its first two characters
//   and 0;
// - another part beside the call sign (the shorter one) names where the
//   station worked: a lone digit takes the place of the call sign's own
//   digits (W1AW/3: W3); otherwise that part is the prefix (DL/G3ABC: DL,
//   KH6/W1AW: KH6), with 0 added when it holds no digit (DL0).
//
// Cards without a call sign come last.
#pragma once

#include <string>
#include <string_view>

namespace cardconv {

// The call sign as the sort compares it: capitals, no blanks.
std::string plain_call(std::string_view call);
std::string call_prefix(std::string_view call);

// The key cards are sorted by (a stable sort keeps the file's order among equal keys).
struct BureauKey {
    std::string prefix;
    std::string call;
};
BureauKey bureau_key(std::string_view call);
bool bureau_before(const BureauKey& a, const BureauKey& b);

}  // namespace cardconv
