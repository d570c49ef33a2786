/*
 * Compares a card file with its index and collects what is wrong as report lines, counts and
 * flags. The sizes alone give the first findings: partial cards or entries, missing or surplus
 * entries, too many cards. Each whole card is then checked for impossible length bytes and
 * compared with its entry in the key fields. PairChecker sees one card at a time, so the files
 * need not be in memory; check_pair_bytes drives it for callers that have them there. Findings
 * build up between begin and finish, and begin starts them afresh.
 */
#include "tools/cardcheck/pair_check.h"

#include <algorithm>
#include <cstring>

namespace cardcheck {

namespace {

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "field 2", "fields 1 and 3", "fields 1, 2 and 4".
std::string field_list(const std::vector<int>& numbers) {
    std::string s = numbers.size() == 1 ? "field " : "fields ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) s += i + 1 == numbers.size() ? " and " : ", ";
        s += std::to_string(numbers[i]);
    }
    return s;
}

// Numbers as the operator sees them, from 1: "card 5", "cards 5 to 9".
std::string number_range(const char* one, const char* many, std::int64_t first, std::int64_t last) {
    if (first == last) return std::string(one) + " " + std::to_string(first + 1);
    return std::string(many) + " " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

// A damaged length byte may exceed the capacity; cutting it down keeps the comparison inside the
// field. A length of 200 in a field of 10 counts as 10.
int text_length(const std::uint8_t* bytes, const records::Field& f) {
    return std::min<int>(bytes[f.offset], f.capacity);
}

}  // namespace

// The edition is kept by reference and must outlive the checker.
PairChecker::PairChecker(const Edition& edition, std::string card_name, std::string index_name)
    : edition_(edition), card_name_(std::move(card_name)), index_name_(std::move(index_name)) {}

// For findings about the files as a whole: few in number, so they are shown without a limit.
void PairChecker::problem(std::string line) {
    ++findings_.problems;
    findings_.lines.push_back(std::move(line));
}

// For findings about single cards, which may run to thousands. Each is counted in `problems`
// before the limit is tested, so the total and sound() stay right when lines are held back.
void PairChecker::detail(std::string line) {
    ++findings_.problems;
    if (details_shown_ >= max_detail_lines) {
        ++findings_.hidden;
        return;
    }
    ++details_shown_;
    findings_.lines.push_back(std::move(line));
}

void PairChecker::begin(std::int64_t card_bytes, std::int64_t index_bytes) {
    Findings& f = findings_;
    f = Findings{};
    details_shown_ = 0;
    f.card_bytes = card_bytes;
    f.index_bytes = index_bytes;
    // Division gives the whole cards, the remainder the bytes left over: with cards of 100 bytes,
    // a file of 250 holds 2 cards and a partial one of 50.
    f.cards = card_bytes / edition_.record_size;
    f.entries = index_bytes / edition_.entry_size;
    f.partial_card = card_bytes % edition_.record_size;
    f.partial_entry = index_bytes % edition_.entry_size;
    f.lines.push_back(card_name_ + ": " + plural(f.cards, "card", "cards") + " of edition " +
                      std::to_string(edition_.number) + " (" + plural(card_bytes, "byte", "bytes") + ")");
    f.lines.push_back(index_name_ + ": " + plural(f.entries, "entry", "entries") + " (" +
                      plural(index_bytes, "byte", "bytes") + ")");
    if (f.cards > max_cards) {
        f.too_many_cards = true;
        problem(card_name_ + ": " + std::to_string(f.cards) + " cards, more than the " +
                std::to_string(max_cards) + " a card file can hold");
    }
    // Does not ask for a new index: the index answers to whole cards only, and writing it anew
    // would not remove these bytes.
    if (f.partial_card > 0) {
        problem(
            card_name_ + ": a partial card of " + plural(f.partial_card, "byte", "bytes") +
            (f.cards == 0 ? std::string(" and no whole card") : " after card " + std::to_string(f.cards)));
    }
    if (f.partial_entry > 0) {
        f.index_needs_writing = true;
        problem(index_name_ + ": a partial entry of " + plural(f.partial_entry, "byte", "bytes") +
                (f.entries == 0 ? std::string(" and no whole entry")
                                : " after entry " + std::to_string(f.entries)));
    }
    if (f.entries < f.cards) {
        f.index_needs_writing = true;
        problem(index_name_ + ": no " +
                number_range("entry for card", "entries for cards", f.entries, f.cards - 1));
    }
    // With 7 entries for 5 cards the surplus is 5 to 6 counted from 0, shown as "entries 6 to 7
    // have no card".
    if (f.entries > f.cards) {
        f.index_needs_writing = true;
        problem(index_name_ + ": " + number_range("entry", "entries", f.cards, f.entries - 1) +
                (f.entries - f.cards == 1 ? " has no card" : " have no card"));
    }
}

// Serves cards and entries alike, because the key fields stand at the same offsets in both;
// field_count keeps the look at an entry within its fields. The result is true even when the
// detail lines were over the limit, so the caller's flags do not depend on what was shown.
bool PairChecker::long_lengths(const char* what, std::int64_t k, const std::uint8_t* bytes, int field_count) {
    const records::Field* fields = edition_.fields.data();
    // Most cards have none: one pass that only looks, then the lines.
    bool found = false;
    for (int i = 0; i < field_count; ++i) found |= bytes[fields[i].offset] > fields[i].capacity;
    if (!found) return false;
    for (int i = 0; i < field_count; ++i) {
        const records::Field& field = fields[i];
        if (bytes[field.offset] <= field.capacity) continue;
        detail(std::string(what) + " " + std::to_string(k + 1) + ": field " + std::to_string(i + 1) +
               " has length byte " + std::to_string(bytes[field.offset]) + ", above its capacity " +
               std::to_string(field.capacity));
    }
    return true;
}

void PairChecker::card(std::int64_t k, const std::uint8_t* record, const std::uint8_t* entry) {
    if (long_lengths("card", k, record, static_cast<int>(edition_.fields.size())))
        findings_.long_card_lengths = true;
    // begin has already reported the missing entries as one range, so they get no line for each
    // card.
    if (entry == nullptr) return;
    // Asks for a new index even if the cut-down texts agree below.
    if (long_lengths("entry", k, entry, edition_.key_count)) findings_.index_needs_writing = true;
    std::vector<int> differing;
    for (int i = 0; i < edition_.key_count; ++i) {
        const records::Field& field = edition_.fields[i];
        // Both lengths are cut to the capacity, and bytes behind the text are not compared. With a
        // capacity of 10, a length byte of 12 on the card and 10 in the entry match if the ten
        // characters do; the bad length has its own line.
        const int on_card = text_length(record, field);
        if (on_card != text_length(entry, field) ||
            std::memcmp(record + field.offset + 1, entry + field.offset + 1, on_card) != 0)
            differing.push_back(i + 1);
    }
    if (!differing.empty()) {
        findings_.index_needs_writing = true;
        // One line for the card however many fields differ, so it uses up one detail line.
        detail("card " + std::to_string(k + 1) + ": its entry differs in " + field_list(differing));
    }
}

// Call it once after each begin, since every call with hidden problems adds the closing line
// again. That line is not counted as a problem: the hidden ones already are.
const Findings& PairChecker::finish() {
    if (findings_.hidden > 0)
        findings_.lines.push_back(
            "... and " +
            plural(static_cast<std::int64_t>(findings_.hidden), "more problem", "more problems") +
            " with single cards");
    return findings_;
}

Findings check_pair_bytes(const Edition& edition, std::span<const std::uint8_t> cards,
                          std::span<const std::uint8_t> index, const std::string& card_name,
                          const std::string& index_name) {
    PairChecker checker(edition, card_name, index_name);
    checker.begin(static_cast<std::int64_t>(cards.size()), static_cast<std::int64_t>(index.size()));
    const std::int64_t count = checker.findings().cards;
    const std::int64_t entries = checker.findings().entries;
    for (std::int64_t k = 0; k < count; ++k) {
        // Cards past the index's end get no entry pointer, which also keeps the pointer within the
        // index's bytes.
        const std::uint8_t* entry = k < entries ? index.data() + k * edition.entry_size : nullptr;
        checker.card(k, cards.data() + k * edition.record_size, entry);
    }
    return checker.finish();
}

std::string summary_line(const std::string& base, const Findings& findings) {
    if (findings.sound()) return base + ": the pair is sound";
    return base + ": " + plural(static_cast<std::int64_t>(findings.problems), "problem", "problems") +
           " found";
}

}  // namespace cardcheck
