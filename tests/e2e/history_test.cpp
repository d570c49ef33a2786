// Nothing lost, not even by mistake: a card deleted and a card corrected in
// the record manager are kept in the history beside the pair, the checker
// lists them and puts them back; both editions, with the bytes of every file.
#include <cstring>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

class History : public Scenario, public ::testing::WithParamInterface<int> {
protected:
    int edition() const { return GetParam(); }
    std::size_t card_size() const { return edition() == 1 ? 1284 : 676; }
    std::size_t entry_size() const { return edition() == 1 ? 173 : 159; }
    std::string base() const { return edition() == 1 ? "GENERAL1" : "GENERAL2"; }
    // Edition 1 cards begin with the contact's date; the call sign follows,
    // then the operator's name.
    std::size_t call_at() const { return edition() == 1 ? 36 : 0; }
    std::size_t name_at() const { return edition() == 1 ? 72 : 36; }

    Bytes card(const std::string& call) const {
        Bytes b(card_size(), 0);
        auto put = [&](std::size_t at, const std::string& text) {
            b[at] = static_cast<std::uint8_t>(text.size());
            std::memcpy(b.data() + at + 1, text.data(), text.size());
        };
        put(call_at(), call);
        put(name_at(), "Op of " + call);
        if (edition() == 1) put(0, "2026-12-01");
        return b;
    }
    void make_pair(const std::vector<std::string>& calls) {
        Bytes cards, index;
        for (const std::string& call : calls) {
            const Bytes c = card(call);
            cards.insert(cards.end(), c.begin(), c.end());
            index.insert(index.end(), c.begin(), c.begin() + static_cast<long>(entry_size()));
        }
        write(base() + ".DTA", cards);
        write(base() + ".IDX", index);
    }
    Bytes card_in(const Bytes& file, std::size_t k) const {
        return Bytes(file.begin() + static_cast<long>(k * card_size()),
                     file.begin() + static_cast<long>((k + 1) * card_size()));
    }
    // Card n (from 0) of a history, as it was kept.
    Bytes kept_card(const Bytes& his, std::size_t n) const {
        const std::size_t at = 32 + n * (card_size() + 16) + 12;
        return Bytes(his.begin() + static_cast<long>(at), his.begin() + static_cast<long>(at + card_size()));
    }
};

TEST_P(History, DeletedAndCorrectedCardsAreKeptListedAndPutBack) {
    make_pair({"CALL0", "CALL1", "CALL2"});
    const Bytes call1 = card("CALL1"), call2 = card("CALL2");
    const Result r = run(edition(), "history_delete_correct_" + std::to_string(edition()));
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The pair as the design leaves it: CALL1 gone, CALL2 corrected.
    const Bytes cards = bytes(base() + ".DTA"), index = bytes(base() + ".IDX");
    ASSERT_EQ(cards.size(), 2 * card_size());
    EXPECT_EQ(card_in(cards, 0), card("CALL0"));
    EXPECT_EQ(field(cards, card_size() + call_at()), "CALL2");
    EXPECT_EQ(field(cards, card_size() + name_at()), "Bob");

    // The history: its header, then both cards as they were, oldest first.
    const std::string his_name = base() + ".HIS";
    const Bytes his = bytes(his_name);
    ASSERT_EQ(his.size(), 32 + 2 * (card_size() + 16));
    EXPECT_EQ(std::string(his.begin(), his.begin() + 16), "CARDBASE HISTORY");
    EXPECT_EQ(his[17], edition());
    EXPECT_EQ(his[32 + 7], 'D');
    EXPECT_EQ(his[32 + card_size() + 16 + 7], 'C');
    EXPECT_EQ(kept_card(his, 0), call1);
    EXPECT_EQ(kept_card(his, 1), call2);

    const Result listed = run_checker({"--history", base()});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // The virtual clock starts at 10:00:00 and moves with the script's waits.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"1  2026-12-22 10:00:0", "deleted    CALL1"}, {"2  2026-12-22 10:00:0", "corrected  CALL2"}};
    std::size_t at = 0;
    for (const auto& [head, tail] : lines) {
        const std::size_t end = listed.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << listed.out;
        const std::string line = listed.out.substr(at, end - at);
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        at = end + 1;
    }
    EXPECT_EQ(listed.out.substr(at),
              his_name + ": 2 cards of edition " + std::to_string(edition()) + " kept\n");

    for (const char* n : {"--restore=1", "--restore=2"}) {
        const Result restored = run_checker({n, base()});
        EXPECT_EQ(restored.exit_code, 0) << restored.err;
    }
    Bytes want_cards = cards, want_index = index;
    for (const Bytes* c : {&call1, &call2}) {
        want_cards.insert(want_cards.end(), c->begin(), c->end());
        want_index.insert(want_index.end(), c->begin(), c->begin() + static_cast<long>(entry_size()));
    }
    EXPECT_EQ(bytes(base() + ".DTA"), want_cards);
    EXPECT_EQ(bytes(base() + ".IDX"), want_index);
    EXPECT_EQ(bytes(his_name), his) << "the history keeps what was put back";
    const Result checked = run_checker({base()});
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
}

INSTANTIATE_TEST_SUITE_P(Editions, History, ::testing::Values(1, 2),
                         [](const auto& info) { return "edition" + std::to_string(info.param); });

class NotAHistory : public History {};

// A file of the history's name that is not one stays as it is; the cards go
// as the operator asked, and one notice says that they were not kept.
TEST_P(NotAHistory, IsLeftAloneAndOneNoticeSaysTheCardsAreNotKept) {
    make_pair({"CALL0", "CALL1", "CALL2"});
    const Bytes notes{'7', '3', ' ', 'd', 'e', ' ', 'D', 'L', '1', '\r', '\n'};
    write("GENERAL2.HIS", notes);
    const Result r = run(2, "history_not_kept");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes("GENERAL2.HIS"), notes);
    const Bytes cards = bytes("GENERAL2.DTA");
    ASSERT_EQ(cards.size(), 2 * card_size());
    EXPECT_EQ(field(cards, 0), "CALL0");
    EXPECT_EQ(field(cards, card_size() + name_at()), "Bob");
    EXPECT_FALSE(exists("GENERAL2.HIS.$$$"));
    // The script only comes through when the deletion's notice took one
    // Enter and the correction brought none. The notice stands on the
    // bottom line, a grey box with its text.
    const tools::RgbImage shot = screenshot("notice.png");
    int text = 0;
    for (int y = 458; y <= 466; ++y)
        for (int x = 12; x < 628; ++x) text += shot.at(x, y) != 0xAAAAAA;
    EXPECT_GT(text, 300);
}

INSTANTIATE_TEST_SUITE_P(Edition2, NotAHistory, ::testing::Values(2),
                         [](const auto& info) { return "edition" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
