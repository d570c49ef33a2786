/*
 * Turns typed call signs into keys that sort by prefix and then by call sign. bureau_key pairs the
 * results of call_prefix and plain_call, and bureau_before compares two such keys; no state is
 * kept between calls.
 */
#include "cardconv/bureau_order.h"

#include <array>
#include <vector>

namespace cardconv {

namespace {

// Matched against whole slash parts only: "HS0ZZZ/P" loses its P, while a part such as "PA" stays.
constexpr std::array<std::string_view, 8> how_worked{"P", "M", "MM", "AM", "QRP", "A", "B", "LH"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_digit(std::string_view s) {
    for (char c : s)
        if (is_digit(c)) return true;
    return false;
}

// The prefix of a call sign of one part.
std::string own_prefix(std::string_view call) {
    // Starts at the second character because a leading digit belongs to the prefix: "9A1ZZ" gives
    // "9A1". The whole run of digits is taken, and a call sign without one, "ABCD", becomes "AB0".
    for (std::size_t i = 1; i < call.size(); ++i) {
        if (!is_digit(call[i])) continue;
        std::size_t end = i;
        while (end < call.size() && is_digit(call[end])) ++end;
        return std::string(call.substr(0, end));
    }
    return std::string(call.substr(0, 2)) + "0";
}

}  // namespace

std::string plain_call(std::string_view call) {
    std::string out;
    out.reserve(call.size());
    for (char c : call) {
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += c;
    }
    return out;
}

std::string call_prefix(std::string_view typed) {
    const std::string call = plain_call(typed);
    // The parts are views into call, so call must stay unchanged while they are in use.
    std::vector<std::string_view> parts;
    std::string_view rest = call;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        bool marker = false;
        for (std::string_view m : how_worked) marker = marker || part == m;
        if (!part.empty() && !marker) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (parts.empty()) return {};
    if (parts.size() == 1) return own_prefix(parts[0]);
    // The call sign is the longest part; the first of equal ones.
    std::size_t base = 0;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].size() > parts[base].size()) base = i;
    // With three or more parts just one besides the base is used: the first, or the second when
    // the base comes first. "HS0ZZZ/5" gives "HS5" and "F/HS0ZZZ" gives "F0".
    const std::string_view where = parts[base == 0 ? 1 : 0];
    if (where.size() == 1 && is_digit(where[0])) {
        std::string prefix = own_prefix(parts[base]);
        std::size_t digits = prefix.size();
        while (digits > 0 && is_digit(prefix[digits - 1])) --digits;
        // A call sign without digits got a 0: the digit takes its place.
        return prefix.substr(0, digits) + std::string(where);
    }
    return has_digit(where) ? std::string(where) : std::string(where) + "0";
}

BureauKey bureau_key(std::string_view call) { return {call_prefix(call), plain_call(call)}; }

bool bureau_before(const BureauKey& a, const BureauKey& b) {
    // No call sign: after all the others.
    if (a.call.empty() != b.call.empty()) return b.call.empty();
    // Prefixes compare as text, not by number, so "HS10" comes before "HS2".
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.call < b.call;
}

}  // namespace cardconv
