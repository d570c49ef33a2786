#include "cardconv/exchange/import_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "cardconv/exchange/mapping.h"
#include "common/letters/letters.h"

namespace exchange {

namespace {

std::string_view codes_of(const pairstore::Edition& e, const std::uint8_t* bytes, int field) {
    const records::Field& f = e.fields[static_cast<std::size_t>(field)];
    return {reinterpret_cast<const char*>(bytes) + f.offset + 1,
            static_cast<std::size_t>(pairstore::text_length(bytes, f))};
}

void append_trimmed_upper(std::string& out, std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    for (const char c : s) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool number_codes(std::string_view s) {
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

}  // namespace

namespace {

// Where each name a card keeps goes: the field of the mapping and which of
// its three sources (ours, the _INTL form, the standard field) it is; made
// once per edition, looked up by length first, as names of one length are few.
struct Slot {
    std::size_t field;
    int source;  // 0 ours, 1 _INTL, 2 standard
};
struct Names {
    static constexpr std::size_t longest = 32;
    std::array<std::vector<std::pair<std::string, Slot>>, longest + 1> by_length;
    void add(std::string name, Slot slot) {
        auto& same = by_length[name.size()];
        for (const auto& [known, _] : same)
            if (known == name) return;  // the first of a name counts
        same.emplace_back(std::move(name), slot);
    }
    explicit Names(const pairstore::Edition& e) {
        std::size_t k = 0;
        for (const FieldMap& m : mapping(e)) {
            add(std::string(app_prefix) + m.app, Slot{k, 0});
            if (m.intl != nullptr) add(m.intl, Slot{k, 1});
            if (m.adif != nullptr) add(m.adif, Slot{k, 2});
            ++k;
        }
    }
    const Slot* find(std::string_view name) const {
        if (name.empty() || name.size() > longest) return nullptr;
        for (const auto& [known, slot] : by_length[name.size()])
            if (known.front() == name.front() && known == name) return &slot;
        return nullptr;
    }
};

const Names& names_of(const pairstore::Edition& e) {
    static const Names one(pairstore::edition1), two(pairstore::edition2);
    return e.number == 1 ? one : two;
}

// Eight bytes at a time: a byte below 32 or above 126 sets its top bit.
bool printable_ascii(std::string_view s) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, s.data() + i, 8);
        const std::uint64_t below = (x - 32 * ones) & ~x;  // a byte under 32 (or 128 and up)
        const std::uint64_t above = x + ones;              // 127 becomes 128
        if (((below | above | x) & tops) != 0) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i] - 32) > 94) return false;
    return true;
}

}  // namespace

CardOfRecord card_of_record(const pairstore::Edition& e, const Record& r) {
    CardOfRecord out;
    out.card.assign(static_cast<std::size_t>(e.record_size), 0);
    card_into(e, r, out.card.data(), out);
    return out;
}

void card_into(const pairstore::Edition& e, const Record& r, std::uint8_t* card, CardOfRecord& out) {
    // Each field of the record to its place; the first of a name counts.
    const Names& names = names_of(e);
    const std::span<const FieldMap> map = mapping(e);
    std::array<std::array<const Field*, 3>, 16> sources{};
    for (const Field& f : r.fields) {
        const Slot* at = names.find(f.name);
        if (at == nullptr) {
            if (!f.value.empty()) out.no_place.push_back(printable(f.name));
            continue;
        }
        const Field*& slot = sources[at->field][static_cast<std::size_t>(at->source)];
        if (slot == nullptr)
            slot = &f;
        else if (!f.value.empty())
            out.no_place.push_back(printable(f.name));  // a second one of the same name
    }
    bool any = false;
    std::size_t index = 0;
    for (const FieldMap& m : map) {
        const Field* f_own = sources[index][0];
        const Field* f_intl = sources[index][1];
        const Field* f_std = sources[index][2];
        ++index;
        const Field* from = nullptr;
        for (const Field* f : {f_own, f_intl, f_std})
            if (from == nullptr && f != nullptr && !f->value.empty()) from = f;
        if (from == nullptr) continue;
        std::string_view text = from->value;
        std::string changed;
        // ADIF's date as the cards are typed: in the Buddhist calendar.
        if (from == f_std && m.kind == Kind::date)
            if (const auto d = buddhist_date(text)) text = changed = *d;
        // Printable ASCII, most texts, is its own code and needs nothing more.
        std::string_view stored = text;
        std::string converted;
        if (!printable_ascii(text)) {
            // A multi-line text (ADIF's notes, a CSV cell over two lines) has
            // line ends the letter set has no code for: each is one blank.
            if (std::any_of(text.begin(), text.end(),
                            [](char c) { return c == '\r' || c == '\n' || c == '\t'; })) {
                std::string flat;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
                    const bool blank = text[i] == '\r' || text[i] == '\n' || text[i] == '\t';
                    out.line_ends += blank;
                    flat += blank ? ' ' : text[i];
                }
                changed = std::move(flat);
                text = changed;
            }
            // Anything else but printable ASCII goes through the table.
            stored = text;
            if (!printable_ascii(text)) {
                letters::FromUtf8 codes = letters::from_utf8(text);
                if (!codes.ok) {
                    out.refusal = from->name + " holds " + letters::code_point_name(codes.missing) +
                                  (codes.missing == 0xFFFD
                                       ? " (bytes that are not UTF-8, or a sign for a lost character)"
                                       : "") +
                                  ", which the letter set lacks";
                    return;
                }
                out.folded += codes.folded;
                converted = std::move(codes.codes);
                stored = converted;
            }
        }
        const records::Field& field = e.fields[static_cast<std::size_t>(m.field)];
        if (m.number_field) {
            if (!number_codes(stored)) {
                out.refusal =
                    from->name + " '" + printable(from->value) + "' is not a number (digits, - and . only)";
                return;
            }
            if (stored.size() > static_cast<std::size_t>(field.capacity)) {
                out.refusal = from->name + " '" + printable(from->value) + "' does not fit its " +
                              std::to_string(field.capacity) + " places";
                return;
            }
        }
        if (stored.size() > static_cast<std::size_t>(field.capacity)) {
            out.cut.push_back(from->name + " cut to " + std::to_string(field.capacity) + " codes (it had " +
                              std::to_string(stored.size()) + ")");
            stored = stored.substr(0, static_cast<std::size_t>(field.capacity));
        }
        card[field.offset] = static_cast<std::uint8_t>(stored.size());
        std::copy(stored.begin(), stored.end(), card + field.offset + 1);
        any = any || !stored.empty();
    }
    if (!any) out.refusal = "no field a card keeps";
}

std::string duplicate_key(const pairstore::Edition& e, const std::uint8_t* bytes) {
    std::string key;
    duplicate_key_into(e, bytes, key);
    return key;
}

void duplicate_key_into(const pairstore::Edition& e, const std::uint8_t* bytes, std::string& key) {
    // Both fields are key fields: they stand in the entry as in the card.
    const int call = e.number == 1 ? 1 : 0, other = e.number == 1 ? 0 : 2;
    key.clear();
    append_trimmed_upper(key, codes_of(e, bytes, call));
    // A record without a call sign is no station's duplicate.
    if (key.empty()) return;
    key += '\n';
    const std::string_view other_text = codes_of(e, bytes, other);
    if (e.number == 1) {
        if (const auto date = date_of(other_text))
            key += *date;
        else
            append_trimmed_upper(key, other_text);
    } else if (const std::string_view band = band_name(other_text); !band.empty()) {
        key += band;
    } else {
        append_trimmed_upper(key, other_text);
    }
}

}  // namespace exchange
