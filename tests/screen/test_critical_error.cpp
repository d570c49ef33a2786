// Device-level errors: recorded by the handler, asked about afterwards, and
// the write probe's Retry and Abort.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/critical_error.h"
#include "platform/core/dos_files.h"
#include "platform/core/os_seam.h"
#include "tests/screen/toolkit_fixture.h"

namespace toolkit_test {
namespace {

using dosui::critical_error;

// The tests write to the global critical_error record, the seam's failure plan and the I/O status.
// All three are cleared before the base class shuts down, so that neither the shutdown nor the
// next test meets a planned failure or a pending error.
class RetryAbort : public Toolkit {
protected:
    void TearDown() override {
        seam::reset();
        dos::io_result();
        critical_error = {};
        Toolkit::TearDown();
    }
};

TEST_F(RetryAbort, NoRecordedErrorAnswersBlankAndDrawsNothing) {
    begin();
    dosui::install_critical_error_handler();
    EXPECT_EQ(dosui::ask_retry_abort(), ' ');
    // Looking at every fifth pixel is enough: a prompt's panel is far larger than the gaps.
    for (int y = 0; y < 480; y += 5)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(px(x, y), 0);
}

TEST_F(RetryAbort, TheHandlerOnlyRecordsTheLatestError) {
    // Bit 7 of the first argument tells the two kinds apart: 0x08 has it clear and means a disk
    // error, 0x88 has it set and means a device error. The second call must replace every field of
    // the first, the kind included.
    dosui::critical_error_handler(0x08, 2, 0);
    dosui::critical_error_handler(0x88, 1, 12);
    EXPECT_TRUE(critical_error.pending);
    EXPECT_FALSE(critical_error.disk_error);
    EXPECT_EQ(critical_error.drive, 1);
    EXPECT_EQ(critical_error.error_code, 12);
}

TEST_F(RetryAbort, KeysOtherThanRAndAAreIgnoredAndLowerCaseCounts) {
    begin("\"xq\" Esc Enter \"r\" wait=10 \"a\"");
    dosui::critical_error_handler(0x08, 2, 0);
    EXPECT_EQ(dosui::ask_retry_abort(), 'R');
    // No new error is recorded between the two questions. Since a question without a pending error
    // answers blank, this 'A' also shows that asking does not clear the record.
    EXPECT_EQ(dosui::ask_retry_abort(), 'A');
}

TEST_F(RetryAbort, ADiskErrorShowsTheDriveAndErrorLinesADeviceErrorOneLine) {
    begin("\"a\" wait=10 \"a\"");
    dosui::critical_error_handler(0x08, 2, 0);
    dosui::ask_retry_abort();
    // The drive line (white, y 100) and the error line (light cyan, y 125).
    auto lit = [&](int y, int colour) {
        // One pixel of the colour in a band 300 columns wide and 12 rows high is enough. The test
        // checks where a line stands and in which colour, not its wording.
        for (int x = 170; x < 470; ++x)
            for (int r = 0; r < 12; ++r)
                if (px(x, y + r) == colour) return true;
        return false;
    };
    EXPECT_TRUE(lit(100, 15));
    EXPECT_TRUE(lit(125, 11));
    EXPECT_FALSE(lit(120, 11) && !lit(125, 11));
    dosui::critical_error_handler(0x88, 0, 2);
    // Wipes the first prompt, whose light cyan error line would otherwise still be found at y 125.
    fb().clear_viewport();
    dosui::ask_retry_abort();
    EXPECT_TRUE(lit(120, 15)) << "the device line";
    EXPECT_FALSE(lit(125, 11)) << "no error line for a device";
}

TEST_F(RetryAbort, TheProbeLeavesAnEmptyDummyFileAndTakesOverNoOtherFile) {
    namespace fs = std::filesystem;
    // What stands under DUMMY.FIL before the probe, and whether it is the
    // probe's own (an empty plain file) or is left with a notice.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table capture nothing and get the
        // directory as their argument.
        void (*plant)(const fs::path& dir);
        bool own;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"an empty file of an earlier probe", [](const fs::path& d) { std::ofstream(d / "DUMMY.FIL"); },
         true},
        {"a file with content", [](const fs::path& d) { std::ofstream(d / "DUMMY.FIL") << "old"; }, false},
        {"a link to a file",
         [](const fs::path& d) {
             std::ofstream(d / "target") << "old";
             fs::create_symlink("target", d / "DUMMY.FIL");
         },
         false},
        {"a link to nothing", [](const fs::path& d) { fs::create_symlink("target", d / "DUMMY.FIL"); },
         false},
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "DUMMY.FIL"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Enter is there to dismiss the notice in the cases where the probe refuses.
        begin("Enter");
        dosui::install_critical_error_handler();
        c.plant(dir_);
        // symlink_status looks at the name itself and does not follow a link, so a link replaced
        // by a plain file would show up as a change of type.
        const fs::file_status before = fs::symlink_status(dir_ / "DUMMY.FIL");
        EXPECT_EQ(dosui::write_probe(), c.own);
        if (c.own) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "DUMMY.FIL")));
            EXPECT_EQ(fs::file_size(dir_ / "DUMMY.FIL"), 0u);
        } else {
            EXPECT_EQ(fs::symlink_status(dir_ / "DUMMY.FIL").type(), before.type());
            // The planted text "old" is 3 bytes long; a probe that opened the file for writing
            // anew would have cut it to 0.
            if (fs::is_regular_file(before)) {
                EXPECT_EQ(fs::file_size(dir_ / "DUMMY.FIL"), 3u);
            }
            // This catches a probe that writes through a link. A linked file would be cut from 3
            // bytes to 0, and a link to nothing would gain an empty target, which fails the size
            // check too.
            if (fs::exists(dir_ / "target")) {
                EXPECT_EQ(fs::file_size(dir_ / "target"), 3u);
            }
            EXPECT_FALSE(fs::exists(dir_ / "target") && !fs::is_regular_file(dir_ / "target"));
            bool lettered = false;  // the notice's first line, in white on the grey panel
            for (int x = 170; x < 470 && !lettered; ++x)
                for (int r = 0; r < 12; ++r) lettered = lettered || px(x, 105 + r) == 15;
            EXPECT_TRUE(lettered) << "the notice names the file";
        }
        // begin() runs once per case, so the platform is stopped and started_ cleared by hand
        // before the next round.
        plat::stop_for_test();
        started_ = false;
        dos::io_result();
    }
}

