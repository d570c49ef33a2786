// The labels' order for the bureau and what a card's label says, in the
// edition the suite is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardconv/bureau_order.h"
#include "cardconv/labels.h"
#include "common/records/edition.h"

namespace cardconv {
namespace {

namespace ed = records::edition;

// In these cases the prefix runs through the last digit, so 3DA0XY gives 3DA0. A part before or
// after a slash takes over when it names a place (W1AW/KH6 gives KH6), a lone digit replaces the
// call's own (W1AW/3 gives W3), and endings such as /P, /MM and /QRP drop out. Without a digit a 0
// is added: DL gives DL0, RAEM gives RA0.
TEST(BureauOrder, ThePrefixOfACallSign) {
    const struct {
        const char* call;
        const char* prefix;
    } cases[] = {
        {"DL1ABC", "DL1"},   {"G3XYZ", "G3"},      {"K1ABC", "K1"},
        {"W100AW", "W100"},  {"9A1AA", "9A1"},     {"3DA0XY", "3DA0"},
        {"4X1AB", "4X1"},    {"2E0ABC", "2E0"},    {"dl1abc", "DL1"},
        {"DL1ABC/P", "DL1"}, {"G3XYZ/MM", "G3"},   {"K1ABC/QRP", "K1"},
        {"DL/G3XYZ", "DL0"}, {"G3XYZ/DL", "DL0"},  {"KH6/W1AW", "KH6"},
        {"W1AW/KH6", "KH6"}, {"W1AW/3", "W3"},     {"DL/G3XYZ/P", "DL0"},
        {"RAEM", "RA0"},     {" DL1 ABC ", "DL1"}, {"", ""},
        {"/P", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(call_prefix(c.call), c.prefix) << c.call;
}

TEST(BureauOrder, ByPrefixThenCallSignWithCardsWithoutOneLast) {
    std::vector<std::string> calls{"G3XYZ", "", "DL2AAA", "DL1ZZZ", "9A1AA", "DL/G3ABC", "DL1ABC/P", "K1ABC"};
    std::stable_sort(calls.begin(), calls.end(), [](const std::string& a, const std::string& b) {
        return bureau_before(bureau_key(a), bureau_key(b));
    });
    // DL/G3ABC sorts under DL0 and so stands before the DL1 cards; within DL1 the call sign
    // decides, ABC before ZZZ. Digits come before letters, which puts 9A1AA first.
    EXPECT_EQ(calls, (std::vector<std::string>{"9A1AA", "DL/G3ABC", "DL1ABC/P", "DL1ZZZ", "DL2AAA", "G3XYZ",
                                               "K1ABC", ""}));
}

// The numbers are positions in the built edition's field table, not byte offsets, so the call sign
// is 1 in edition 1 and 0 in edition 2. Fields not given stay zeroed.
records::DataRecord card_with(std::initializer_list<std::pair<int, std::string>> fields) {
    records::DataRecord card{};
    for (const auto& [i, text] : fields) records::set_field_text(card, ed::fields[i], text);
    return card;
}

// A star marks a large line, so comparing strings checks size and text together.
std::vector<std::string> texts_of(const plat::labels::Label& label) {
    std::vector<std::string> out;
    for (const auto& line : label.lines) out.push_back((line.large ? "*" : "") + line.text);
    return out;
}

TEST(LabelOf, TheCallSignLargeThenTheEditionsLinesInUnicodeAndNoLineForAnEmptyField) {
    // no nu, sara am, mai tho as typed: Unicode has the tone mark first.
    const std::string thai_typed = "\xB7\xCF\xE1";
    const std::string thai_unicode = "\u0E19\u0E49\u0E33";
#if CARDBASE_EDITION == 1
    const auto card =
        card_with({{0, "2026-12-01"}, {1, "DL1ABC "}, {2, "Hans"}, {3, thai_typed}, {5, "IC-7300"}});
    EXPECT_EQ(texts_of(label_of(card)),
              (std::vector<std::string>{"*DL1ABC", "Hans", thai_unicode, "QSO 2026-12-01", "Radio IC-7300"}));
    // With date and radio empty, their words QSO and Radio must go too.
    EXPECT_EQ(texts_of(label_of(card_with({{1, "G3XYZ"}, {3, "London"}}))),
              (std::vector<std::string>{"*G3XYZ", "London"}));
#else
    // Field 4 is expected above field 3, and fields 2, 6, 7 and 8 share the last line.
    const auto card = card_with({{0, "DL1ABC "},
                                 {1, "Hans"},
                                 {2, "20m"},
                                 {3, "Germany"},
                                 {4, thai_typed},
                                 {6, "59"},
                                 {7, "57"},
                                 {8, "100"}});
    EXPECT_EQ(texts_of(label_of(card)), (std::vector<std::string>{"*DL1ABC", "Hans", thai_unicode, "Germany",
                                                                  "20m  RST 59  rcvd 57  100 W"}));
    // With power alone on the shared line, no separating blanks may be left before it.
    EXPECT_EQ(texts_of(label_of(card_with({{0, "G3XYZ"}, {4, "London"}, {8, "5"}}))),
              (std::vector<std::string>{"*G3XYZ", "London", "5 W"}));
#endif
}

}  // namespace
}  // namespace cardconv
