// A file written anew whole and renamed over its target: the old file's
// mode kept, a link kept and its target replaced, a stranger's work file left
// alone, and under every failing call the target whole, old or new, with no
// work file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/os_seam.h"
#include "platform/core/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Every test works in its own new directory, which is also the working directory, so bare names
// such as CARDS.TXT resolve there and names() sees just the test's files. The seam's plan of
// failing calls and the DOS I/O status outlive a test, so both are reset before and after it.
class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        // mkdtemp writes the real name over the X's in place, so it needs a writable string, and
        // pattern holds the finished path afterwards.
        std::string pattern = (fs::temp_directory_path() / "wholefile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        seam::reset();
        // Called for its side effect: taking the result clears a status left by earlier code.
        dos::io_result();
    }
    void TearDown() override {
        seam::reset();
        dos::io_result();
        // Leave the directory before deleting it, so that the process does not stand in a removed
        // working directory.
        fs::current_path(home_);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(".")) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The work name is the target's name plus .$$$, so CARDS.TXT is written through CARDS.TXT.$$$,
    // the name the tests plant and look for.
    static dos::CopyAnswer write(const std::string& target, const std::string& bytes) {
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        return dos::write_whole_file(target, target + ".$$$", data);
    }
    // The mask drops the file type bits, so 0100600 compares as 0600. stat follows a link and
    // reports the mode of the file behind it.
    static unsigned mode_of(const std::string& name) {
        struct stat st {};
        stat(name.c_str(), &st);
        return st.st_mode & 0777;
    }

    fs::path home_, dir_;
};

TEST_F(WholeFile, ReplacesTheTargetKeepingItsModeAndGivesANewFileTheStandardMode) {
    put("CARDS.TXT", "old");
    fs::permissions("CARDS.TXT", fs::perms::owner_read | fs::perms::owner_write);
    const dos::CopyAnswer a = write("CARDS.TXT", "new text");
    EXPECT_TRUE(a.done()) << a.line;
    EXPECT_EQ(get("CARDS.TXT"), "new text");
    EXPECT_EQ(mode_of("CARDS.TXT"), 0600u) << "a private file stays private";
    EXPECT_EQ(names(), std::vector<std::string>{"CARDS.TXT"});

    // umask can be read only by setting it, so the second call puts the old value back at once.
    // With a mask of 022 the new file must come out as 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_TRUE(write("NEW.TXT", "x").done());
    EXPECT_EQ(mode_of("NEW.TXT"), 0666u & ~static_cast<unsigned>(mask));
}

TEST_F(WholeFile, ALinkIsKeptAndTheFileItPointsToReplaced) {
    put("real", "old");
    fs::create_symlink("real", "CARDS.TXT");
    EXPECT_TRUE(write("CARDS.TXT", "new").done());
    EXPECT_TRUE(fs::is_symlink("CARDS.TXT"));
    EXPECT_EQ(get("real"), "new");
}

TEST_F(WholeFile, AFileUnderTheWorkNameOrAWriteProtectedTargetIsRefusedAndNothingChanges) {
    put("CARDS.TXT", "old");
    put("CARDS.TXT.$$$", "someone's");
    dos::CopyAnswer a = write("CARDS.TXT", "new");
    EXPECT_EQ(a.end, dos::CopyEnd::in_the_way);
    EXPECT_EQ(a.code, 5);
    EXPECT_EQ(a.line, "CARDS.TXT.$$$ is in the way (a file this program did not make)");
    EXPECT_EQ(get("CARDS.TXT"), "old");
    EXPECT_EQ(get("CARDS.TXT.$$$"), "someone's");

    // With the blocking file gone, write protection is the one reason left for a refusal.
    fs::remove("CARDS.TXT.$$$");
    fs::permissions("CARDS.TXT", fs::perms::owner_read);
    a = write("CARDS.TXT", "new");
    // Root may write in spite of the permission bits, so the refusal is expected only from other
    // users.
    if (geteuid() != 0) {
        EXPECT_EQ(a.end, dos::CopyEnd::failed);
        EXPECT_EQ(a.code, 5);
        EXPECT_EQ(get("CARDS.TXT"), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"CARDS.TXT"});
    }
    EXPECT_EQ(dos::io_status(), 0) << "the answer holds the status";
}

// Each call failing once, and from it on: the target is the old file or the
// new one, a work file stays only when its removal failed too, and only a
// done answer says the new bytes are there.
TEST_F(WholeFile, EveryFailingCallLeavesTheTargetWholeAndNoWorkFile) {
    const std::string old_bytes = "old", new_bytes(300 * 1024, 'n');  // two writes
    put("CARDS.TXT", old_bytes);
    // One undisturbed write counts how many calls go through the seam. The loops below then fail
    // call 1, call 2 and so on up to that count, so a step added to the writer is covered without
    // changing the test.
    const int before = seam::calls_made();
    ASSERT_TRUE(write("CARDS.TXT", new_bytes).done());
    const int calls = seam::calls_made() - before;
    // Guards against a seam that counts too little, which would leave the loops with next to
    // nothing to try.
    ASSERT_GT(calls, 6);
    for (const int error : {EIO, ENOSPC, EACCES}) {
        for (const bool lasting : {false, true}) {
            for (int n = 1; n <= calls; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + (lasting ? " on" : "") + ", errno " +
                             std::to_string(error));
                // The round before may have left the new bytes in place, so the old ones are put
                // back before the next failure is planned.
                put("CARDS.TXT", old_bytes);
                seam::reset();
                lasting ? seam::fail_from(n, error) : seam::fail_call(n, error);
                const dos::CopyAnswer a = write("CARDS.TXT", new_bytes);
                seam::reset();
                // Failing from N on, the removal of the work file fails too.
                if (!lasting) {
                    EXPECT_EQ(names(), std::vector<std::string>{"CARDS.TXT"});
                }
                // Removing a missing file is no error here. A leftover must go, or the next round
                // would be refused as in the way instead of reaching call n.
                fs::remove("CARDS.TXT.$$$");
                EXPECT_EQ(dos::io_status(), 0);
                const std::string now = get("CARDS.TXT");
                switch (a.end) {
                    // An unflushed answer counts like done here: all the new bytes must already
                    // stand under the target's name. Any other end must leave exactly the old
                    // ones, so a cut-off or mixed file fails either way.
                    case dos::CopyEnd::done:
                    case dos::CopyEnd::unflushed:
                        EXPECT_EQ(now, new_bytes);
                        break;
                    default:
                        EXPECT_EQ(now, old_bytes);
                        break;
                }
                // The answer must carry both a DOS code other than 0 and the errno planted above.
                if (!a.done()) {
                    EXPECT_NE(a.code, 0);
                    EXPECT_EQ(a.error, error);
                    EXPECT_NE(a.line.find("cannot"), std::string::npos) << a.line;
                }
            }
        }
    }
}

}  // namespace
