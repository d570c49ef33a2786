// An open file and the name it was opened by: another program's rename over
// the name, or its removal, leaves the open file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/dos_files.h"

namespace {

namespace fs = std::filesystem;

class StillBound : public ::testing::Test {
protected:
    // Set-up works inside a directory of its own, named after the process id, and leaves file_
    // open with no pending status.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("cardbase-bound-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        std::ofstream("cards.dta") << "abcd";
        dos::io_result();
        // The disk holds the name in lower case, so this open succeeds only if case is ignored.
        dos::assign(file_, "CARDS.DTA");
        dos::open_file(file_, 2);
        ASSERT_EQ(dos::io_result(), 0);
    }
    void TearDown() override {
        // A failed open can leave no descriptor to close.
        if (file_.fd >= 0) dos::close_file(file_);
        dos::io_result();
        // Leave the directory before it is removed.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
    dos::File file_;
};

TEST_F(StillBound, TheSameFileUnderAnyCaseOfItsName) {
    EXPECT_TRUE(dos::still_bound(file_));
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(StillBound, AFileRenamedOverTheNameIsAnotherOne) {
    std::ofstream("new") << "efgh";
    // The name now leads to a new file, while file_ still holds the old one, contents "abcd".
    fs::rename("new", "cards.dta");
    EXPECT_FALSE(dos::still_bound(file_));
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(StillBound, ARemovedFileIsNoLongerBoundAndThatIsNoFailure) {
    // Planted beforehand, so a status cleared or replaced by still_bound would show below.
    dos::set_io_status(101);
    fs::remove("cards.dta");
    EXPECT_FALSE(dos::still_bound(file_));
    EXPECT_EQ(dos::io_result(), 101) << "an earlier failure stays";
}

}  // namespace
