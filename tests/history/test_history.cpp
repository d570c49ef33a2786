// The history beside a pair, as the store keeps it: its bytes, what it does
// with a file of its name that is not its own, its bound, and failing calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/pairstore/history.h"
#include "common/pairstore/history_sums.h"
#include "platform/core/os_seam.h"

namespace pairstore {
namespace {

namespace fs = std::filesystem;

// An int, not a size_t, because it enters 32-bit size sums with the entry size below.
constexpr int H = history_header_size;

// Friday 2026-12-25 05:07:08.
plat::DateTime fixed_time() { return {2026, 12, 25, 5, 5, 7, 8, 0}; }

// A record the way the store holds one: a length byte, then the text, so "DL1ABC" gives 6 and six
// letters. The 0x55 behind it makes a lost, shifted or zeroed byte show when whole cards are
// compared. The call has to be shorter than the record, as nothing checks it here.
Bytes card(const Edition& e, const std::string& call) {
    Bytes c(static_cast<std::size_t>(e.record_size), 0x55);
    c[0] = static_cast<std::uint8_t>(call.size());
    std::memcpy(c.data() + 1, call.data(), call.size());
    return c;
}

// 32-bit FNV-1a: each byte is mixed in before the multiplication, and the unsigned product wraps
// at 2^32 as the sum requires. It is worked out apart from the store, so a store that sums
// differently fails the byte comparison.
std::uint32_t fnv(const std::uint8_t* b, std::size_t n) {
    std::uint32_t s = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) s = (s ^ b[i]) * 16777619u;
    return s;
}

// An entry as the file format gives it, for fixtures too big to keep card by card.
Bytes entry_bytes(const Edition& e, char kind, const Bytes& c) {
    // Bytes not set below stay zero, so the entry is dated 2026-01-02 00:00:00 unless the caller
    // changes it.
    Bytes x(static_cast<std::size_t>(history_entry_size(e)), 0);
    // The year goes low byte first: 0x07EA is 7 * 256 + 234 = 2026.
    x[0] = 0xEA;
    x[1] = 0x07;  // 2026
    x[2] = 1;
    x[3] = 2;
    x[7] = static_cast<std::uint8_t>(kind);
    x[8] = static_cast<std::uint8_t>(e.number);
    // The card begins at byte 12 and the sum takes the last four bytes, so an entry needs at least
    // 16 bytes more than its record, or the two would overlap.
    std::copy(c.begin(), c.end(), x.begin() + 12);
    // The sum covers everything before itself, so it comes after all the fields; a caller that
    // changes a byte later must work it out again.
    const std::uint32_t s = fnv(x.data(), x.size() - 4);
    for (int i = 0; i < 4; ++i)
        x[x.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s >> (8 * i));
    return x;
}

// The header a history of this edition must begin with. The text fills bytes 0 to 15 without its
// closing zero, and the record and entry sizes follow low byte first. Bytes after 21 stay zero.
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
        // The pair's card file, whose mode a new history takes.
        write("CARDS.DTA", {});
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
        ASSERT_EQ(keep_card(p, ChangeKind::deletion, a).outcome, Kept::kept);
        ASSERT_EQ(keep_card(p, ChangeKind::correction, b).outcome, Kept::kept);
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
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
        EXPECT_EQ(h.state, HistoryReader::State::history);
        EXPECT_EQ(h.edition, e);
        EXPECT_EQ(h.count, 2);
        HistoryCard got;
        ASSERT_TRUE(read_history_card(h, 1, got).is(Reading::read));
        close_history(h);
        EXPECT_TRUE(got.sound);
        EXPECT_EQ(got.kind, ChangeKind::correction);
        EXPECT_EQ(got.card, b);
        EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day, 20261225);
    }
}

