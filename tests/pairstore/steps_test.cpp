// The store's steps: each DOS call's code read as it is made, the first
// failure kept with its line, and the caller's I/O status left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/pairstore/answer.h"
#include "common/pairstore/compact.h"
#include "common/pairstore/names.h"

namespace pairstore {
namespace {

namespace fs = std::filesystem;

class StoreSteps : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("cardbase-steps-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        std::ofstream("HERE.DTA", std::ios::binary) << "abcd";
        dos::assign(here_, "HERE.DTA");
        dos::assign(missing_, "GONE.DTA");
        dos::io_result();
    }
    void TearDown() override {
        if (here_.fd >= 0) dos::close_file(here_);
        dos::io_result();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    dos::File here_, missing_;
    fs::path old_, dir_;
};

TEST_F(StoreSteps, ACodeCarriedByTheCallerStaysThroughFailingAndGoodSteps) {
    dos::set_io_status(dos::code::disk_full);
    Steps steps;
    EXPECT_FALSE(steps.run([&] { dos::open_file(missing_, 1); }));
    EXPECT_TRUE(steps.run([&] { dos::open_file(here_, 1); }));
    EXPECT_EQ(dos::io_status(), dos::code::disk_full);
    EXPECT_EQ(steps.failure, dos::code::file_not_found);
}

TEST_F(StoreSteps, TheFirstFailureIsKeptWithTheLineThatNamesItsFile) {
    Steps steps;
    EXPECT_FALSE(steps.run([&] { dos::open_file(missing_, 1); }));
    // A later failure of another kind does not replace it.
    EXPECT_FALSE(steps.run([&] { dos::close_file(missing_); }));
    steps.note(dos::code::access_denied, "later");
    const Answer<bool> answer = steps.answer(false);
    EXPECT_EQ(answer.code, dos::code::file_not_found);
    EXPECT_EQ(answer.line, "GONE.DTA: cannot open (2, file not found)");
}

TEST_F(StoreSteps, ThenSkipsStepsAfterAFailureAndRunStillRunsThem) {
    Steps steps;
    int ran = 0;
    EXPECT_FALSE(steps.run([&] { dos::open_file(missing_, 1); }));
    EXPECT_FALSE(steps.then([&] { ++ran; }));
    EXPECT_EQ(ran, 0);
    // A cut back after a failed write runs whatever came before.
    EXPECT_TRUE(steps.run([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(steps.ok());
}

TEST_F(StoreSteps, ANoteWithoutACodeIsNoFailure) {
    Steps steps;
    steps.note(dos::code::none, "nothing");
    EXPECT_TRUE(steps.ok());
    steps.note(dos::code::access_denied);
    EXPECT_EQ(steps.answer(0).code, dos::code::access_denied);
    EXPECT_TRUE(steps.line.empty());
}

TEST_F(StoreSteps, AnAnswerWithoutAValueGivesTheValuesDefault) {
    Steps steps;
    steps.run([&] { dos::open_file(missing_, 1); });
    const Answer<int, std::int32_t> answer = steps.answer(3);
    EXPECT_EQ(answer.outcome, 3);
    EXPECT_EQ(answer.value, 0);
    EXPECT_EQ(answer.code, dos::code::file_not_found);
}

// A store call answers with its own failure and leaves the one the caller
// carries for its next step where it was.
TEST_F(StoreSteps, AFailedDeletionAnswersWithItsCodeAndKeepsTheCallersStatus) {
    Pair pair;
    bind_pair(pair, edition2, "NOCARDS.DTA", "NOCARDS.IDX");
    dos::set_io_status(dos::code::disk_full);
    const Answer<Compaction> answer = compact_pair(pair, 0);
    EXPECT_EQ(answer.outcome, Compaction::failed);
    EXPECT_EQ(answer.code, dos::code::file_not_found);
    EXPECT_EQ(answer.line, "NOCARDS.DTA: cannot open (2, file not found)");
    EXPECT_EQ(dos::io_status(), dos::code::disk_full);
    EXPECT_FALSE(fs::exists(work_record_name));
    EXPECT_FALSE(fs::exists(begun_marker_name));
}

}  // namespace
}  // namespace pairstore
