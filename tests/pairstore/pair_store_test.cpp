// The store on its own: the one name rule of every program, and readers
// that meet a card file cut short by another program while they read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/pairstore/names.h"
#include "common/pairstore/scan.h"

namespace pairstore {
namespace {

namespace fs = std::filesystem;

// A good name comes back in capitals without its .DTA or .IDX, and a refused one with an empty
// base. GENERAL2 has eight characters and passes, while CALLSIGNS has nine and does not. TEMP is
// reserved with or without its ending.
TEST(NameRule, OnePairNameForEveryProgram) {
    struct Case {
        const char* given;
        NameRule rule;
        const char* base;
    };
    const Case cases[] = {
        {"general2", NameRule::pair, "GENERAL2"},
        {"Log.dta", NameRule::pair, "LOG"},
        {"LOG.IDX", NameRule::pair, "LOG"},
        {"A-B", NameRule::not_name, ""},
        {"CALLSIGNS", NameRule::not_name, ""},
        {"", NameRule::not_name, ""},
        {".DTA", NameRule::not_name, ""},
        {"temp", NameRule::reserved, ""},
        {"TEMP.DTA", NameRule::reserved, ""},
        {"../LOG", NameRule::path, ""},
        {"C:LOG", NameRule::path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const BaseName b = pair_base(c.given);
        EXPECT_EQ(b.rule, c.rule);
        EXPECT_EQ(b.base, c.base);
    }
}

class ShortenedPair : public ::testing::Test {
protected:
    // The pair is bound by bare file names, so the test must run inside its own directory. Any
    // code left from before is taken at the end, so that it is not read as this test's.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("cardbase-store-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        std::vector<char> cards(3 * edition2.record_size), index(3 * edition2.entry_size);
        for (int k = 0; k < 3; ++k) cards[static_cast<std::size_t>(k * edition2.record_size)] = 1;
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // whole on disk before a test opens them.
        std::ofstream("LOG.DTA", std::ios::binary).write(cards.data(), static_cast<long>(cards.size()));
        std::ofstream("LOG.IDX", std::ios::binary).write(index.data(), static_cast<long>(index.size()));
        bind_pair(pair_, edition2, "LOG.DTA", "LOG.IDX");
        dos::io_result();
    }
    // A failed ASSERT can leave a test with its files open, so whichever still has a descriptor is
    // closed here. The old directory comes back before this one is removed.
    void TearDown() override {
        if (pair_.record_file.fd >= 0) dos::close_file(pair_.record_file);
        if (pair_.index_file.fd >= 0) dos::close_file(pair_.index_file);
        dos::io_result();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Another program takes back all but the first card, in place.
    static void cut_to_one_card() {
        // The file is shortened, not replaced, so the descriptor that the pair already holds sees
        // the new size. A new file under the same name would leave the reader on the old cards.
        fs::resize_file("LOG.DTA", static_cast<std::uintmax_t>(edition2.record_size));
    }

    fs::path old_, dir_;
    Pair pair_;
    // Room for exactly one card, which each read fills anew.
    std::vector<std::uint8_t> unit_ =
        std::vector<std::uint8_t>(static_cast<std::size_t>(edition2.record_size));
};

TEST_F(ShortenedPair, TheListingEndsAtTheCardsThatAreThere) {
    // All three cards are there at the opening, so the listing expects two more after the first.
    // The cut takes them away, and the next step must say so and not report a plain end or a
    // failure.
    ASSERT_EQ(open_listing(pair_).value, 3);
    const auto first = next_card(pair_, unit_.data());
    ASSERT_EQ(first.outcome, Step::got);
    cut_to_one_card();
    EXPECT_EQ(next_card(pair_, unit_.data()).outcome, Step::shortened);
    EXPECT_EQ(first.value, 0);
    EXPECT_EQ(dos::io_result(), 0) << "no failure is left for the next write probe";
}

TEST_F(ShortenedPair, TheSearchTellsACutFromAnIndexThatIsOnlyLonger) {
    ASSERT_EQ(open_scan(pair_).code, 0);
    cut_to_one_card();
    EXPECT_EQ(read_card(pair_, 0, unit_.data()).outcome, Step::got);
    // The same card 2 gets two answers in this test, by the size at the opening: there were three
    // cards then, so its absence now means a cut.
    EXPECT_EQ(read_card(pair_, 2, unit_.data()).outcome, Step::shortened);
    close_pair(pair_);
    dos::io_result();
    // Opened on the short card file, the entries past it are only passed by.
    ASSERT_EQ(open_scan(pair_).code, 0);
    // This time the file had one card from the start, so card 2 is missing without any error code.
    const auto passed = read_card(pair_, 2, unit_.data());
    EXPECT_EQ(passed.outcome, Step::missing);
    EXPECT_EQ(passed.code, 0);
}

}  // namespace
}  // namespace pairstore
