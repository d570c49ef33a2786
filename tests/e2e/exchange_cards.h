// Cards for the tests of the converter's exchange formats: the two
// editions' field capacities, a card of every code of the letter set once,
// cards of full-length fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/letters/letters.h"

namespace e2e {

struct ExchangeEdition {
    int number;
    std::vector<int> capacities;
    std::vector<int> number_fields;  // digits, '-' and '.' only
    std::size_t entry;
    const char* base;

    std::size_t record_size() const {
        std::size_t n = 0;
        for (const int c : capacities) n += static_cast<std::size_t>(c) + 1;
        return n;
    }
    bool number_field(std::size_t i) const {
        return std::count(number_fields.begin(), number_fields.end(), static_cast<int>(i)) != 0;
    }
    // A card of these texts, every byte after a text 0 (as an import writes it).
    std::vector<std::uint8_t> card_of(const std::vector<std::string>& fields) const {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < capacities.size(); ++i) {
            const std::string t = i < fields.size() ? fields[i] : "";
            out.push_back(static_cast<std::uint8_t>(t.size()));
            out.insert(out.end(), t.begin(), t.end());
            out.insert(out.end(), static_cast<std::size_t>(capacities[i]) - t.size(), 0);
        }
        return out;
    }
};

inline const ExchangeEdition exchange_editions[] = {
    {1, {35, 35, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, {}, 173, "GENERAL1"},
    {2, {35, 50, 35, 35, 100, 100, 3, 3, 3, 100, 100, 100}, {6, 7, 8}, 159, "GENERAL2"},
};
inline void PrintTo(const ExchangeEdition& e, std::ostream* os) { *os << "edition " << e.number; }

// Every code of the letter set that has a character, ascending: ASCII, the
// Alt signs, the Thai codes.
inline std::string every_code() {
    std::string s;
    for (int c = 0; c < 256; ++c)
        if (letters::unicode_of(static_cast<std::uint8_t>(c)) != 0) s += static_cast<char>(c);
    return s;
}

// The codes in order, each field filled to its capacity, the number fields
// left empty.
inline std::vector<std::string> every_code_fields(const ExchangeEdition& e) {
    std::vector<std::string> f(e.capacities.size());
    std::string rest = every_code();
    for (std::size_t i = 0; i < f.size() && !rest.empty(); ++i) {
        if (e.number_field(i)) continue;
        const std::size_t n = std::min<std::size_t>(rest.size(), static_cast<std::size_t>(e.capacities[i]));
        f[i] = rest.substr(0, n);
        rest.erase(0, n);
    }
    return f;
}

// Every field at its capacity: Thai words and Latin text, the number fields
// full of digits. `k` makes the card one of its own.
inline std::vector<std::string> full_fields(const ExchangeEdition& e, int k) {
    // "Chiang Mai" as typed (sara e, cho chang, sara ii, yo yak, ngo ngu, mai
    // ek, mo ma, mai ek ... ) and the word "water" with its SARA AM.
    const std::string words[] = {"\xD0\xA8\xDA\xC0\xA5\xD3\xBF", "\xB7\xCF\xE1",
                                 "K" + std::to_string(k) + "AB, 73 "};
    std::vector<std::string> f(e.capacities.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (e.number_field(i)) {
            f[i] = std::string(static_cast<std::size_t>(e.capacities[i]), static_cast<char>('1' + k % 9));
            continue;
        }
        std::string t = i == (e.number == 1 ? 1u : 0u) ? "HS" + std::to_string(k) + "XYZ" : "";
        for (int w = static_cast<int>(i); t.size() < static_cast<std::size_t>(e.capacities[i]); ++w)
            t += words[static_cast<std::size_t>(w) % 3];
        f[i] = t.substr(0, static_cast<std::size_t>(e.capacities[i]));
    }
    return f;
}

}  // namespace e2e
