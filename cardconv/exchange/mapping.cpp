/*
 * Ties the fields of a card to their ADIF names and turns stored texts into ADIF values. One table
 * per edition gives each field its names and kind; adif_value picks the conversion by that kind,
 * and an empty optional means the text has no valid value of it. Dates also go the other way,
 * through buddhist_date, for records being imported. The functions keep no state, and the
 * duplicate key of the import uses the same band and date readings, so a change to them also
 * changes which cards count as duplicates.
 */
#include "cardconv/exchange/mapping.h"

#include <array>

namespace exchange {

namespace {

// clang-format off
constexpr FieldMap edition2_map[] = {
    {0, "CALL", nullptr, "CALL", Kind::text, false},
    {1, "NAME", "NAME_INTL", "NAME", Kind::text, false},
    {2, "BAND", nullptr, "BAND", Kind::band, false},
    {3, "COUNTRY", "COUNTRY_INTL", "COUNTRY", Kind::text, false},
    {4, "QTH", "QTH_INTL", "QTH", Kind::text, false},
    {5, "RIG", "RIG_INTL", "RIG", Kind::text, false},
    {6, "RST_SENT", nullptr, "RST_SENT", Kind::report, true},
    {7, "RST_RCVD", nullptr, "RST_RCVD", Kind::report, true},
    {8, "TX_PWR", nullptr, "TX_PWR", Kind::number, true},
    {9, "COMMENT", "COMMENT_INTL", "COMMENT", Kind::text, false},
    {10, "NOTES", "NOTES_INTL", "NOTES", Kind::text, false},
    {11, nullptr, nullptr, "REMARK3", Kind::text, false},
};
// The first number is the place in the edition's field list, and duplicate_key_into counts on the
// same places: date 0 and call 1 here, call 0 and band 2 in edition 2. A row without a standard
// name travels only under its own name behind the APP_ prefix. The import keeps room for 16 rows
// by their position in the table; this one has 14.
constexpr FieldMap edition1_map[] = {
    {0, "QSO_DATE", nullptr, "QSO_DATE", Kind::date, false},
    {1, "CALL", nullptr, "CALL", Kind::text, false},
    {2, "NAME", "NAME_INTL", "NAME", Kind::text, false},
    {3, "QTH", "QTH_INTL", "QTH", Kind::text, false},
    {4, nullptr, nullptr, "EXTRA1", Kind::text, false},
    {5, "RIG", "RIG_INTL", "RIG", Kind::text, false},
    {6, nullptr, nullptr, "ANTENNA", Kind::text, false},
    {7, nullptr, nullptr, "EXTRA2", Kind::text, false},
    {8, "COMMENT", "COMMENT_INTL", "COMMENT", Kind::text, false},
    {9, "NOTES", "NOTES_INTL", "NOTES", Kind::text, false},
    {10, nullptr, nullptr, "REMARK3", Kind::text, false},
    {11, nullptr, nullptr, "REMARK4", Kind::text, false},
    {12, nullptr, nullptr, "REMARK5", Kind::text, false},
    {13, nullptr, nullptr, "REMARK6", Kind::text, false},
};
// clang-format on

// ADIF's band enumeration, in its lower-case form.
constexpr std::array<std::string_view, 33> bands{
    "2190m", "630m", "560m", "160m", "80m",    "60m", "40m", "30m",   "20m",  "17m",  "15m",
    "12m",   "10m",  "8m",   "6m",   "5m",     "4m",  "2m",  "1.25m", "70cm", "33cm", "23cm",
    "13cm",  "9cm",  "6cm",  "3cm",  "1.25cm", "6mm", "4mm", "2.5mm", "2mm",  "1mm",  "submm"};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// An empty text is not a number, so a missing day or month is refused here.
bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Has no check of its own: callers pass it through digits first and give it at most four
// characters, so it cannot overflow.
int number_of(std::string_view s) {
    int n = 0;
    for (const char c : s) n = n * 10 + (c - '0');
    return n;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month is checked before it serves as an index into the table. February gets its extra day
// from the year given, which must therefore be the common year.
bool real_date(int year, int month, int day) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    return day <= days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
}

// The programs' calendar is the common year plus 543; ADIF's dates begin in 1930.
constexpr int buddhist_offset = 543;

// Right for 0 to 99 only; 7 gives "07".
std::string two(int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

std::span<const FieldMap> mapping(const pairstore::Edition& e) {
    if (e.number == 1) return edition1_map;
    return edition2_map;
}

bool ascii_only(std::string_view codes) {
    for (const char c : codes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126) return false;
    }
    return true;
}

// The result is a view into the band table, not into the text, so it outlives its argument. "20 M"
// gives "20m"; an empty view means no band.
std::string_view band_name(std::string_view text) {
    const std::string_view t = trimmed(text);
    // One blank between the number and its unit, no more.
    if (t.find("  ") != std::string_view::npos) return {};
    // No band is longer than this: a longer text is none, whatever it holds.
    char s[8];
    std::size_t n = 0;
    for (const char c : t) {
        if (c == ' ') continue;
        // Tested before the write, so a ninth character that is not a blank ends the search
        // instead of running past the buffer. The longest name in the table has six.
        if (n == sizeof s) return {};
        s[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view word(s, n);
    for (const std::string_view b : bands)
        if (b.size() == n && b == word) return b;
    return {};
}

std::optional<std::string> band_of(std::string_view text) {
    const std::string_view b = band_name(text);
    if (b.empty()) return std::nullopt;
    return std::string(b);
}

// Reads three forms, all with the year in the Buddhist calendar, and gives ADIF's eight digits:
// 25691222, 2569-12-22 and 22.12.2569 all become 20261222.
std::optional<std::string> date_of(std::string_view text) {
    const std::string_view t = trimmed(text);
    int year = 0, month = 0, day = 0;
    if (t.size() == 8 && digits(t)) {
        year = number_of(t.substr(0, 4));
        month = number_of(t.substr(4, 2));
        day = number_of(t.substr(6, 2));
    } else if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digits(t.substr(0, 4)) &&
               digits(t.substr(5, 2)) && digits(t.substr(8, 2))) {
        year = number_of(t.substr(0, 4));
        month = number_of(t.substr(5, 2));
        day = number_of(t.substr(8, 2));
    } else {
        // Day, month and year, as the cards are written: 22.12.2569.
        const std::size_t a = t.find_first_of("./-");
        if (a == std::string_view::npos) return std::nullopt;
        // The second separator must be the same as the first, so 22.12/2569 is no date. A third
        // one would fall into the year and fail the digits test.
        const std::size_t b = t.find(t[a], a + 1);
        if (b == std::string_view::npos) return std::nullopt;
        const std::string_view d = t.substr(0, a), m = t.substr(a + 1, b - a - 1), y = t.substr(b + 1);
        if (!digits(d) || d.size() > 2 || !digits(m) || m.size() > 2 || !digits(y) || y.size() != 4)
            return std::nullopt;
        year = number_of(y);
        month = number_of(m);
        day = number_of(d);
    }
    // The range is that of the common year, so typed years run from 2473 to 2642. A year typed as
    // 2026 would become 1483 and is refused, not taken for a common year. Leap years are also
    // judged after the subtraction: 2567 is 2024 and has a 29 February.
    const int common = year - buddhist_offset;
    if (common < 1930 || common > 2099 || !real_date(common, month, day)) return std::nullopt;
    return std::to_string(common) + two(month) + two(day);
}

// The way back from date_of, for an ADIF date with a common year: 20261222 gives 22.12.2569, which
// date_of reads again. Only the eight-digit form is taken.
std::optional<std::string> buddhist_date(std::string_view adif_date) {
    const std::string_view t = trimmed(adif_date);
    if (t.size() != 8 || !digits(t)) return std::nullopt;
    const int year = number_of(t.substr(0, 4)), month = number_of(t.substr(4, 2)),
              day = number_of(t.substr(6, 2));
    if (year < 1930 || year > 2099 || !real_date(year, month, day)) return std::nullopt;
    return two(day) + "." + two(month) + "." + std::to_string(year + buddhist_offset);
}

// One leading minus, at most one point and at least one digit: "-.5" and "5." pass, while "-", "."
// and "1-2" do not.
bool adif_number(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    bool digit = false, point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Texts and reports pass unchanged, so they always have a value, even an empty one. The other
// kinds can come back without one, and the caller must check for that.
std::optional<std::string> adif_value(Kind kind, std::string_view codes) {
    switch (kind) {
        case Kind::text:
        case Kind::report:
            return std::string(codes);
        case Kind::band:
            return band_of(codes);
        case Kind::date:
            return date_of(codes);
        case Kind::number:
            if (adif_number(codes)) return std::string(codes);
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace exchange
