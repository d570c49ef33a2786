// The history beside a pair, as the store keeps it: its bytes, what it does
// with a file of its name that is not its own, its bound, and failing calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pairstore/history.h"
#include "common/pairstore/history_sums.h"
#include "platform/core/os_seam.h"

namespace pairstore {
namespace {

namespace fs = std::filesystem;

constexpr int H = history_header_size;

// Friday 2026-12-25 05:07:08.
plat::DateTime fixed_time() { return {2026, 12, 25, 5, 5, 7, 8, 0}; }

Bytes card(const Edition& e, const std::string& call) {
    Bytes c(static_cast<std::size_t>(e.record_size), 0x55);
    c[0] = static_cast<std::uint8_t>(call.size());
    std::memcpy(c.data() + 1, call.data(), call.size());
    return c;
}

std::uint32_t fnv(const std::uint8_t* b, std::size_t n) {
    std::uint32_t s = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) s = (s ^ b[i]) * 16777619u;
    return s;
}

// An entry as the file format gives it, for fixtures too big to keep card by card.
Bytes entry_bytes(const Edition& e, char kind, const Bytes& c) {
    Bytes x(static_cast<std::size_t>(history_entry_size(e)), 0);
    x[0] = 0xEA;
    x[1] = 0x07;  // 2026
    x[2] = 1;
    x[3] = 2;
    x[7] = static_cast<std::uint8_t>(kind);
    x[8] = static_cast<std::uint8_t>(e.number);
    std::copy(c.begin(), c.end(), x.begin() + 12);
    const std::uint32_t s = fnv(x.data(), x.size() - 4);
    for (int i = 0; i < 4; ++i)
        x[x.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s >> (8 * i));
    return x;
}

Bytes header_bytes(const Edition& e) {
    Bytes h(H, 0);
    std::memcpy(h.data(), "CARDBASE HISTORY", 16);
    h[16] = 1;
    h[17] = static_cast<std::uint8_t>(e.number);
    h[18] = static_cast<std::uint8_t>(e.record_size);
    h[19] = static_cast<std::uint8_t>(e.record_size >> 8);
    h[20] = static_cast<std::uint8_t>(history_entry_size(e));
    h[21] = static_cast<std::uint8_t>(history_entry_size(e) >> 8);
    return h;
}

class History : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("history-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        seam::reset();
        dos::io_result();
        set_history_clock(fixed_time);
        history_refusal_news();
    }
    void TearDown() override {
        seam::reset();
        set_history_clock(nullptr);
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    Pair pair_of(const Edition& e) {
        Pair p;
        bind_pair(p, e, "CARDS.DTA", "CARDS.IDX");
        return p;
    }
    static Bytes read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& name, const Bytes& b) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    fs::path home_, dir_;
};

TEST_F(History, EachEditionKeepsItsCardsInTheDocumentedBytes) {
    for (const Edition* e : {&edition1, &edition2}) {
        fs::remove("CARDS.HIS");
        const Pair p = pair_of(*e);
        const Bytes a = card(*e, "DL1ABC"), b = card(*e, "W1AW");
        ASSERT_EQ(keep_card(p, ChangeKind::deletion, a), Kept::kept);
        ASSERT_EQ(keep_card(p, ChangeKind::correction, b), Kept::kept);
        EXPECT_EQ(dos::io_result(), 0);
        Bytes expected = header_bytes(*e);
        for (const auto& [kind, c] : {std::pair{'D', a}, std::pair{'C', b}}) {
            Bytes x = entry_bytes(*e, kind, c);
            // 2026-12-25 05:07:08
            x[2] = 12, x[3] = 25, x[4] = 5, x[5] = 7, x[6] = 8;
            const std::uint32_t s = fnv(x.data(), x.size() - 4);
            for (int i = 0; i < 4; ++i)
                x[x.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s >> (8 * i));
            expected.insert(expected.end(), x.begin(), x.end());
        }
        EXPECT_EQ(read("CARDS.HIS"), expected) << "edition " << e->number;

        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h));
        EXPECT_EQ(h.state, HistoryReader::State::history);
        EXPECT_EQ(h.edition, e);
        EXPECT_EQ(h.count, 2);
        HistoryCard got;
        ASSERT_TRUE(read_history_card(h, 1, got));
        close_history(h);
        EXPECT_TRUE(got.sound);
        EXPECT_EQ(got.kind, ChangeKind::correction);
        EXPECT_EQ(got.card, b);
        EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day, 20261225);
    }
}

