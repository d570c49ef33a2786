// Adding never loses a stored card: every file call of a clean run is made to
// fail in turn, once and from then on, with each kind of error a disk gives,
// and after every run the pair must hold the old cards and entries byte for
// byte plus whole new cards with their entries, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cardbase/add_records.h"
#include "common/dos/critical_error.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "common/screen/ink.h"
#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;
namespace ed = records::edition;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t R = ed::record_size, E = ed::entry_size;

Bytes slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& file, const Bytes& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

records::DataRecord card(const std::string& call, const std::string& name, const std::string& third = "") {
    records::DataRecord r{};
    records::set_field_text(r, ed::fields[0], call);
    records::set_field_text(r, ed::fields[1], name);
    records::set_field_text(r, ed::fields[2], third);
    return r;
}

// Keys that type one card in Latin letters, every other field left empty.
std::string typed_card(const std::string& call, const std::string& name) {
    std::string keys = "\"`" + call + "\" Enter \"`" + name + "\" Enter";
    for (int row = 3; row <= ed::field_count; ++row) keys += " Enter";
    return keys;
}

const std::string end_keys = " Ctrl-C \"`0\" Enter";
const std::string two_cards =
    typed_card("W2XYZ", "Ann") + " Ctrl-C " + typed_card("DL1ABC", "Anna") + end_keys;
std::string one_card_corrected() {
    std::string keys = typed_card("W2XYZ", "Ann") + " Enter";
    for (int row = 1; row <= ed::field_count; ++row) keys += " Enter";
    return keys + end_keys;
}

struct Pair {
    Bytes cards;
    Bytes index;
};

// The stored pair: two cards, with an index of as many entries or more.
Pair fixture(int extra_entries) {
    Pair p;
    const records::DataRecord cards[] = {card("W1AW", "Hiram"), card("K1ABC", "Percy", "20m")};
    for (const auto& c : cards) {
        p.cards.insert(p.cards.end(), c.begin(), c.end());
        const records::IndexEntry e = records::entry_of(c);
        p.index.insert(p.index.end(), e.begin(), e.end());
    }
    for (int k = 0; k < extra_entries; ++k) {
        const records::IndexEntry e = records::entry_of(card("OLD" + std::to_string(k), "Stale"));
        p.index.insert(p.index.end(), e.begin(), e.end());
    }
    return p;
}

struct Outcome {
    int exit_code = -1;  // -1 when the item returned
    int calls = 0;
    Pair left;
};