// A file under the history's name that is not this pair's history is never
// written, link or not, and the change may not go ahead: the caller hears
// which file is in the way. A link to a history of this edition is one.
TEST_F(History, AStrangersFileUnderItsNameIsNeverWrittenAndRefusesTheChange) {
    struct Case {
        const char* what;
        Bytes bytes;                // of CARDS.HIS, or of what the link leads to
        const char* link_to;        // CARDS.HIS is a link to this file outside the folder
        const char* in_way;         // the name the caller hears
        bool history_made = false;  // a leftover of ours under the work name: a new history
    };
    const Bytes text{'7', '3', ' ', 'd', 'e', ' ', 'K', '\r', '\n'};
    const Bytes header = header_bytes(edition2);
    const Bytes part_header(header.begin(), header.begin() + 10);
    const Case cases[] = {
        {"a text of the user's", text, nullptr, "CARDS.HIS"},
        {"a history of edition 1 cards", header_bytes(edition1), nullptr, "CARDS.HIS"},
        {"a longer file of another kind", Bytes(4000, 'x'), nullptr, "CARDS.HIS"},
        {"an empty file", {}, nullptr, "CARDS.HIS"},
        {"the start of a header", part_header, nullptr, "CARDS.HIS"},
        {"a link to an empty file", {}, "outside.txt", "CARDS.HIS"},
        {"a link to a text", text, "outside.txt", "CARDS.HIS"},
        {"a link to a history of edition 1", header_bytes(edition1), "outside.his", "CARDS.HIS"},
    };
    const fs::path outside = dir_.string() + "-outside";
    fs::create_directories(outside);
    for (const Case& c : cases) {
        fs::remove("CARDS.HIS");
        const std::string target = c.link_to != nullptr ? (outside / c.link_to).string() : "CARDS.HIS";
        write(target, c.bytes);
        if (c.link_to != nullptr) fs::create_symlink(target, "CARDS.HIS");
        const auto kept = keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A"));
        EXPECT_EQ(kept.outcome, Kept::not_history) << c.what;
        EXPECT_EQ(kept.line, c.in_way) << c.what;
        EXPECT_EQ(kept.code, 0) << c.what;
        EXPECT_EQ(dos::io_result(), 0) << c.what;
        EXPECT_EQ(read(target), c.bytes) << c.what;
        EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << c.what;
        EXPECT_EQ(history_in_the_way(pair_of(edition2)).line, c.in_way) << c.what;
    }
    fs::remove("CARDS.HIS");
    write((outside / "real.his").string(), header_bytes(edition2));
    fs::create_symlink(outside / "real.his", "CARDS.HIS");
    EXPECT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A")).outcome, Kept::kept);
    EXPECT_EQ(read((outside / "real.his").string()).size(), H + history_entry_size(edition2))
        << "a link to a history is kept at its target";
    EXPECT_TRUE(fs::is_symlink("CARDS.HIS"));
    EXPECT_EQ(history_in_the_way(pair_of(edition2)).outcome, HistoryPlace::free);
    fs::remove_all(outside);
}

// What is not a plain file is refused at once, without waiting: a FIFO would
// block its open for ever.
TEST_F(History, AFolderAFifoOrADanglingLinkIsInTheWayAndNothingWaits) {
    const std::pair<const char*, void (*)()> cases[] = {
        {"a folder", [] { fs::create_directory("CARDS.HIS"); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("CARDS.HIS", 0600), 0); }},
        {"a link that leads nowhere", [] { fs::create_symlink("elsewhere.txt", "CARDS.HIS"); }},
    };
    for (const auto& [what, make] : cases) {
        fs::remove_all("CARDS.HIS");
        make();
        const auto kept = keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A"));
        EXPECT_EQ(kept.outcome, Kept::not_history) << what;
        EXPECT_EQ(kept.line, "CARDS.HIS") << what;
        EXPECT_EQ(kept.code, 0) << what;
        EXPECT_EQ(dos::io_result(), 0) << what;
        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open)) << what;
        EXPECT_EQ(h.state, HistoryReader::State::not_history) << what;
        close_history(h);
        EXPECT_FALSE(fs::exists("elsewhere.txt")) << what;
    }
}