// A file under the history's name that is not this program's history is
// never written; the change goes ahead and the program is told once.
TEST_F(History, AFileThatIsNotItsOwnHistoryIsLeftAloneAndToldOnce) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"a text of the user's", {'7', '3', ' ', 'd', 'e', ' ', 'K', '\r', '\n'}},
        {"a history of edition 1 cards", header_bytes(edition1)},
        {"a longer file of another kind", Bytes(4000, 'x')},
    };
    // A name of this test's own: the notice is told once a run for a name.
    Pair p;
    bind_pair(p, edition2, "NOTES.DTA", "NOTES.IDX");
    for (const Case& c : cases) {
        write("NOTES.HIS", c.bytes);
        EXPECT_EQ(keep_card(p, ChangeKind::deletion, card(edition2, "K1A")), Kept::not_history) << c.what;
        EXPECT_EQ(dos::io_result(), 0) << c.what;
        EXPECT_EQ(read("NOTES.HIS"), c.bytes) << c.what;
        EXPECT_FALSE(fs::exists("NOTES.HIS.$$$")) << c.what;
        EXPECT_EQ(history_refusal_news(), &c == &cases[0]) << c.what;
    }
    fs::remove("NOTES.HIS");
    fs::create_directory("NOTES.HIS");
    EXPECT_EQ(keep_card(p, ChangeKind::deletion, card(edition2, "K1A")), Kept::not_history) << "a folder";
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(fs::is_empty("NOTES.HIS"));
}

TEST_F(History, ALinkUnderItsNameIsNeitherFollowedToMakeAFileNorTakenOver) {
    fs::create_symlink("elsewhere.txt", "CARDS.HIS");
    EXPECT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A")), Kept::not_history);
    EXPECT_FALSE(fs::exists("elsewhere.txt"));
    EXPECT_TRUE(fs::is_symlink("CARDS.HIS"));
}

// A program stopped while it made the history, or while it appended, left
// a part of what it wrote: the next card goes after the last whole one.
TEST_F(History, ACutShortHeaderOrEntryIsItsOwnAndIsWrittenOver) {
    const Bytes first = card(edition2, "FIRST"), next = card(edition2, "NEXT");
    const Bytes header = header_bytes(edition2);
    const Bytes whole_first = entry_bytes(edition2, 'D', first);
    struct Case {
        const char* what;
        Bytes bytes;
        std::int32_t count_after;
    };
    Bytes torn = header;
    torn.insert(torn.end(), whole_first.begin(), whole_first.end());
    torn.insert(torn.end(), whole_first.begin(), whole_first.begin() + 100);
    const Case cases[] = {
        {"an empty file", {}, 1},
        {"a header cut after 10 bytes", Bytes(header.begin(), header.begin() + 10), 1},
        {"an entry cut after 100 bytes", torn, 2},
    };
    for (const Case& c : cases) {
        write("CARDS.HIS", c.bytes);
        ASSERT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, next), Kept::kept) << c.what;
        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h));
        EXPECT_EQ(h.count, c.count_after) << c.what;
        EXPECT_EQ(h.cut_short, 0) << c.what;
        HistoryCard last;
        ASSERT_TRUE(read_history_card(h, h.count - 1, last));
        close_history(h);
        EXPECT_TRUE(last.sound) << c.what;
        EXPECT_EQ(last.card, next) << c.what;
    }
}