class AddingFaults : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("adding_faults_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        seam::reset();
        plat::stop_for_test();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    // Item 2 on the given pair with `keys`; `arm` sets up the seam after the
    // runtime is up, so that only the item's own calls are counted.
    Outcome run(const Pair& start, const std::string& keys, const std::function<void()>& arm) {
        spit(dir_ / ed::default_record_file, start.cards);
        spit(dir_ / ed::default_index_file, start.index);
        fs::remove(dir_ / "DUMMY.FIL");
        plat::TestSetup setup;
        setup.keys = keys;
        plat::start_for_test({"adding", 640, 480}, setup);
        plat::set_break_check(false);
        screen::open_graphics();
        dosui::install_critical_error_handler();
        records::RecordFiles pair;
        records::bind_pair(pair, ed::default_record_file, ed::default_index_file);
        dos::io_result();
        seam::reset();
        arm();
        Outcome out;
        try {
            add_records(pair);
        } catch (const plat::ProgramExit& e) {
            out.exit_code = e.code;
        }
        out.calls = seam::calls_made();
        seam::reset();
        // A run cut short by a guarded exit leaves its files open.
        if (pair.record_file.fd >= 0) dos::close_file(pair.record_file);
        if (pair.index_file.fd >= 0) dos::close_file(pair.index_file);
        dos::io_result();
        plat::stop_for_test();
        // A sparse giant is looked at by its size only.
        const fs::path cards = dir_ / ed::default_record_file;
        const bool giant = !fs::is_regular_file(cards) || fs::file_size(cards) > (64u << 20);
        out.left = {giant ? Bytes{} : slurp(dir_ / ed::default_record_file),
                    slurp(dir_ / ed::default_index_file)};
        return out;
    }

    // Empty when the pair left is the start plus whole new cards of the
    // clean run `clean`, in order, each with its entry; else what is wrong.
    // When every call fails from the card's write on, neither file can be
    // put right: the card is whole, and its entry may be missing or still the
    // one it was to replace (`lenient`); adding and start-up make a missing
    // entry again from the card.
    static std::string check(const Pair& start, const Pair& clean, const Pair& left, bool lenient = false) {
        const std::size_t old_cards = start.cards.size() / R, old_entries = start.index.size() / E;
        if (left.cards.size() % R != 0) return "a part of a card in the card file";
        if (left.index.size() % E != 0) return "a part of an entry in the index";
        if (left.cards.size() < start.cards.size()) return "the card file lost cards";
        const std::size_t added = left.cards.size() / R - old_cards;
        if (added > clean.cards.size() / R - old_cards) return "more cards than were typed";
        if (!std::equal(left.cards.begin(), left.cards.end(), clean.cards.begin()))
            return "a stored card changed, or a new card is not what was typed";
        const std::size_t entries = std::max(old_entries, old_cards + added);
        const std::size_t last_new = added > 0 ? old_cards + added - 1 : entries;
        const bool short_by_one =
            lenient && added > 0 && last_new >= old_entries && left.index.size() == (entries - 1) * E;
        // An index completed from the cards may be taken back whole when no card was stored.
        const bool not_completed = added == 0 && left.index.size() == start.index.size();
        if (left.index.size() != entries * E && !short_by_one && !not_completed)
            return "the index holds " + std::to_string(left.index.size() / E) + " entries, not " +
                   std::to_string(entries);
        for (std::size_t k = 0; k < left.index.size() / E; ++k) {
            const bool is_new = k >= old_cards && k < old_cards + added;
            const auto at = left.index.begin() + static_cast<long>(k * E);
            const auto same = [&](const Bytes& from) { return std::equal(at, at + E, from.begin() + k * E); };
            if (is_new && lenient && k == last_new && k < old_entries && same(start.index)) continue;
            if (!same(is_new || k >= old_entries ? clean.index : start.index))
                return "entry " + std::to_string(k) + (is_new ? " is not its new card's" : " changed");
        }
        return {};
    }

    void sweep(const Pair& start, const std::string& keys, const char* what) {
        const Outcome clean = run(start, keys, [] {});
        ASSERT_EQ(clean.exit_code, -1) << what;
        ASSERT_GT(clean.left.cards.size(), start.cards.size()) << what << ": the clean run stores its cards";
        ASSERT_EQ(check(start, clean.left, clean.left), "") << what;
        const int errors[] = {EIO, ENOSPC, EACCES, ENOENT, EROFS, EMFILE};
        int runs = 0, kept = 0;
        for (int n = 1; n <= clean.calls; ++n)
            for (int error : errors)
                for (bool onward : {false, true}) {
                    const Outcome out = run(start, keys, [&] {
                        if (onward)
                            seam::fail_from(n, error);
                        else
                            seam::fail_call(n, error);
                    });
                    const std::string wrong = check(start, clean.left, out.left, onward);
                    ++runs;
                    kept += wrong.empty();
                    EXPECT_EQ(wrong, "")
                        << what << ": call " << n << (onward ? " on" : "") << " failing with "
                        << std::strerror(error) << " (exit " << out.exit_code << ")";
                }
        std::printf("%s: the clean run stores %zu cards and %zu entries\n", what, clean.left.cards.size() / R,
                    clean.left.index.size() / E);
        std::printf("%s: %d of %d runs kept the pair whole (%d file calls)\n", what, kept, runs, clean.calls);
    }

    fs::path home_, dir_;
};

TEST_F(AddingFaults, EveryFailedCallOfAddingTwoCardsKeepsThePair) {
    sweep(fixture(0), two_cards, "adding two cards");
}

TEST_F(AddingFaults, AnIndexLongerThanItsCardFileKeepsItsExtraEntries) {
    sweep(fixture(3), two_cards, "adding to a longer index");
}