// The work name while there is no history yet: a stranger's file there
// refuses the change; what a stopped write of ours left there (an empty
// file, a history of this edition, whole or not) goes, and the history is
// made new.
TEST_F(History, AWorkFileLeftByAStoppedWriteIsRemovedAStrangersIsKept) {
    Bytes whole = header_bytes(edition2);
    const Bytes x = entry_bytes(edition2, 'D', card(edition2, "OLD"));
    whole.insert(whole.end(), x.begin(), x.end());
    struct Case {
        const char* what;
        std::function<void()> make;
        bool ours;
    };
    const Case cases[] = {
        {"an empty file of ours", [] { write("CARDS.HIS.$$$", {}); }, true},
        {"a history of ours", [&] { write("CARDS.HIS.$$$", whole); }, true},
        {"a history of ours cut short",
         [&] { write("CARDS.HIS.$$$", Bytes(whole.begin(), whole.begin() + 40)); }, true},
        {"a text of the user's",
         [] {
             write("CARDS.HIS.$$$", {'m', 'i', 'n', 'e'});
         },
         false},
        {"the other edition's history", [] { write("CARDS.HIS.$$$", header_bytes(edition1)); }, false},
        {"a folder", [] { fs::create_directory("CARDS.HIS.$$$"); }, false},
        {"a link to a history",
         [&] {
             write("real.his", whole);
             fs::create_symlink("real.his", "CARDS.HIS.$$$");
         },
         false},
    };
    for (const Case& c : cases) {
        fs::remove("CARDS.HIS");
        fs::remove_all("CARDS.HIS.$$$");
        c.make();
        const auto answer = keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "NEW"));
        const Kept kept = answer.outcome;
        const std::string& blocking = answer.line;
        EXPECT_EQ(answer.code, 0) << c.what;
        EXPECT_EQ(dos::io_result(), 0) << c.what;
        if (c.ours) {
            EXPECT_EQ(kept, Kept::kept) << c.what;
            EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << c.what;
            HistoryReader h;
            ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
            EXPECT_EQ(h.count, 1) << c.what;
            close_history(h);
        } else {
            EXPECT_EQ(kept, Kept::not_history) << c.what;
            EXPECT_EQ(blocking, "CARDS.HIS.$$$") << c.what;
            EXPECT_TRUE(fs::exists(fs::symlink_status("CARDS.HIS.$$$"))) << c.what;
            EXPECT_FALSE(fs::exists("CARDS.HIS")) << c.what;
        }
    }
}

// A new history, and the work file of a trim, take the mode of the file
// they stand for: a private pair keeps its deleted cards private.
TEST_F(History, ANewHistoryTakesTheCardFilesMode) {
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        fs::remove("CARDS.HIS");
        fs::permissions("CARDS.DTA", mode);
        ASSERT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A")).outcome,
                  Kept::kept);
        EXPECT_EQ(fs::status("CARDS.HIS").permissions() & fs::perms::all, mode) << static_cast<int>(mode);
    }
}

TEST_F(History, ALinkUnderItsNameIsNeitherFollowedToMakeAFileNorTakenOver) {
    fs::create_symlink("elsewhere.txt", "CARDS.HIS");
    EXPECT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, card(edition2, "K1A")).outcome,
              Kept::not_history);
    EXPECT_FALSE(fs::exists("elsewhere.txt"));
    EXPECT_TRUE(fs::is_symlink("CARDS.HIS"));
}

