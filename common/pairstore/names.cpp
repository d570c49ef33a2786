/*
 * Checks and normalizes the names a pair may bear. Comparison ignores ASCII case throughout, and
 * pair_base returns the base in capitals, so differently typed forms of one name give the same
 * result.
 */
#include "common/pairstore/names.h"

namespace pairstore {

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

bool plain_base_name(std::string_view base) {
    if (base.empty() || base.size() > 8) return false;
    for (const char c : base)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

bool own_pair_name(std::string_view name, std::string_view extension) {
    // Refuses an empty base and keeps the size subtraction below from wrapping around.
    if (name.size() <= extension.size()) return false;
    if (!same_name(name.substr(name.size() - extension.size()), extension)) return false;
    const std::string_view base = name.substr(0, name.size() - extension.size());
    return plain_base_name(base) && !same_name(base, "TEMP");
}

BaseName pair_base(std::string_view name) {
    BaseName b;
    if (name.find_first_of("/\\:") != std::string_view::npos) {
        b.rule = NameRule::path;
        return b;
    }
    std::string_view base = name;
    // At most one extension is cut: cards.idx gives CARDS, but A.DTA.IDX leaves A.DTA, whose dot
    // makes it not_name. A bare .DTA stays uncut and fails the same way.
    if (base.size() > 4 &&
        (same_name(base.substr(base.size() - 4), ".DTA") || same_name(base.substr(base.size() - 4), ".IDX")))
        base.remove_suffix(4);
    if (!plain_base_name(base)) return b;
    if (same_name(base, "TEMP")) {
        b.rule = NameRule::reserved;
        return b;
    }
    b.rule = NameRule::pair;
    for (const char c : base) b.base += upper_ascii(c);
    return b;
}

}  // namespace pairstore