// Past its bound the oldest cards go, through a work file and a rename; the
// history never holds less than the newest cards.
TEST_F(History, PastItsBoundTheOldestAreDroppedThroughAWorkFile) {
    const Edition& e = edition2;
    const std::int32_t ES = history_entry_size(e);
    Bytes full = header_bytes(e);
    full.reserve(static_cast<std::size_t>(H + (max_history_cards + 1) * ES));
    for (std::int32_t k = 0; k < max_history_cards; ++k) {
        const Bytes x = entry_bytes(e, 'D', card(e, std::string("N").append(std::to_string(k))));
        full.insert(full.end(), x.begin(), x.end());
    }
    struct Case {
        const char* what;
        bool work_file_in_the_way;
        const char* fault;  // a failing call of the rewrite
        std::int32_t count_after;
    };
    const Case cases[] = {
        {"the oldest go", false, nullptr, history_cards_after_trim},
        {"a work file that is not this run's", true, nullptr, max_history_cards + 1},
        {"the disk fills in the rewrite", false, "write", max_history_cards + 1},
    };
    // The calls of an append that needs no rewrite; the rewrite's come after.
    write("CARDS.HIS", header_bytes(e));
    seam::reset();
    ASSERT_EQ(keep_card(pair_of(e), ChangeKind::deletion, card(e, "X")), Kept::kept);
    const int append_calls = seam::calls_made();
    for (const Case& c : cases) {
        write("CARDS.HIS", full);
        fs::remove("CARDS.HIS.$$$");
        const Bytes stranger{'m', 'i', 'n', 'e'};
        if (c.work_file_in_the_way) write("CARDS.HIS.$$$", stranger);
        seam::reset();
        // The rewrite's work file is made, then its writes fail.
        if (c.fault != nullptr) seam::fail_from(append_calls + 4, ENOSPC);
        const Bytes newest = card(e, "NEWEST");
        EXPECT_EQ(keep_card(pair_of(e), ChangeKind::deletion, newest), Kept::kept) << c.what;
        seam::reset();
        EXPECT_EQ(dos::io_result(), 0) << c.what;
        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h));
        EXPECT_EQ(h.count, c.count_after) << c.what;
        HistoryCard first, last;
        ASSERT_TRUE(read_history_card(h, 0, first));
        ASSERT_TRUE(read_history_card(h, h.count - 1, last));
        close_history(h);
        const std::int32_t dropped = max_history_cards + 1 - c.count_after;
        EXPECT_EQ(first.card, card(e, std::string("N").append(std::to_string(dropped)))) << c.what;
        EXPECT_EQ(last.card, newest) << c.what;
        if (c.work_file_in_the_way)
            EXPECT_EQ(read("CARDS.HIS.$$$"), stranger) << c.what;
        else
            EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << c.what;
    }
}

// Whatever call fails, the card is kept or the caller hears of it, and the
// history holds its earlier cards whole.
TEST_F(History, EveryFailingCallKeepsTheCardOrSaysSo) {
    const Pair p = pair_of(edition1);
    const Bytes old_card = card(edition1, "OLD"), new_card = card(edition1, "NEW");
    for (const bool existing : {false, true}) {
        for (int n = 1;; ++n) {
            fs::remove("CARDS.HIS");
            if (existing) {
                ASSERT_EQ(keep_card(p, ChangeKind::deletion, old_card), Kept::kept);
            }
            dos::io_result();
            const Bytes before = existing ? read("CARDS.HIS") : Bytes{};
            seam::fail_call(n, EIO);
            const Kept kept = keep_card(p, ChangeKind::correction, new_card);
            const int made = seam::calls_made();
            seam::reset();
            const std::uint16_t status = dos::io_result();
            HistoryReader h;
            ASSERT_TRUE(open_history("CARDS.HIS", h));
            const std::int32_t count = h.count;
            close_history(h);
            const std::int32_t was = existing ? 1 : 0;
            if (kept == Kept::kept) {
                EXPECT_EQ(status, 0) << n;
                EXPECT_EQ(count, was + 1) << "call " << n;
            } else {
                EXPECT_EQ(kept, Kept::failed) << n;
                EXPECT_NE(status, 0) << "call " << n << " failed without a code";
                // A flush that failed may leave the card in the history
                // too; the change it was for does not go ahead.
                EXPECT_TRUE(count == was || count == was + 1) << "call " << n;
                if (existing) {
                    const Bytes now = read("CARDS.HIS");
                    EXPECT_TRUE(std::equal(before.begin(), before.end(), now.begin())) << "call " << n;
                }
            }
            if (n > made) break;
        }
    }
}

// The checksums worked out side by side are the checksum of each entry, for
// every count of entries and for sizes that are not whole steps of the
// side-by-side work.
TEST(HistorySums, EachIsTheChecksumOfItsEntry) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{37}, std::size_t{692}, std::size_t{1300}}) {
        Bytes entries(size * 40);
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        for (std::size_t count = 0; count <= 40; ++count) {
            std::vector<std::uint32_t> sums(count + 1, 0xDEADBEEF);
            entry_sums(entries.data(), size, size - 4, count, sums.data());
            for (std::size_t k = 0; k < count; ++k)
                ASSERT_EQ(sums[k], fnv(entries.data() + k * size, size - 4))
                    << "size " << size << ", " << count << " entries, entry " << k;
            EXPECT_EQ(sums[count], 0xDEADBEEF) << "nothing past the entries";
        }
    }
}