// A program stopped while it appended left a part of an entry: the next
// card goes after the last whole one.
TEST_F(History, ACutShortEntryIsItsOwnAndIsWrittenOver) {
    const Bytes first = card(edition2, "FIRST"), next = card(edition2, "NEXT");
    const Bytes whole_first = entry_bytes(edition2, 'D', first);
    Bytes torn = header_bytes(edition2);
    torn.insert(torn.end(), whole_first.begin(), whole_first.end());
    torn.insert(torn.end(), whole_first.begin(), whole_first.begin() + 100);
    write("CARDS.HIS", torn);
    ASSERT_EQ(keep_card(pair_of(edition2), ChangeKind::deletion, next).outcome, Kept::kept);
    HistoryReader h;
    ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(h.cut_short, 0);
    HistoryCard last;
    ASSERT_TRUE(read_history_card(h, h.count - 1, last).is(Reading::read));
    close_history(h);
    EXPECT_TRUE(last.sound);
    EXPECT_EQ(last.card, next);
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
        const char* work_file;  // there before: a stranger's, or a stopped trim's
        const char* fault;      // a failing call of the rewrite
        std::int32_t count_after;
    };
    const Case cases[] = {
        {"the oldest go", nullptr, nullptr, history_cards_after_trim},
        {"a work file that is not a history", "stranger", nullptr, max_history_cards + 1},
        {"a stopped trim's work file", "ours", nullptr, history_cards_after_trim},
        {"the disk fills in the rewrite", nullptr, "write", max_history_cards + 1},
    };
    // The calls of an append that needs no rewrite; the rewrite's come after.
    write("CARDS.HIS", header_bytes(e));
    seam::reset();
    ASSERT_EQ(keep_card(pair_of(e), ChangeKind::deletion, card(e, "X")).outcome, Kept::kept);
    const int append_calls = seam::calls_made();
    for (const Case& c : cases) {
        write("CARDS.HIS", full);
        fs::remove("CARDS.HIS.$$$");
        const Bytes stranger{'m', 'i', 'n', 'e'};
        const bool in_the_way = c.work_file != nullptr && std::string(c.work_file) == "stranger";
        if (in_the_way) write("CARDS.HIS.$$$", stranger);
        if (c.work_file != nullptr && !in_the_way)
            write("CARDS.HIS.$$$", Bytes(full.begin(), full.begin() + H + 5 * ES + 7));
        seam::reset();
        // The rewrite's work file is made, then its writes fail, and so
        // does every call after them: the work file stays behind.
        if (c.fault != nullptr) seam::fail_from(append_calls + 6, ENOSPC);
        const Bytes newest = card(e, "NEWEST");
        EXPECT_EQ(keep_card(pair_of(e), ChangeKind::deletion, newest).outcome, Kept::kept) << c.what;
        seam::reset();
        EXPECT_EQ(dos::io_result(), 0) << c.what;
        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
        EXPECT_EQ(h.count, c.count_after) << c.what;
        HistoryCard first, last;
        ASSERT_TRUE(read_history_card(h, 0, first).is(Reading::read));
        ASSERT_TRUE(read_history_card(h, h.count - 1, last).is(Reading::read));
        close_history(h);
        const std::int32_t dropped = max_history_cards + 1 - c.count_after;
        EXPECT_EQ(first.card, card(e, std::string("N").append(std::to_string(dropped)))) << c.what;
        EXPECT_EQ(last.card, newest) << c.what;
        if (in_the_way) {
            EXPECT_EQ(read("CARDS.HIS.$$$"), stranger) << c.what;
        } else if (c.fault != nullptr) {
            // What the stopped trim left is ours: the next change starts it anew.
            EXPECT_TRUE(fs::exists("CARDS.HIS.$$$")) << c.what;
            EXPECT_EQ(keep_card(pair_of(e), ChangeKind::deletion, newest).outcome, Kept::kept) << c.what;
            ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
            EXPECT_EQ(h.count, history_cards_after_trim) << c.what;
            close_history(h);
            EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << c.what;
        } else {
            EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << c.what;
        }
    }
}