TEST_F(RetryAbort, TheProbeFindsItsFileAsDosDoesTheExactNameFirst) {
    namespace fs = std::filesystem;
    // Files in other cases of the probe's name: which names stand after the
    // probe, and whether it went ahead.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // name, content
        bool own;
        std::vector<const char*> after;
    };
    // A single empty twin ends up under the exact name. Two twins are refused even though both are
    // empty, and both stay.
    const Case cases[] = {
        {"an empty twin", {{"dummy.fil", ""}}, true, {"DUMMY.FIL"}},
        {"a twin with content", {{"dummy.fil", "old"}}, false, {"dummy.fil"}},
        {"two twins", {{"dummy.fil", ""}, {"Dummy.Fil", ""}}, false, {"Dummy.Fil", "dummy.fil"}},
        // DOS opens the exact name; the twin beside it is left as it is.
        {"its own file and a twin",
         {{"DUMMY.FIL", ""}, {"dummy.fil", "old"}},
         true,
         {"DUMMY.FIL", "dummy.fil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin("Enter");
        dosui::install_critical_error_handler();
        for (const auto& [name, content] : c.files) std::ofstream(dir_ / name) << content;
        EXPECT_EQ(dosui::write_probe(), c.own);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // Keeps the names that start with D or d, so that other files in the directory do not
            // disturb the comparison.
            if (name.find_first_of("Dd") == 0) names.push_back(name);
        }
        // Directory order is unspecified, so the names are sorted. Upper case comes before lower
        // case in byte order, which is why Dummy.Fil stands before dummy.fil in the table.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>(c.after.begin(), c.after.end()));
        // The test reads the last file listed for the case. Where that entry has content it is
        // dummy.fil holding "old", so its 3 bytes must still be there.
        if (fs::exists(dir_ / "dummy.fil") && c.files.back().second[0] != '\0') {
            EXPECT_EQ(fs::file_size(dir_ / "dummy.fil"), 3u) << "a twin with content is never emptied";
        }
        plat::stop_for_test();
        started_ = false;
        dos::io_result();
    }
}

TEST_F(RetryAbort, TheProbeOverItsOwnFileDoesNotListAFullFolder) {
    namespace fs = std::filesystem;
    begin();
    dosui::install_critical_error_handler();
    for (int i = 0; i < 500; ++i) std::ofstream(dir_ / ("other" + std::to_string(i) + ".txt"));
    ASSERT_TRUE(dosui::write_probe());  // the first one looks for twins
    seam::reset();
    const int before = seam::calls_made();
    ASSERT_TRUE(dosui::write_probe());
    // Listing the folder would take more than 500 calls, so a limit of 20 tells the two ways apart
    // and still leaves room for the probe's own calls.
    EXPECT_LT(seam::calls_made() - before, 20) << "each name of the folder read is a call";
    EXPECT_EQ(fs::file_size(dir_ / "DUMMY.FIL"), 0u);
}

