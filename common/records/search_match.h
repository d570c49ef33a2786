// Which cards the search finds for a key: the one rule, for the record
// manager's search and for every other program that must choose the same cards.
#pragma once

#include <string>
#include <string_view>

#include "common/records/edition.h"
#include "common/records/layout.h"

namespace records {

// The longest key the scan compares.
inline constexpr std::size_t search_key_limit = 35;

// The key as the scan compares it: ASCII letters in capitals (the stored
// texts are compared as stored), cut to search_key_limit bytes.
inline std::string search_key(std::string_view typed) {
    std::string key(typed.substr(0, search_key_limit));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// True when `key` occurs as a run of bytes inside the text of one of the
// entry's key fields. Bytes compare exactly; an empty key matches nothing.
inline bool key_matches(const IndexEntry& entry, std::string_view key) {
    if (key.empty()) return false;
    for (int i = 0; i < edition::key_count; ++i)
        if (field_view(entry, edition::fields[i]).find(key) != std::string_view::npos) return true;
    return false;
}

}  // namespace records