// A history of many cards, read as the listing reads it (in order, many to
// a read) and as a restore does (any one): each card the same, a damaged one
// wherever it lies, a read that fails said so, and the next read sound.
TEST_F(History, EveryCardOfALongHistoryReadsTheSameInOrderAndAlone) {
    for (const Edition* e : {&edition1, &edition2}) {
        constexpr std::int32_t count = 300;
        const std::size_t ES = static_cast<std::size_t>(history_entry_size(*e));
        Bytes file = header_bytes(*e);
        std::vector<Bytes> cards;
        for (std::int32_t n = 0; n < count; ++n) {
            cards.push_back(card(*e, "K" + std::to_string(n)));
            const Bytes x = entry_bytes(*e, n % 3 == 0 ? 'C' : 'D', cards.back());
            file.insert(file.end(), x.begin(), x.end());
        }
        // A changed byte at the start, in the middle and at the end of the
        // reads, and an entry whose checksum holds but whose kind is not one.
        const std::int32_t damaged[] = {0, 17, 150, count - 1};
        for (const std::int32_t n : damaged) file[H + static_cast<std::size_t>(n) * ES + 40] ^= 0x20;
        const std::int32_t odd_kind = 99;
        Bytes x = entry_bytes(*e, 'X', cards[odd_kind]);
        std::copy(x.begin(), x.end(), file.begin() + H + odd_kind * static_cast<std::ptrdiff_t>(ES));
        write("CARDS.HIS", file);
        auto sound = [&](std::int32_t n) {
            return n != odd_kind && std::find(std::begin(damaged), std::end(damaged), n) == std::end(damaged);
        };

        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h));
        ASSERT_EQ(h.count, count);
        seam::reset();
        HistoryCard c;
        for (std::int32_t n = 0; n < count; ++n) {
            ASSERT_TRUE(read_history_card(h, n, c)) << n;
            EXPECT_EQ(c.sound, sound(n)) << "edition " << e->number << ", card " << n;
            if (sound(n)) {
                EXPECT_EQ(c.card, cards[static_cast<std::size_t>(n)]) << n;
                EXPECT_EQ(c.kind, n % 3 == 0 ? ChangeKind::correction : ChangeKind::deletion) << n;
            }
        }
        EXPECT_LT(seam::calls_made(), count / 10) << "many cards a read";
        for (const std::int32_t n : {count - 2, 3, 16, 151, 0}) {
            ASSERT_TRUE(read_history_card(h, n, c)) << n;
            EXPECT_EQ(c.sound, sound(n)) << n;
            if (sound(n)) {
                EXPECT_EQ(c.card, cards[static_cast<std::size_t>(n)]) << n;
            }
        }
        seam::fail_call(1, EIO);
        EXPECT_FALSE(read_history_card(h, 200, c));
        EXPECT_EQ(dos::io_result(), 162) << "the failed seek";
        seam::fail_call(2, EIO);
        EXPECT_FALSE(read_history_card(h, 200, c));
        EXPECT_EQ(dos::io_result(), 161) << "the failed read";
        ASSERT_TRUE(read_history_card(h, 200, c));
        EXPECT_EQ(c.card, cards[200]);
        close_history(h);
    }
}

// A history cut short after it was measured: the cards still there are read.
TEST_F(History, AHistoryCutShortWhileOpenGivesTheCardsStillThere) {
    const Edition& e = edition2;
    const std::size_t ES = static_cast<std::size_t>(history_entry_size(e));
    Bytes file = header_bytes(e);
    for (int n = 0; n < 50; ++n) {
        const Bytes x = entry_bytes(e, 'D', card(e, "K" + std::to_string(n)));
        file.insert(file.end(), x.begin(), x.end());
    }
    write("CARDS.HIS", file);
    HistoryReader h;
    ASSERT_TRUE(open_history("CARDS.HIS", h));
    fs::resize_file("CARDS.HIS", H + 20 * ES);
    HistoryCard c;
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(read_history_card(h, n, c)) << n;
        EXPECT_EQ(c.card, card(e, "K" + std::to_string(n)));
    }
    EXPECT_FALSE(read_history_card(h, 20, c));
    EXPECT_EQ(dos::io_result(), 100);
    close_history(h);
}

}  // namespace
}  // namespace pairstore
