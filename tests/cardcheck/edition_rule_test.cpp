// The one rule that tells the editions' pairs apart, from sizes and contents.
#include "common/pairstore/edition_rule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pairstore::Edition;

// A card of an edition with texts at the given offsets (a length byte, then the text).
std::vector<std::uint8_t> card_of(const Edition& e, const std::vector<std::pair<int, std::string>>& texts) {
    std::vector<std::uint8_t> card(static_cast<std::size_t>(e.record_size), 0);
    for (const auto& [at, text] : texts) {
        card[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(text.size());
        std::memcpy(card.data() + at + 1, text.data(), text.size());
    }
    return card;
}

std::vector<std::uint8_t> entry_of(const Edition& e, const std::vector<std::uint8_t>& card) {
    std::vector<std::uint8_t> entry(static_cast<std::size_t>(e.entry_size));
    pairstore::entry_of(e, card.data(), entry.data());
    return entry;
}

// 216996 bytes are 321 cards of edition 2 and 169 of edition 1.
constexpr std::int64_t both = 216996;

struct Case {
    const char* what;
    std::int64_t card_bytes, index_bytes;
    int first_card;   // the edition whose card comes first; 0 for none
    bool with_entry;  // the first entry is that card's
    int expected;     // 0: cannot tell
};

TEST(EditionRule, TellsTheEditionsApartBySizesThenByTheFirstCard) {
    const Case cases[] = {
        {"two empty files", 0, 0, 0, false, 0},
        {"two cards of edition 2 with their entries", 2 * 676, 2 * 159, 2, true, 2},
        {"two cards of edition 1 with their entries", 2 * 1284, 2 * 173, 1, true, 1},
        {"cards of edition 2, the index lost", 3 * 676, 0, 2, false, 2},
        {"cards of edition 1, the index one short", 3 * 1284, 2 * 173, 1, true, 1},
        {"edition 2 with a partial card after its cards", 2 * 676 + 10, 2 * 159, 2, true, 2},
        {"sizes of both, a card of edition 2 first", both, 0, 2, false, 2},
        {"sizes of both, a card of edition 1 first", both, 0, 1, false, 1},
        {"sizes of neither", 1000, 50, 2, false, 0},
    };
    // Lower-case letters stand where the other edition's layout has length
    // bytes (offset 173 of a 12-field card, 87 of a 14-field one).
    const auto card2 =
        card_of(pairstore::edition2, {{0, "DL1ABC"}, {36, "Anna"}, {159, "Berlin-Mitte zone"}});
    const auto card1 =
        card_of(pairstore::edition1, {{0, "2026-12-01"}, {36, "DL1ABC"}, {72, "Anna from Berlin"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> card, entry;
        if (c.first_card == 2) card = card2;
        if (c.first_card == 1) card = card1;
        if (c.with_entry)
            entry = entry_of(c.first_card == 1 ? pairstore::edition1 : pairstore::edition2, card);
        const Edition* e = pairstore::edition_of(c.card_bytes, c.index_bytes, card, entry);
        EXPECT_EQ(e == nullptr ? 0 : e->number, c.expected);
    }
}

// An edition asked for stands unless the sizes are exactly the other's.
TEST(EditionRule, AnEditionAskedForStandsUnlessTheSizesAreExactlyTheOthers) {
    using Answer = pairstore::EditionChoice::Answer;
    struct Asked {
        const char* what;
        int asked;
        std::int64_t card_bytes, index_bytes;
        Answer answer;
        int edition;  // 0: none
    };
    const Asked cases[] = {
        {"edition 1 asked of edition 2's cards and entries", 1, 2 * 676, 2 * 159, Answer::other_edition, 2},
        {"edition 2 asked of sizes of neither", 2, 1000, 50, Answer::edition, 2},
        {"edition 1 asked of an empty pair", 1, 0, 0, Answer::edition, 1},
        {"none asked of an empty pair", 0, 0, 0, Answer::empty, 0},
        {"none asked of sizes of neither", 0, 1000, 50, Answer::untold, 0},
        {"none asked of edition 1's cards", 0, 3 * 1284, 3 * 173, Answer::edition, 1},
    };
    for (const Asked& c : cases) {
        SCOPED_TRACE(c.what);
        const pairstore::EditionChoice choice =
            pairstore::choose_edition(c.asked, c.card_bytes, c.index_bytes, {}, {});
        EXPECT_EQ(choice.answer, c.answer);
        EXPECT_EQ(choice.edition == nullptr ? 0 : choice.edition->number, c.edition);
    }
}

}  // namespace