TEST_F(RetryAbort, AProbeFailureWithoutACriticalErrorGivesUpQuietly) {
    begin();
    dosui::install_critical_error_handler();
    // EACCES makes the probe fail without recording a critical error, unlike EROFS in the tests
    // below, so nobody is asked.
    seam::fail_from(1, EACCES);
    EXPECT_FALSE(dosui::write_probe());
    EXPECT_EQ(px(300, 150), 0) << "no prompt";
}

// Counts the entries of Linux's /proc/self/fd. The descriptor that reads the folder is counted as
// well, so a single result means little, but the difference between two results is exact.
int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(RetryAbort, AStatusLeftByAnEarlierStepMakesTheProbeFailAndItClosesTheFile) {
    begin();
    dosui::install_critical_error_handler();
    const int before = open_descriptors();
    // Three rounds, so that a file left open would raise the count by one each time. The status is
    // set anew in each round because the probe uses it up, as the last check shows.
    for (int i = 0; i < 3; ++i) {
        dos::set_io_status(100);
        EXPECT_FALSE(dosui::write_probe());
    }
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(dos::io_status(), 0);
}

// Types a set of keys as a window would, then nothing.
class TypedKeys : public plat::Backend {
public:
    explicit TypedKeys(std::vector<plat::KeyEvent> keys) : keys_(std::move(keys)) {}
    // Time is virtual: the clock stands still except when idle() moves it on, so waits cost no
    // real time.
    bool virtual_time() const override { return true; }
    std::int64_t now_us() override { return now_; }
    // A zero or negative wait adds nothing, so the clock cannot run backwards.
    void idle(std::int64_t us) override { now_ += us > 0 ? us : 0; }
    void present(const plat::Framebuffer&) override {}
    // All keys arrive in one burst at the first pump. Clearing the list keeps later pumps from
    // typing them again.
    void pump_events(plat::EventSink& sink) override {
        for (const plat::KeyEvent key : keys_) sink.key_typed(key);
        keys_.clear();
    }
    void tone(int) override {}
    void quiet() override {}

private:
    std::vector<plat::KeyEvent> keys_;
    std::int64_t now_ = 0;
};

TEST_F(RetryAbort, FunctionKeysWhoseScanCodesSpellROrAAreDroppedWhole) {
    begin();
    // The platform is started a second time with a backend that hands over raw key events, each a
    // character and a scan code. Character 0 marks a function key; a reader that took the scan
    // code of {0, 82} for a character would see "R" and answer Retry.
    plat::stop_for_test();
    // Ins (82 "R"), F7 (65 "A"), Ctrl-PrtSc (114 "r"), Ctrl-F4 (97 "a"), then a plain "a".
    plat::start_for_test({"toolkit", 640, 480}, {},
                         std::make_unique<TypedKeys>(std::vector<plat::KeyEvent>{
                             {0, 82}, {0, 65}, {0, 114}, {0, 97}, {'x', 45}, {'a', 30}}));
    screen::open_graphics();
    dosui::critical_error_handler(0x08, 2, 0);
    EXPECT_EQ(dosui::ask_retry_abort(), 'A');
    EXPECT_FALSE(plat::key_waiting()) << "every key before the answer was used up";
}

TEST_F(RetryAbort, AWriteProtectedDiskAsksAndRetryTriesAgain) {
    begin("\"R\"");
    dosui::install_critical_error_handler();
    // Just the first call fails, so the attempt after the "R" succeeds and the probe returns true.
    seam::fail_call(1, EROFS);
    EXPECT_TRUE(dosui::write_probe());
    // The record outlives the successful retry. Drive 2 is C:, counted from 0 for A:, and error
    // code 0 is the DOS code for a write-protected disk.
    EXPECT_TRUE(critical_error.pending);
    EXPECT_TRUE(critical_error.disk_error);
    EXPECT_EQ(critical_error.drive, 2);
    EXPECT_EQ(critical_error.error_code, 0);
    EXPECT_EQ(px(166, 150), 7) << "the prompt's panel";
}

TEST_F(RetryAbort, AbortGivesUp) {
    begin("\"A\"");
    dosui::install_critical_error_handler();
    // The failure lasts, so an Abort wrongly taken for a Retry could not turn into a success
    // either.
    seam::fail_from(1, EROFS);
    EXPECT_FALSE(dosui::write_probe());
}

}  // namespace
}  // namespace toolkit_test