TEST_F(AddingFaults, AnIndexShorterThanItsCardFileIsCompletedOrLeftAsItWas) {
    Pair start = fixture(0);
    start.index.resize(E);
    sweep(start, two_cards, "adding to a shorter index");
}

TEST_F(AddingFaults, EveryFailedCallOfACorrectionAfterAddingKeepsThePair) {
    sweep(fixture(0), one_card_corrected(), "correcting after adding");
}

// A card file that is no file: nothing reaches the index, nothing hangs.
TEST_F(AddingFaults, ACardFileThatIsAFifoOrTheFullDeviceChangesNothing) {
    for (const char* kind : {"fifo", "/dev/full"}) {
        SCOPED_TRACE(kind);
        const Pair start = fixture(0);
        const Outcome out = run(start, two_cards + " Enter Enter", [this, kind] {
            const fs::path cards = dir_ / ed::default_record_file;
            fs::remove(cards);
            if (std::string(kind) == "fifo")
                ASSERT_EQ(::mkfifo(cards.c_str(), 0600), 0);
            else
                fs::create_symlink(kind, cards);
        });
        EXPECT_EQ(out.left.index, start.index);
        EXPECT_EQ(out.exit_code, -1) << "the notice took its Enter and the item returned";
        fs::remove(dir_ / ed::default_record_file);
    }
}

// Ten million cards, far past what record numbers can count, in a sparse
// file with an empty index: the full notice at once, and nothing written.
TEST_F(AddingFaults, ACardFileBeyondTheLimitIsFullAndItsIndexIsNotWritten) {
    Pair start;
    start.cards.clear();
    const Outcome out =
        run(start, "Enter", [this] { fs::resize_file(dir_ / ed::default_record_file, 10'000'000ull * R); });
    EXPECT_EQ(out.exit_code, -1) << "the notice took its Enter and the item returned";
    EXPECT_EQ(fs::file_size(dir_ / ed::default_record_file), 10'000'000ull * R);
    EXPECT_TRUE(out.left.index.empty());
    EXPECT_LT(out.calls, 40) << "the cards are not read";
}

// A flush that fails as the files are closed may have lost what was written:
// the operator is told and must press Enter (a script without it runs out).
// Each card is flushed with its entry when it is stored; a failed flush is a
// card not stored, taken back from both files, with its notice.
TEST_F(AddingFaults, AFailedFlushOfACardIsACardNotStored) {
    const std::string keys = typed_card("W2XYZ", "Ann") + end_keys;
    const Outcome clean = run(fixture(0), keys, [] {});
    ASSERT_EQ(clean.exit_code, -1);
    // The flushes of the card file and the index come just before the lock
    // is let go and the two closes at the end.
    for (int call : {clean.calls - 4, clean.calls - 3}) {
        SCOPED_TRACE(call);
        // The notice takes every key but Enter.
        const Outcome out =
            run(fixture(0), typed_card("W2XYZ", "Ann") + " Ctrl-C", [&] { seam::fail_call(call, EIO); });
        EXPECT_EQ(out.exit_code, 254) << "waiting at the notice";
        EXPECT_EQ(out.left.cards, fixture(0).cards);
        EXPECT_EQ(out.left.index, fixture(0).index);
    }
}

TEST_F(AddingFaults, AFailedCloseAtTheEndIsToldOnTheBottomLine) {
    const std::string keys = typed_card("W2XYZ", "Ann") + end_keys;
    const Outcome clean = run(fixture(0), keys, [] {});
    ASSERT_EQ(clean.exit_code, -1);
    // The last calls are the close of each file.
    for (int call : {clean.calls - 1, clean.calls}) {
        SCOPED_TRACE(call);
        const Outcome out = run(fixture(0), keys, [&] { seam::fail_call(call, EIO); });
        EXPECT_EQ(out.exit_code, 254) << "waiting at the notice";
        EXPECT_EQ(out.left.cards, clean.left.cards);
        const Outcome told = run(fixture(0), keys + " Enter", [&] { seam::fail_call(call, EIO); });
        EXPECT_EQ(told.exit_code, -1);
    }
}

}  // namespace
}  // namespace cardbase
