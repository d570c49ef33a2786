// A read-only file system behaves as a write-protected diskette: files open
// for reading and writing, and only a write meets the protection.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/dos_files.h"

namespace {

namespace fs = std::filesystem;

struct Seen {
    int calls = 0;
    // Starts at a value other than the 0 the tests expect, so a handler that never ran cannot pass
    // for one that reported 0.
    std::uint8_t code = 0xFF;
};
// The handler is a plain function with no state of its own, so it reports through this global;
// SetUp resets it before installing the handler.
Seen seen;
void record(std::uint8_t, std::uint8_t, std::uint8_t code) {
    ++seen.calls;
    seen.code = code;
}

class WriteProtected : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cardbase-ro-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // Mounting needs privileges. A skip here still runs TearDown, which is why mounted_ and
        // old_ record how far set-up came.
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
        mounted_ = true;
        // The file has to be written before the remount below makes the file system read-only.
        std::ofstream(dir_ / "CARDS.DTA", std::ios::binary) << "abcd";
        ASSERT_EQ(mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        old_ = fs::current_path();
        fs::current_path(dir_);
        dos::io_result();
        seen = {};
        dos::set_critical_vector(record);
    }
    void TearDown() override {
        dos::set_critical_vector(nullptr);
        dos::io_result();
        if (!old_.empty()) fs::current_path(old_);
        // Unmount before remove_all, which could delete nothing on a read-only mount; MNT_DETACH
        // works even with a file still open there.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        fs::remove_all(dir_);
    }
    fs::path dir_, old_;
    bool mounted_ = false;
};

TEST_F(WriteProtected, OpenAndReadWorkAndAWriteFailsWithTheProtection) {
    dos::File f;
    dos::assign(f, "cards.dta");
    dos::open_file(f, 2);
    EXPECT_EQ(dos::io_result(), 0);
    // Four bytes in units of 2 make 2 units.
    EXPECT_EQ(dos::file_size(f), 2);
    char unit[2] = {};
    dos::read_unit(f, unit);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(std::string(unit, 2), "ab");
    EXPECT_EQ(seen.calls, 0);
    dos::write_unit(f, "xy");
    EXPECT_EQ(dos::io_result(), 150);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.code, 0);
    dos::truncate_units(f, 1);
    EXPECT_EQ(dos::io_result(), 150);
    dos::close_file(f);
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(WriteProtected, CreatingAFileMeetsTheProtection) {
    dos::File f;
    dos::assign(f, "DUMMY.FIL");
    dos::create_text(f);
    EXPECT_EQ(dos::io_result(), 150);
    EXPECT_EQ(seen.code, 0);
}

}  // namespace
