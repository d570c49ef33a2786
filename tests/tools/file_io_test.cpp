// The tools' whole-file write: the old file stays whole under a failing
// call, with one message naming the file and the reason.
#include "tools/support/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/os_seam.h"
#include "tools/support/tool_error.h"

namespace {

namespace fs = std::filesystem;

// Lets each counted call inside tools::write_file fail in turn, then checks the target, the work
// file and the error text. One successful run tells how many calls there are, and that number
// bounds the loop of failing runs. The fixture gives each test an empty folder and resets the seam
// before and after it, so an armed failure does not reach the next test. A separate case puts a
// foreign file under the work name first.
class ToolFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cardbase-file-io-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        seam::reset();
    }
    void TearDown() override {
        seam::reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(ToolFiles, AFailingCallLeavesTheOldFileAndNoPartWithOneMessage) {
    const std::string target = path("LOGO2.FIG");
    std::ofstream(target) << "old";
    const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
    // The counter may already stand above zero, so the calls of one write are the difference of
    // two readings.
    const int before = seam::calls_made();
    tools::write_file(target, bytes);
    const int calls = seam::calls_made() - before;
    ASSERT_EQ(get(target), "new");
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        // An earlier round may have left "new" behind, so each round has to start from the old
        // content again.
        std::ofstream(target) << "old";
        seam::fail_call(n, ENOSPC);
        std::string message;
        try {
            tools::write_file(target, bytes);
        } catch (const tools::ToolError& e) {
            message = e.what();
        }
        seam::reset();
        EXPECT_FALSE(fs::exists(target + ".part"));
        // No exception means write_file could do without the failed call; the new content must
        // then be in place.
        if (message.empty()) {
            EXPECT_EQ(get(target), "new");
            continue;
        }
        const std::string written = "cannot write " + target + ": No space left on device";
        // This failure comes after the target has been replaced, so an error goes together with
        // the new content.
        if (message == written + " (written, but the folder may not hold it yet)") {
            EXPECT_EQ(get(target), "new");
            continue;
        }
        EXPECT_TRUE(message == written ||
                    message == "cannot create " + target + ".part: No space left on device")
            << message;
        EXPECT_EQ(get(target), "old");
    }
}

TEST_F(ToolFiles, APartFileThatIsThereIsLeftAloneAndNamed) {
    const std::string target = path("HELP2.HLP");
    std::ofstream(target + ".part") << "someone's";
    try {
        tools::write_file(target, {});
        // ADD_FAILURE does not leave the test, so the two checks of the files below still run.
        ADD_FAILURE() << "written over a file under the work name";
    } catch (const tools::ToolError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot create " + target + ".part: it is there already (a file this tool did not make)");
    }
    EXPECT_EQ(get(target + ".part"), "someone's");
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