// A program killed at any call of the change that trims a full history
// leaves the history whole, with the card or without; the next change
// removes what the trim left under its work name and brings the history
// within its bound.
TEST_F(History, AStopAtAnyCallOfTheTrimIsMendedByTheNextChange) {
    const Edition& e = edition2;
    const std::int32_t ES = history_entry_size(e);
    Bytes full = header_bytes(e);
    for (std::int32_t k = 0; k < max_history_cards; ++k) {
        const Bytes x = entry_bytes(e, 'D', card(e, std::string("N").append(std::to_string(k))));
        full.insert(full.end(), x.begin(), x.end());
    }
    write("CARDS.HIS", full);
    seam::reset();
    ASSERT_EQ(keep_card(pair_of(e), ChangeKind::deletion, card(e, "STOPPED")).outcome, Kept::kept);
    const int calls = seam::calls_made();
    seam::reset();
    int left_behind = 0;
    // Every call but those deep in the copy's loop, whose stops are alike.
    for (int n = 1; n <= calls; n += (n > 14 && n < calls - 10) ? 48 : 1) {
        write("CARDS.HIS", full);
        fs::remove("CARDS.HIS.$$$");
        const pid_t child = fork();
        if (child == 0) {
            seam::stop_at(n);
            keep_card(pair_of(e), ChangeKind::deletion, card(e, "STOPPED"));
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The parent's count held the folder's listing once more.
        if (!WIFSIGNALED(status)) continue;
        left_behind += fs::exists("CARDS.HIS.$$$");
        HistoryReader h;
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open)) << "call " << n;
        ASSERT_EQ(h.state, HistoryReader::State::history) << "call " << n;
        close_history(h);
        ASSERT_EQ(keep_card(pair_of(e), ChangeKind::deletion, card(e, "NEXT")).outcome, Kept::kept)
            << "call " << n;
        EXPECT_EQ(dos::io_result(), 0) << "call " << n;
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
        EXPECT_LE(h.count, max_history_cards) << "call " << n;
        EXPECT_EQ(read("CARDS.HIS").size(), static_cast<std::size_t>(H + h.count * ES)) << "call " << n;
        HistoryCard last;
        ASSERT_TRUE(read_history_card(h, h.count - 1, last).is(Reading::read));
        close_history(h);
        EXPECT_EQ(last.card, card(e, "NEXT")) << "call " << n;
        EXPECT_FALSE(fs::exists("CARDS.HIS.$$$")) << "call " << n;
    }
    EXPECT_GT(left_behind, 0) << "some stops fall inside the trim";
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
                ASSERT_EQ(keep_card(p, ChangeKind::deletion, old_card).outcome, Kept::kept);
            }
            dos::io_result();
            const Bytes before = existing ? read("CARDS.HIS") : Bytes{};
            seam::fail_call(n, EIO);
            const auto answer = keep_card(p, ChangeKind::correction, new_card);
            const Kept kept = answer.outcome;
            const int made = seam::calls_made();
            seam::reset();
            const std::uint16_t status = answer.code;
            HistoryReader h;
            ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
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
        ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
        ASSERT_EQ(h.count, count);
        seam::reset();
        HistoryCard c;
        for (std::int32_t n = 0; n < count; ++n) {
            ASSERT_TRUE(read_history_card(h, n, c).is(Reading::read)) << n;
            EXPECT_EQ(c.sound, sound(n)) << "edition " << e->number << ", card " << n;
            if (sound(n)) {
                EXPECT_EQ(c.card, cards[static_cast<std::size_t>(n)]) << n;
                EXPECT_EQ(c.kind, n % 3 == 0 ? ChangeKind::correction : ChangeKind::deletion) << n;
            }
        }
        EXPECT_LT(seam::calls_made(), count / 10) << "many cards a read";
        for (const std::int32_t n : {count - 2, 3, 16, 151, 0}) {
            ASSERT_TRUE(read_history_card(h, n, c).is(Reading::read)) << n;
            EXPECT_EQ(c.sound, sound(n)) << n;
            if (sound(n)) {
                EXPECT_EQ(c.card, cards[static_cast<std::size_t>(n)]) << n;
            }
        }
        seam::fail_call(1, EIO);
        EXPECT_EQ(read_history_card(h, 200, c).code, 162) << "the failed seek";
        seam::fail_call(2, EIO);
        EXPECT_EQ(read_history_card(h, 200, c).code, 161) << "the failed read";
        ASSERT_TRUE(read_history_card(h, 200, c).is(Reading::read));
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
    ASSERT_TRUE(open_history("CARDS.HIS", h).is(Opening::open));
    fs::resize_file("CARDS.HIS", H + 20 * ES);
    HistoryCard c;
    for (int n = 0; n < 20; ++n) {
        ASSERT_TRUE(read_history_card(h, n, c).is(Reading::read)) << n;
        EXPECT_EQ(c.card, card(e, "K" + std::to_string(n)));
    }
    EXPECT_EQ(read_history_card(h, 20, c).code, 100);
    close_history(h);
}

}  // namespace
}  // namespace pairstore
