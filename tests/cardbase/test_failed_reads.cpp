// A search or a listing that a failed read stops says that the card file
// could not be read; only one that saw every card ends with its end notice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "cardbase/list_records.h"
#include "cardbase/search.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "common/screen/ink.h"
#include "platform/core/dos_files.h"
#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;
namespace ed = records::edition;

class FailedReads : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "failed-reads-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        std::ofstream cards("LOG.DTA", std::ios::binary), index("LOG.IDX", std::ios::binary);
        for (int k = 0; k < 3; ++k) {
            records::DataRecord card{};
            records::set_field_text(card, ed::fields[0], "CALL" + std::to_string(k));
            const records::IndexEntry entry = records::entry_of(card);
            cards.write(reinterpret_cast<const char*>(card.data()), card.size());
            index.write(reinterpret_cast<const char*>(entry.data()), entry.size());
        }
    }
    void TearDown() override {
        seam::reset();
        dos::io_result();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    struct Ending {
        bool end_panel;  // the walk's end notice, rather than a bottom-line notice
        int keys_used;   // one a card shown, one the notice that ends the walk
    };
    // Runs `walk` with every file call from the nth on failing (0: none).
    template <class Walk>
    Ending walk_with_failures_from(int nth, Walk walk, int& calls) {
        plat::TestSetup setup;
        setup.keys = "Enter Enter Enter Enter Enter Enter Enter Enter";
        plat::start_for_test({"reads", 640, 480}, setup);
        screen::open_graphics();
        plat::screen().set_active_page(0);
        plat::screen().set_visual_page(0);
        records::RecordFiles pair;
        records::bind_pair(pair, "LOG.DTA", "LOG.IDX");
        dos::io_result();
        const int before = seam::calls_made();
        if (nth > 0) seam::fail_from(nth, EBADF);
        walk(pair);
        calls = seam::calls_made() - before;
        seam::reset();
        dos::io_result();
        // The end panels stand in dark grey at 190,185.
        Ending ending{plat::screen().get_pixel(191, 200) == 8, 8};
        while (plat::key_waiting()) {
            plat::read_char();
            --ending.keys_used;
        }
        plat::stop_for_test();
        return ending;
    }

    fs::path home_, dir_;
};

TEST_F(FailedReads, OnlyAWalkThatSawEveryCardEndsWithItsEndNotice) {
    const std::pair<const char*, void (*)(records::RecordFiles&)> walks[] = {
        {"the search", [](records::RecordFiles& p) { browse_matches(p, "CALL"); }},
        {"the listing", [](records::RecordFiles& p) { list_all_records(p); }},
    };
    for (const auto& [what, walk] : walks) {
        SCOPED_TRACE(what);
        int clean_calls = 0;
        const Ending clean = walk_with_failures_from(0, walk, clean_calls);
        ASSERT_TRUE(clean.end_panel) << "a clean walk ends with its end notice";
        ASSERT_EQ(clean.keys_used, 4) << "three cards and the end notice";
        // Every call of the walk fails in turn, and all after it. Wherever
        // that stops the walk short of a card, its end is the notice that
        // the card file could not be read.
        int stopped = 0;
        for (int n = 1; n <= clean_calls; ++n) {
            SCOPED_TRACE(n);
            int calls = 0;
            const Ending e = walk_with_failures_from(n, walk, calls);
            if (e.end_panel) {
                EXPECT_EQ(e.keys_used, clean.keys_used) << "the end notice after every card";
            } else {
                ++stopped;
            }
        }
        EXPECT_GT(stopped, 0);
    }
}

}  // namespace
}  // namespace cardbase
