/*
 * Drives the dos:: file layer against real files in a temporary directory and checks the DOS
 * status codes, the bytes left on disk and the number of system calls spent. A dos::File is
 * assigned a name, opened or created, used in units or text lines, and closed; a failure leaves
 * its code in one status shared by the whole process, which dos::io_result() returns and clears.
 * The seam counts system calls and makes chosen ones fail, so a test arms it right before the
 * operation it aims at. Device-level errors also reach a handler, whose calls gather in a global
 * list. Status, seam, handler and working directory are all process-wide, so these tests must not
 * run side by side in one process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/core/dos_files.h"
#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace {

namespace fs = std::filesystem;

// One run of the critical-error handler, kept as it was seen, so that a test can check how often
// the handler ran as well as what it was told.
struct CriticalCall {
    std::uint8_t info, drive, code;
    std::uint16_t status_seen;  // the I/O status while the handler runs
};
// The handler is installed as a plain function with no fixture to write to, so its records live at
// namespace scope. SetUp empties the list, which lets a test expect exactly one entry or none.
std::vector<CriticalCall> critical_calls;

void record_critical(std::uint8_t info, std::uint8_t drive, std::uint8_t code) {
    // io_status() reads the code without clearing it. io_result() here would wipe the status in
    // the middle of the operation being watched.
    critical_calls.push_back({info, drive, code, dos::io_status()});
}

// Every test runs in a fresh directory of its own.
class DosFiles : public ::testing::Test {
protected:
    // Puts the process-wide state back to a known start: no armed failures, status 0, no recorded
    // handler calls. A fatal failure in here keeps the test body from running in the wrong
    // directory.
    void SetUp() override {
        home_ = fs::current_path();
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
        // afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "dosfiles-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        seam::reset();
        // Called for its side effect: a code left by an earlier test would otherwise show up as
        // this one's failure.
        dos::io_result();
        critical_calls.clear();
        dos::set_critical_vector(record_critical);
    }
    void TearDown() override {
        seam::reset();
        dos::io_result();
        dos::set_critical_vector(nullptr);
        // The process leaves the directory before it is deleted. Otherwise it would stand in a
        // directory that is gone, and the next SetUp could not read its current path.
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    // Plants a file through the standard library, so the setup does not lean on the layer under
    // test. Binary mode keeps the bytes as given, an existing file is replaced, and the stream
    // closes on return, so the bytes can be read at once.
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out << bytes;
    }
    // A missing file gives an empty string just as an empty file does. Tests that care about the
    // difference ask fs::exists or names_here() instead.
    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A set, because a directory lists its entries in no promised order; the names keep the case
    // they have on disk.
    static std::set<std::string> names_here() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path home_, dir_;
};

// --- the I/O status ------------------------------------------------------

TEST_F(DosFiles, FailureReplacesCodeSuccessLeavesItAndIoResultClears) {
    dos::File missing;
    dos::assign(missing, "NOFILE.DTA");
    // A code from some earlier failure is planted. The failing open must overwrite it with 2, file
    // not found.
    dos::set_io_status(103);
    dos::open_file(missing, 1);
    EXPECT_EQ(dos::io_status(), 2);  // replaced, not kept

    // Operations are attempted whatever the status holds, and success leaves it.
    dos::File made;
    dos::assign(made, "MADE.DTA");
    dos::create_file(made, 2);
    dos::write_unit(made, "ab");
    dos::close_file(made);
    EXPECT_EQ(contents("MADE.DTA"), "ab");
    EXPECT_EQ(dos::io_status(), 2);

    // The first call hands out the code and clears it; the second shows that it is gone.
    EXPECT_EQ(dos::io_result(), 2);
    EXPECT_EQ(dos::io_result(), 0);
}

// With units of 4, the ten bytes hold units 0 and 1, and "ij" is left over. The third read finds 2
// bytes of 4, so it reports 100 and stays at unit 2. The write then starts at byte 8 and covers
// "ij", which makes the file 12 bytes long.
TEST_F(DosFiles, ShortReadGives100AndLeavesTheBufferAndPosition) {
    put("DATA.DTA", "abcdefghij");  // two units of 4 and a remainder of 2
    dos::File file;
    dos::assign(file, "DATA.DTA");
    dos::open_file(file, 4);
    char buffer[4];
    dos::read_unit(file, buffer);
    dos::read_unit(file, buffer);
    ASSERT_EQ(dos::io_result(), 0);
    EXPECT_EQ(std::string(buffer, 4), "efgh");

    dos::read_unit(file, buffer);
    EXPECT_EQ(dos::io_result(), 100);
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    EXPECT_EQ(dos::file_position(file), 2);

    dos::read_unit(file, buffer);  // the same again: nothing was consumed
    EXPECT_EQ(dos::io_result(), 100);
    dos::write_unit(file, "WXYZ");  // so a write goes where the unit starts
    dos::close_file(file);
    EXPECT_EQ(contents("DATA.DTA"), "abcdefghWXYZ");
}

TEST_F(DosFiles, FullDiskOnWriteGives101) {
    dos::File file;
    dos::assign(file, "FULL.DTA");
    dos::create_file(file, 3);
    // fail_call counts from the moment it is armed, not from the start of the test: the create has
    // already made its calls, and number 1 is the write that follows.
    seam::fail_call(1, ENOSPC);
    dos::write_unit(file, "xyz");
    EXPECT_EQ(dos::io_result(), 101);
    // A full disk is an ordinary error code here, not a device fault, so the handler stays out of
    // it.
    EXPECT_TRUE(critical_calls.empty());
    dos::write_unit(file, "xyz");  // the disk has room again
    EXPECT_EQ(dos::io_result(), 0);
    dos::close_file(file);
    // The refused write did not move the position: the second one landed at byte 0, with no gap
    // and no doubled unit.
    EXPECT_EQ(contents("FULL.DTA"), "xyz");
}

// The file exists on disk, so 103 can come only from the variable not being open. The queries also
// need an answer that ends a caller's loop: size and position give 0, both end tests give true,
// and read_line gives false.
TEST_F(DosFiles, EveryOperationOnAFileThatIsNotOpenGives103) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to a plain function pointer, which lets operations with
        // different parameters share one table.
        void (*run)(dos::File&);
    };
    const Case cases[] = {
        {"close", [](dos::File& f) { dos::close_file(f); }},
        {"read",
         [](dos::File& f) {
             char b[4] = {};
             dos::read_unit(f, b);
         }},
        {"write", [](dos::File& f) { dos::write_unit(f, "abcd"); }},
        {"seek", [](dos::File& f) { dos::seek_unit(f, 0); }},
        {"position", [](dos::File& f) { EXPECT_EQ(dos::file_position(f), 0); }},
        {"size", [](dos::File& f) { EXPECT_EQ(dos::file_size(f), 0); }},
        {"at end", [](dos::File& f) { EXPECT_TRUE(dos::at_end(f)); }},
        {"write text", [](dos::File& f) { dos::write_line(f, "x"); }},
        {"read line",
         [](dos::File& f) {
             std::string l;
             EXPECT_FALSE(dos::read_line(f, l));
         }},
        {"text at end", [](dos::File& f) { EXPECT_TRUE(dos::text_at_end(f)); }},
    };
    put("THERE.DTA", "abcdabcd");
    for (const Case& c : cases) {
        dos::File file;
        dos::assign(file, "THERE.DTA");
        // Starts each row from 0, so that a 103 left by the row before cannot pass for this one's.
        dos::set_io_status(0);
        c.run(file);
        EXPECT_EQ(dos::io_result(), 103) << c.what;
    }
    EXPECT_EQ(contents("THERE.DTA"), "abcdabcd");
}

// --- errors from the operating system --------------------------------------

enum class Op { open, read, write };

// One row of the table: the errno injected, the operation it hits, and what must come of it. The
// operation matters because the same errno can give different codes: EIO is 161 on a read, 160 on
// a write and 162 on an open.
struct ErrnoCase {
    int error;
    Op op;
    std::uint16_t status;
    int critical;  // -1: not a device-level error
};

// Inherits the fixture for its fresh directory and adds the parameter, so each row runs as a test
// of its own with its own SetUp and TearDown.
class DosErrnoTable : public DosFiles, public ::testing::WithParamInterface<ErrnoCase> {};

TEST_P(DosErrnoTable, ErrnoBecomesStatusAndDeviceErrorsReachTheVectorFirst) {
    const ErrnoCase c = GetParam();
    put("CASE.DTA", "abcd");
    dos::File file;
    dos::assign(file, "CASE.DTA");
    // For reads and writes the file is opened before the failure is armed, so that call 1 is the
    // read or write itself. For the open rows it stays closed and the open takes the failure.
    if (c.op != Op::open) dos::open_file(file, 4);
    ASSERT_EQ(dos::io_result(), 0);

    seam::fail_call(1, c.error);
    char buffer[4] = {};
    switch (c.op) {
        case Op::open:
            dos::open_file(file, 4);
            break;
        case Op::read:
            dos::read_unit(file, buffer);
            break;
        case Op::write:
            dos::write_unit(file, "wxyz");
            break;
    }
    EXPECT_EQ(dos::io_result(), c.status);
    if (c.critical < 0) {
        EXPECT_TRUE(critical_calls.empty());
    } else {
        // A fatal check, because the lines below index the first entry. It also shows that the
        // handler ran once, without a retry.
        ASSERT_EQ(critical_calls.size(), 1u);
        EXPECT_EQ(critical_calls[0].info & 0x80, 0);  // a disk
        EXPECT_EQ(critical_calls[0].drive, 2);        // C:
        EXPECT_EQ(critical_calls[0].code, c.critical);
        EXPECT_EQ(critical_calls[0].status_seen, 0);  // called before the call fails
    }
    // After a failed open there is no descriptor, and closing such a file would itself be an error
    // with code 103.
    if (file.fd >= 0) dos::close_file(file);
    // Holds for the write rows too: a refused "wxyz" leaves the old bytes as they were.
    EXPECT_EQ(contents("CASE.DTA"), "abcd");
}

// Rows with -1 must leave the handler alone. In the others the status is 150 plus the handler's
// code: EROFS gives 0 and 150, a missing device 2 and 152, EIO on a write 10 and 160. EINVAL and
// EBUSY, which have no closer match, come out as 5. A new errno needs both columns to agree with
// this.
INSTANTIATE_TEST_SUITE_P(
    Errors, DosErrnoTable,
    ::testing::Values(ErrnoCase{ENOENT, Op::open, 2, -1}, ErrnoCase{ENOTDIR, Op::open, 3, -1},
                      ErrnoCase{EMFILE, Op::open, 4, -1}, ErrnoCase{ENFILE, Op::open, 4, -1},
                      ErrnoCase{EACCES, Op::open, 5, -1}, ErrnoCase{EPERM, Op::open, 5, -1},
                      ErrnoCase{EISDIR, Op::open, 5, -1}, ErrnoCase{ENOSPC, Op::write, 101, -1},
                      ErrnoCase{EFBIG, Op::write, 101, -1}, ErrnoCase{EDQUOT, Op::write, 101, -1},
                      ErrnoCase{EROFS, Op::open, 150, 0}, ErrnoCase{EROFS, Op::write, 150, 0},
                      ErrnoCase{ENXIO, Op::open, 152, 2}, ErrnoCase{ENODEV, Op::read, 152, 2},
                      ErrnoCase{ENOMEDIUM, Op::open, 152, 2}, ErrnoCase{EIO, Op::read, 161, 11},
                      ErrnoCase{EIO, Op::write, 160, 10}, ErrnoCase{EIO, Op::open, 162, 12},
                      ErrnoCase{EINVAL, Op::read, 5, -1}, ErrnoCase{EBUSY, Op::open, 5, -1}));

// The first system call of the create is refused, so the file must not come into being and the
// variable must stay closed. The info byte 0x09 is bit 3 (8) plus bit 0 (1).
TEST_F(DosFiles, WriteProtectedDiskGivesTheVectorItsBytes) {
    dos::File file;
    dos::assign(file, "PROBE.FIL");
    seam::fail_call(1, EROFS);
    dos::create_text(file);
    ASSERT_EQ(critical_calls.size(), 1u);
    // Bit 7 clear (a disk), bit 3 (failing allowed), bit 0 (a write).
    EXPECT_EQ(critical_calls[0].info, 0x09);
    EXPECT_EQ(critical_calls[0].drive, 2);
    EXPECT_EQ(critical_calls[0].code, 0);
    EXPECT_EQ(dos::io_result(), 150);
    EXPECT_EQ(file.fd, -1);
    EXPECT_FALSE(fs::exists("PROBE.FIL"));
}

// Runs the same rename twice. The first run counts its system calls, the second fails the last of
// them. The count carries over because both runs rename one plain file to a name that is not
// taken.
TEST_F(DosFiles, EexistFromTheRenameCallGives5) {
    put("OLD.DTA", "old");
    dos::File file;
    dos::assign(file, "OLD.DTA");
    // Starts the count at zero, so that calls_made() below covers the rename alone.
    seam::reset();
    dos::rename_file(file, "MID.DTA");
    ASSERT_EQ(dos::io_result(), 0);
    const int rename_call = seam::calls_made();  // the rename is the operation's last call

    seam::reset();
    seam::fail_call(rename_call, EEXIST);
    dos::rename_file(file, "NEW.DTA");
    EXPECT_EQ(dos::io_result(), 5);
    // A failed rename must leave the variable on the old name, since that is the name the file
    // still has on disk.
    EXPECT_EQ(file.name, "MID.DTA");
    EXPECT_EQ(contents("MID.DTA"), "old");
}

// --- guarded operations ----------------------------------------------------

TEST_F(DosFiles, GuardEndsTheProgramWithTheStatusAsExitCode) {
    plat::start_for_test({"dosfiles", 640, 480}, {});
    dos::guard();  // nothing failed: goes on

    dos::File file;
    dos::assign(file, "ABSENT.DTA");
    dos::open_file(file, 1);
    // A value that is not the expected exit code, so that a guard which returns without throwing
    // shows up as a mismatch.
    int code = -1;
    try {
        dos::guard();
    } catch (const plat::ProgramExit& exit) {
        code = exit.code;
    }
    // Reached on both paths, because the exception is caught above; the runtime is down again
    // before the result is checked.
    plat::stop_for_test();
    EXPECT_EQ(code, 2);
}

// Before a guarded failure ends the program, one line says which file, what
// was being done and the code in words; the exit code stays the status.
TEST_F(DosFiles, AGuardedFailureNamesTheFileTheStepAndTheCode) {
    // Without an injected error the row opens a file that does not exist; otherwise it creates the
    // file and lets the write fail. That gives the message both of its verbs, "cannot open" and
    // "cannot write".
    struct Case {
        const char* name;
        int fail_with;  // 0: no injection
        const char* line;
        int code;
    };
    const Case cases[] = {
        {"LOGO2.FIG", 0, "dosfiles: LOGO2.FIG: cannot open (2, file not found)\n", 2},
        {"CARDS.DTA", ENOSPC, "dosfiles: CARDS.DTA: cannot write (101, disk full)\n", 101},
        {"CARDS.DTA", EIO, "dosfiles: CARDS.DTA: cannot write (160, write fault)\n", 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        plat::start_for_test({"dosfiles", 640, 480}, {});
        dos::File file;
        dos::assign(file, c.name);
        if (c.fail_with == 0) {
            dos::open_file(file, 1);
        } else {
            dos::create_file(file, 4);
            // Armed after the create, so the failure hits the write.
            seam::fail_call(1, c.fail_with);
            dos::write_unit(file, "card");
        }
        int code = -1;
        ::testing::internal::CaptureStderr();
        try {
            dos::guard();
        } catch (const plat::ProgramExit& exit) {
            code = exit.code;
        }
        // The whole text is compared, line end included, so a second message or a stray word would
        // fail too.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        // Clears up for the next row in this order: disarm, close what the failed write left open,
        // then drop whatever code is still in the status.
        seam::reset();
        if (file.fd >= 0) dos::close_file(file);
        dos::io_result();
        plat::stop_for_test();
        EXPECT_EQ(code, c.code);
    }
}

// --- names -------------------------------------------------------------------

TEST_F(DosFiles, ExistingFileIsFoundWithoutRegardToCase) {
    put("general2.dta", "0123");
    dos::File file;
    dos::assign(file, "GENERAL2.DTA");
    dos::open_file(file, 4);
    char buffer[4];
    dos::read_unit(file, buffer);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    dos::close_file(file);

    // The variable still says GENERAL2.DTA, so the erase has to find the lower-case file by the
    // same rule as the open.
    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(names_here().empty());
}

// Needs a file system that tells case apart, since both spellings must exist side by side. The
// different contents show which of the two was opened.
TEST_F(DosFiles, ExactMatchWinsAndTwoCaseVariantsAreNoMatch) {
    put("abc.dta", "lowr");
    put("ABC.DTA", "UPPR");
    char buffer[4];
    dos::File file;
    dos::assign(file, "ABC.DTA");
    dos::open_file(file, 4);
    dos::read_unit(file, buffer);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(std::string(buffer, 4), "UPPR");
    dos::close_file(file);

    // Neither file has this exact spelling, and two match without regard to case. Picking one
    // would be a guess, so the open reports file not found.
    dos::assign(file, "Abc.Dta");
    dos::open_file(file, 4);
    EXPECT_EQ(dos::io_result(), 2);
}

// A look by the exact name sees only that name, and never lists the folder
// (one call, where a look in any case lists it); a look in any case finds
// the twin as DOS would.
TEST_F(DosFiles, AnExactLookSeesOnlyTheExactNameAndListsNothing) {
    struct Case {
        const char* planted;
        bool exact_there;
        dos::Standing exact_standing;
        bool any_there;
        dos::Standing any_standing;
    };
    using S = dos::Standing;
    const Case cases[] = {
        {nullptr, false, S::missing, false, S::missing},
        {"TEMP.REN", true, S::plain_file, true, S::plain_file},
        {"temp.ren", false, S::missing, true, S::plain_file},
        {"Temp.Ren", false, S::missing, true, S::plain_file},
    };
    for (const Case& c : cases) {
        const std::string what = c.planted ? c.planted : "nothing";
        // Each row starts from an empty folder, so that the file planted by the row before cannot
        // answer for this one.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        if (c.planted) put(c.planted, "a user's");
        // Fifty neighbours give a lookup that walks the folder something to walk; the exact look
        // must still cost one call.
        for (int i = 0; i < 50; ++i) put("other" + std::to_string(i) + ".txt", "");
        seam::reset();
        EXPECT_EQ(dos::file_exists("TEMP.REN", dos::NameCase::exact), c.exact_there) << what;
        EXPECT_EQ(seam::calls_made(), 1) << what;
        seam::reset();
        EXPECT_EQ(dos::standing("TEMP.REN", dos::NameCase::exact), c.exact_standing) << what;
        EXPECT_EQ(seam::calls_made(), 1) << what;
        EXPECT_EQ(dos::file_exists("TEMP.REN"), c.any_there) << what;
        EXPECT_EQ(dos::standing("TEMP.REN"), c.any_standing) << what;
        EXPECT_EQ(dos::io_result(), 0) << what;
    }
}

// One listing of the folder serves the looks of one moment; what another
// program did while this one waited, and what this one did itself, is seen.
TEST_F(DosFiles, ALookForANameInAnotherCaseSeesTheFolderAsItIsNow) {
    plat::start_for_test({"dosfiles", 640, 480}, {});
    put("marker.tmp", "");
    EXPECT_TRUE(dos::file_exists("MARKER.TMP"));
    // A negative answer counts as much as a positive one: after the rename and the wait this must
    // turn to true, so a remembered "not there" has to be dropped as well.
    EXPECT_FALSE(dos::file_exists("OTHER.TMP"));
    fs::rename("marker.tmp", "other.tmp");  // another program, while this one waits
    // fs::rename goes past the dos layer, which cannot notice it. The wait is the point from which
    // an earlier listing may no longer be used.
    plat::delay_ms(1);
    EXPECT_FALSE(dos::file_exists("MARKER.TMP"));
    EXPECT_TRUE(dos::file_exists("OTHER.TMP"));

    dos::File file;
    dos::assign(file, "other.tmp");
    // No wait follows, so the erase and the create further down must themselves make an older
    // listing invalid.
    dos::erase_file(file);  // this program, without a wait
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_FALSE(dos::file_exists("OTHER.TMP"));
    dos::assign(file, "made.tmp");
    dos::create_file(file, 1);
    dos::close_file(file);
    EXPECT_TRUE(dos::file_exists("MADE.TMP"));
    plat::stop_for_test();
}

// The create reuses the directory entry that is there: the name stays in lower case, no second
// file appears, and "N" alone shows that the 11 old bytes were cut off.
TEST_F(DosFiles, CreateEmptiesTheExistingFileOfAnotherCase) {
    put("temp.nme", "old content");
    dos::File file;
    dos::assign(file, "TEMP.NME");
    dos::create_file(file, 1);
    dos::write_unit(file, "N");
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(names_here(), std::set<std::string>{"temp.nme"});
    EXPECT_EQ(contents("temp.nme"), "N");

    dos::assign(file, "FRESH.DTA");  // a new file takes the name as given
    dos::create_file(file, 1);
    dos::close_file(file);
    EXPECT_TRUE(fs::exists("FRESH.DTA"));
}

// A name may not lead out of the current directory. SUB/X.DTA does exist, so the 3 comes from the
// form of the name and not from a failed search.
TEST_F(DosFiles, NameWithSlashOrNulIsAPathThatDoesNotExist) {
    fs::create_directory("SUB");
    put("SUB/X.DTA", "x");
    // The explicit length of 7 keeps the NUL and the Y behind it; built from the literal alone,
    // the string would end after "X.DTA".
    const std::string names[] = {"SUB/X.DTA", std::string("X.DTA\0Y", 7), "../X.DTA"};
    for (const std::string& name : names) {
        dos::File file;
        dos::assign(file, name);
        dos::open_file(file, 1);
        EXPECT_EQ(dos::io_result(), 3);
        dos::create_file(file, 1);
        EXPECT_EQ(dos::io_result(), 3);
        dos::erase_file(file);
        EXPECT_EQ(dos::io_result(), 3);
        EXPECT_EQ(file.fd, -1);
    }
    dos::File file;
    dos::assign(file, "SUB");
    // The source is a valid name that exists, so here it is the new name that gets refused: both
    // sides of a rename are checked.
    dos::rename_file(file, "SUB/Y");
    EXPECT_EQ(dos::io_result(), 3);
    EXPECT_EQ(contents("SUB/X.DTA"), "x");
}

// --- units, size and position --------------------------------------------------

TEST_F(DosFiles, SizeCountsWholeUnitsAndIgnoresTheRemainder) {
    // 3 * 676 + 10 = 2038 bytes make three whole units. The 10 left over count neither for the
    // size nor for the end test, so the loop stops at unit 3 and does not run into a short read
    // with code 100.
    put("REC.DTA", std::string(3 * 676 + 10, 'r'));
    dos::File file;
    dos::assign(file, "REC.DTA");
    dos::open_file(file, 676);
    EXPECT_EQ(dos::file_size(file), 3);
    std::vector<char> record(676);
    int read = 0;
    while (!dos::at_end(file)) {
        dos::read_unit(file, record.data());
        ++read;
    }
    EXPECT_EQ(read, 3);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(dos::file_position(file), 3);

    // Having been at the end is not remembered: after a seek back, at_end() answers for the new
    // position.
    dos::seek_unit(file, 1);
    EXPECT_EQ(dos::file_position(file), 1);
    EXPECT_FALSE(dos::at_end(file));
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 0);
}

// Bytes are checked through a second handle while the file is still open, so data held back until
// the close would fail. Seeking to unit 1 goes to byte 2: "BB" replaces "bb" there, and "cc" lands
// at byte 4 and extends the file.
TEST_F(DosFiles, WritesReachTheSystemAtOnceAndOverwriteOrExtend) {
    dos::File file;
    dos::assign(file, "PAIR.IDX");
    dos::create_file(file, 2);
    dos::write_unit(file, "aa");
    dos::write_unit(file, "bb");
    EXPECT_EQ(contents("PAIR.IDX"), "aabb");  // still open
    dos::seek_unit(file, 1);
    dos::write_unit(file, "BB");
    dos::write_unit(file, "cc");
    EXPECT_EQ(contents("PAIR.IDX"), "aaBBcc");
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 0);
}

// Relies on Linux's /proc. The directory iterator holds a descriptor of its own that is counted
// too, so compare two results and do not read one as an exact number.
int open_descriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(DosFiles, OpenStartsAtUnitZeroAndClosesAnOpenFileFirst) {
    put("A.DTA", "1234");
    dos::File file;
    dos::assign(file, "A.DTA");
    dos::open_file(file, 2);
    char buffer[2];
    dos::read_unit(file, buffer);
    // Taken while the file is open. Opening and creating again through the same variable must
    // leave the count unchanged; one more would mean a leaked descriptor.
    const int open_before = open_descriptors();
    dos::open_file(file, 2);
    dos::create_file(file, 2);
    EXPECT_EQ(open_descriptors(), open_before);  // the earlier descriptors were closed
    dos::open_file(file, 2);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(dos::file_position(file), 0);
    dos::close_file(file);
}

TEST_F(DosFiles, OpenRefusesADirectory) {
    fs::create_directory("FOLDER.DTA");
    dos::File file;
    dos::assign(file, "FOLDER.DTA");
    dos::open_file(file, 1);
    EXPECT_EQ(dos::io_result(), 5);
}

// A FIFO or a device under a file's name is refused at once as a folder is,
// by every way of opening, and nothing waits for a writer or a reader; a
// link to a plain file still opens.
TEST_F(DosFiles, OpenRefusesAFifoOrADeviceAtOnce) {
    ASSERT_EQ(::mkfifo("PIPE.HIS", 0600), 0);
    fs::create_symlink("/dev/null", "NULL.DTA");
    fs::create_symlink("PIPE.HIS", "link.his");
    put("plain.txt", "text");
    fs::create_symlink("plain.txt", "PLAIN.DTA");
    // Every row is tried on every special name below, because each way of opening has to make the
    // check.
    const std::pair<const char*, void (*)(dos::File&)> opens[] = {
        {"open_file", [](dos::File& f) { dos::open_file(f, 1); }},
        {"open_file_reading", [](dos::File& f) { dos::open_file_reading(f, 1); }},
        {"open_text", [](dos::File& f) { dos::open_text(f); }},
        {"create_text", [](dos::File& f) { dos::create_text(f); }},
        {"create_file", [](dos::File& f) { dos::create_file(f, 1); }},
    };
    for (const auto& [how, open] : opens) {
        // The FIFO by its exact name and in another case, a device behind a link, and the FIFO
        // behind a link in another case. Opening a FIFO normally blocks until the other end is
        // opened, so a missing check would hang this test, not just fail it.
        for (const char* name : {"PIPE.HIS", "pipe.his", "NULL.DTA", "LINK.HIS"}) {
            dos::File f;
            dos::assign(f, name);
            open(f);
            EXPECT_EQ(dos::io_result(), 5) << how << " " << name;
            EXPECT_LT(f.fd, 0) << how << " " << name;
        }
        dos::File f;
        dos::assign(f, "PLAIN.DTA");
        open(f);
        EXPECT_EQ(dos::io_result(), 0) << how;
        dos::close_file(f);
        // The two creating ways emptied the file through the link, so its text is put back for the
        // next round.
        put("plain.txt", "text");
    }
    EXPECT_TRUE(fs::is_fifo("PIPE.HIS"));
}

// Flushing at the close is the last chance to learn that written data did not reach the disk, so
// an error there must be reported. The descriptor is given up even so, and the variable can be
// opened again.
TEST_F(DosFiles, WrittenFileIsSyncedWhenClosed) {
    dos::File file;
    dos::assign(file, "SYNC.DTA");
    dos::create_file(file, 1);
    dos::write_unit(file, "s");
    seam::fail_call(1, EIO);  // the sync is the first call of the close
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 162);
    ASSERT_EQ(critical_calls.size(), 1u);
    EXPECT_EQ(critical_calls[0].code, 12);
    EXPECT_EQ(file.fd, -1);  // closed all the same

    // A file only read is not synced: its close is its only call.
    dos::open_file(file, 1);
    seam::reset();
    dos::close_file(file);
    EXPECT_EQ(seam::calls_made(), 1);
}

// A scan asks for its position after every unit: the position is right
// after reads, seeks and writes, and asking costs no call while the units
// come from what was read ahead.
TEST_F(DosFiles, PositionsWhileReadingInSequenceAreRightAndCostNoCalls) {
    std::string bytes;
    // 20000 units of 7 bytes. Units begin 7 letters apart in a cycle of 26, so neighbouring units
    // start with different letters and being off by one unit shows.
    for (int i = 0; i < 20000 * 7; ++i) bytes += static_cast<char>('a' + i % 26);
    put("UNITS.DTA", bytes);
    dos::File file;
    dos::assign(file, "UNITS.DTA");
    dos::open_file(file, 7);
    seam::reset();
    char unit[7];
    // Gathers the outcome in one flag, so a break in the sequence gives one failure and not
    // thousands.
    bool right = true;
    for (std::int32_t k = 1; k <= 20000; ++k) {
        dos::read_unit(file, unit);
        // After the k-th read the position is k, while the unit just read is number k - 1 and
        // starts at byte (k - 1) * 7.
        right =
            right && dos::file_position(file) == k && unit[0] == bytes[static_cast<std::size_t>(k - 1) * 7];
    }
    EXPECT_TRUE(right);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_LT(seam::calls_made(), 20000 / 100) << "a read now and then, not a call per unit";
    // From unit 5 two reads take units 5 and 6 and leave the position at 7. The write replaces
    // unit 7, at byte 49, and the next read must give unit 8, at byte 56. Bytes read ahead must
    // not shift the write or come back stale.
    dos::seek_unit(file, 5);
    EXPECT_EQ(dos::file_position(file), 5);
    dos::read_unit(file, unit);
    dos::read_unit(file, unit);
    EXPECT_EQ(dos::file_position(file), 7);
    EXPECT_EQ(unit[0], bytes[6 * 7]);
    dos::write_unit(file, "XXXXXXX");
    EXPECT_EQ(dos::file_position(file), 8);
    dos::read_unit(file, unit);
    EXPECT_EQ(dos::file_position(file), 9);
    EXPECT_EQ(unit[0], bytes[8 * 7]);
    EXPECT_EQ(dos::io_result(), 0);
    dos::close_file(file);
    EXPECT_EQ(contents("UNITS.DTA").substr(7 * 7, 7), "XXXXXXX");
}

// A file read in order gives the same blocks, the same short last block and
// the same position after it as one read block by block, in fewer calls.
TEST_F(DosFiles, AFileReadInOrderGivesWhatBlockByBlockReadsGive) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    put("PIC.FIG", bytes);
    // What a caller can see of one pass through the file, read by read, plus what it cost in
    // system calls.
    struct Run {
        std::vector<std::string> blocks;
        std::vector<int> codes;
        std::vector<std::int32_t> positions;
        int calls = 0;
    };
    auto read_all = [](bool in_order, std::size_t block) {
        Run run;
        dos::File file;
        dos::assign(file, "PIC.FIG");
        dos::open_file(file, 1);
        // Chosen after the open and before the first read, so the whole pass runs in one mode.
        if (in_order) dos::read_in_order(file);
        seam::reset();
        // Two reads more than there are whole blocks. For 33 that is 32: thirty full ones up to
        // byte 990, one with 10 bytes left, and one past the end. For 500 the last two are both
        // past the end.
        for (int i = 0; i < 1000 / static_cast<int>(block) + 2; ++i) {
            // The filler shows which bytes a short read did not touch; both modes must leave the
            // same ones.
            std::string into(block, '?');
            dos::read_block(file, into.data(), block);
            // Fetching the code after each read clears it, so a code stands for one read and does
            // not carry over.
            run.codes.push_back(dos::io_result());
            run.blocks.push_back(into);
            run.positions.push_back(dos::file_position(file));
        }
        run.calls = seam::calls_made();
        dos::close_file(file);
        return run;
    };
    for (const std::size_t block : {33u, 118u, 500u, 1000u}) {
        SCOPED_TRACE(block);
        const Run plain = read_all(false, block), ahead = read_all(true, block);
        EXPECT_EQ(ahead.blocks, plain.blocks);
        EXPECT_EQ(ahead.codes, plain.codes);
        EXPECT_EQ(ahead.positions, plain.positions);
        EXPECT_EQ(plain.codes.back(), 100) << "the reads went past the end";
        // Fewer calls are demanded for 33 and 118. For blocks of 500 and 1000 only equal results
        // are required.
        if (block < 200) {
            EXPECT_LT(ahead.calls, plain.calls) << "small blocks come from one read";
        }
    }
}

// A work file put in place by replace_file_at has its folder flushed there:
// only the bytes written are flushed at its close.
TEST_F(DosFiles, AWorkFileIsFlushedAtItsCloseOnlyWhenWritten) {
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written" : "empty");
        dos::File work;
        dos::assign(work, "OUT.$$$");
        dos::create_work_text(work);
        ASSERT_EQ(dos::io_result(), 0);
        if (write) dos::write_text(work, "line\r\n");
        // Counting starts after the create and the write, so the number below belongs to the close
        // alone.
        seam::reset();
        dos::close_file(work);
        EXPECT_EQ(dos::io_result(), 0);
        EXPECT_EQ(seam::calls_made(), write ? 2 : 1) << "the close, and the flush of what was written";
        seam::reset();
        // The work file is closed by now, with its bytes flushed. Swapping the name afterwards
        // keeps a half-written file from ever standing under the final name.
        dos::replace_file_at(work, "OUT");
        EXPECT_EQ(dos::io_result(), 0);
        EXPECT_EQ(contents("OUT"), write ? "line\r\n" : "");
        EXPECT_GE(seam::calls_made(), 3) << "the rename, and the folder opened and flushed";
    }
}

// --- erase and rename --------------------------------------------------------

TEST_F(DosFiles, RenameGivesTheFileItsNewNameAndEraseRemovesIt) {
    put("TEMP.NME", "records");
    dos::File file;
    dos::assign(file, "TEMP.NME");
    dos::rename_file(file, "GENERAL2.DTA");
    EXPECT_EQ(dos::io_result(), 0);
    // The variable follows its file, so the open and the erase below work under the new name
    // without another assign.
    EXPECT_EQ(file.name, "GENERAL2.DTA");
    EXPECT_EQ(names_here(), std::set<std::string>{"GENERAL2.DTA"});

    dos::open_file(file, 1);  // the variable now names the new file
    EXPECT_EQ(dos::io_result(), 0);
    dos::close_file(file);

    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(names_here().empty());
    // The name stays assigned after the erase, so a second one looks for the file again and
    // reports 2.
    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 2);
}

// The system's plain rename replaces an existing target without a word, so the refusal has to come
// from this layer. It covers the target's own spelling and a different case of it, and leaves both
// files and the variable's name as they were.
TEST_F(DosFiles, RenameNeverReplacesAnExistingFile) {
    put("TEMP.NME", "new");
    put("general2.dta", "old");
    dos::File file;
    dos::assign(file, "TEMP.NME");
    for (const char* target : {"general2.dta", "GENERAL2.DTA"}) {
        dos::rename_file(file, target);
        EXPECT_EQ(dos::io_result(), 5) << target;
    }
    EXPECT_EQ(file.name, "TEMP.NME");
    EXPECT_EQ(contents("general2.dta"), "old");
    EXPECT_EQ(contents("TEMP.NME"), "new");

    dos::File other;  // a change of case only is the same file
    dos::assign(other, "general2.dta");
    dos::rename_file(other, "GENERAL2.DTA");
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(contents("GENERAL2.DTA"), "old");
}

// Both refusals give 5 and leave the file open and usable, as the close after them shows.
TEST_F(DosFiles, EraseAndRenameRefuseAnOpenFile) {
    dos::File file;
    dos::assign(file, "BUSY.DTA");
    dos::create_file(file, 1);
    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 5);
    dos::rename_file(file, "ELSE.DTA");
    EXPECT_EQ(dos::io_result(), 5);
    dos::close_file(file);
    EXPECT_EQ(names_here(), std::set<std::string>{"BUSY.DTA"});
}

TEST_F(DosFiles, EraseFindsTheFileWithoutRegardToCase) {
    put("dummy.fil", "");
    dos::File file;
    dos::assign(file, "DUMMY.FIL");
    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(names_here().empty());
}

// --- text files ----------------------------------------------------------------

TEST_F(DosFiles, TextLinesEndInCrLfAndReadBack) {
    dos::File out;
    dos::assign(out, "GENERAL2");
    dos::create_text(out);
    dos::write_line(out, "CALL: DL1ABC");
    // write_text adds no line end, so "NA" and "ME" come out as one line.
    dos::write_text(out, "NA");
    dos::write_line(out, "ME");
    // A line whose text is itself a CR becomes CR CR LF on disk. Reading takes off one CR LF, so
    // the CR that belongs to the text survives; stripping all trailing CRs would lose it.
    dos::write_line(out, "\r");
    EXPECT_EQ(contents("GENERAL2"), "CALL: DL1ABC\r\nNAME\r\n\r\r\n");  // already on disk
    dos::close_file(out);
    EXPECT_EQ(dos::io_result(), 0);

    dos::File in;
    dos::assign(in, "general2");
    dos::open_text(in);
    std::vector<std::string> lines;
    std::string line;
    while (!dos::text_at_end(in)) {
        ASSERT_TRUE(dos::read_line(in, line));
        lines.push_back(line);
    }
    // Reading past the last line gives false without a code: the status is still 0 at the end of
    // the test.
    EXPECT_FALSE(dos::read_line(in, line));
    EXPECT_EQ(lines, (std::vector<std::string>{"CALL: DL1ABC", "NAME", "\r"}));
    dos::close_file(in);
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(DosFiles, ReadLineAcceptsBareLfAndALastLineWithoutEnd) {
    // A line this long must come back in one piece, however many reads it takes to fetch it.
    std::string long_line(10000, 'x');
    put("LINES.TXT", "one\ntwo\r\n" + long_line + "\nlast");
    dos::File in;
    dos::assign(in, "LINES.TXT");
    dos::open_text(in);
    std::vector<std::string> lines;
    std::string line;
    while (dos::read_line(in, line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", long_line, "last"}));
    EXPECT_TRUE(dos::text_at_end(in));
    dos::close_file(in);
    EXPECT_EQ(dos::io_result(), 0);
}

// The two refusals have codes of their own: 105 for writing to a file opened for reading, 104 for
// reading one opened for writing. The file stays open in both cases and must still be closed.
TEST_F(DosFiles, TextFileOpenedOneWayRefusesTheOther) {
    put("IN.TXT", "x\r\n");
    dos::File in;
    dos::assign(in, "IN.TXT");
    dos::open_text(in);
    dos::write_line(in, "y");
    EXPECT_EQ(dos::io_result(), 105);
    dos::close_file(in);

    dos::File out;
    dos::assign(out, "OUT.TXT");
    dos::create_text(out);
    std::string line;
    EXPECT_FALSE(dos::read_line(out, line));
    EXPECT_EQ(dos::io_result(), 104);
    dos::close_file(out);
    EXPECT_EQ(contents("IN.TXT"), "x\r\n");
}

TEST_F(DosFiles, EioWhileReadingALineIsAReadFault) {
    put("HELP.TXT", "page\r\n");
    dos::File in;
    dos::assign(in, "HELP.TXT");
    dos::open_text(in);
    // Armed after the open, so it hits the first read of the file's contents.
    seam::fail_call(1, EIO);
    std::string line = "kept";
    EXPECT_FALSE(dos::read_line(in, line));
    // The caller's string is replaced only when a line was read, so a failure cannot pass for an
    // empty line.
    EXPECT_EQ(line, "kept");
    EXPECT_EQ(dos::io_result(), 161);
    ASSERT_EQ(critical_calls.size(), 1u);
    EXPECT_EQ(critical_calls[0].code, 11);
    EXPECT_EQ(critical_calls[0].info & 0x01, 0);  // reading
    dos::close_file(in);
}

// --- free space and the directory search ------------------------------------------

TEST_F(DosFiles, FreeSpaceIsClampedToA32BitSignedNumber) {
    std::int32_t free = dos::free_space();
    EXPECT_GE(free, 0);
    EXPECT_LE(free, INT32_MAX);
    struct statvfs st {};
    ASSERT_EQ(statvfs(".", &st), 0);
    // Widened before multiplying, so that the product cannot overflow where the system's own types
    // are narrower.
    const unsigned long long bytes = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    if (bytes > INT32_MAX)
        EXPECT_EQ(free, INT32_MAX) << "a large disk shows the largest figure, never a negative one";
    else
        EXPECT_NEAR(static_cast<double>(free), static_cast<double>(bytes), 1 << 20);
    // A disk that cannot be asked shows as having no room, and the I/O status stays clean, so the
    // caller sees nothing but the 0.
    seam::fail_call(1, EIO);
    EXPECT_EQ(dos::free_space(), 0);
    EXPECT_EQ(dos::io_result(), 0);  // reported outside the I/O status
}

TEST_F(DosFiles, DirectorySearchFollowsDosRules) {
    put("general2.dta", "12345");
    put("OTHER.Dta", "");
    fs::create_directory("ARCHIVE.DTA");
    // Each name fails the search for a reason of its own: a leading dot, more than 8 characters,
    // two dots, another extension, a four-letter extension, a blank, a plus sign, a letter outside
    // ASCII, or no extension. The FIFO below has a fitting name but is neither a file nor a
    // directory.
    const char* skipped[] = {".hidden.dta",    "toolongname.dta", "two.dots.dta",    "a.idx", "x.dtax",
                             "with space.dta", "plus+.dta",       "caf\xc3\xa9.dta", "nodot"};
    for (const char* name : skipped) put(name, "");
    mkfifo("PIPE.DTA", 0600);

    std::vector<dos::DirEntry> found = dos::search_directory(".DTA");
    std::vector<std::string> names;
    for (const auto& entry : found) names.push_back(entry.name);

    // In the order the directory gives them.
    std::vector<std::string> expected;
    // Directory order is not fixed, so the expected list comes from walking the same folder again.
    // The names are given in capitals, as the search must report them whatever their case on disk.
    for (const auto& entry : fs::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (name == "general2.dta") expected.push_back("GENERAL2.DTA");
        if (name == "OTHER.Dta") expected.push_back("OTHER.DTA");
        if (name == "ARCHIVE.DTA") expected.push_back("ARCHIVE.DTA");
    }
    EXPECT_EQ(names, expected);
    for (const auto& entry : found) {
        if (entry.name == "ARCHIVE.DTA") {
            EXPECT_EQ(entry.attributes & 0x10, 0x10);
        }
        if (entry.name == "GENERAL2.DTA") {
            EXPECT_EQ(entry.attributes & 0x10, 0);
            EXPECT_EQ(entry.size, 5u);
            // In a packed DOS time the top seven bits hold the years since 1980, so shifting by 25
            // leaves the year; 2020 is 40.
            EXPECT_GE(entry.time >> 25, 2020u - 1980u);  // a date of these years
        }
    }
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(DosFiles, FailingDirectorySearchKeepsWhatItCollected) {
    for (const char* name : {"ONE.DTA", "TWO.DTA", "THREE.DTA", "NOTE.TXT"}) put(name, "");
    seam::reset();
    const std::vector<dos::DirEntry> whole = dos::search_directory(".DTA");
    ASSERT_EQ(whole.size(), 3u);
    // The length of a search without errors, which gives the loop below its range: it fails every
    // one of these calls in turn.
    const int calls = seam::calls_made();

    // Whichever call fails, the list ends there: a start of the whole list.
    for (int k = 1; k <= calls; ++k) {
        // Disarms the failure of the round before and starts the numbering again, so that k means
        // the same call in each round.
        seam::reset();
        critical_calls.clear();
        seam::fail_call(k, EIO);
        const std::vector<dos::DirEntry> part = dos::search_directory(".DTA");
        // Fatal, because the loop after it indexes the whole list by the length of the partial
        // one.
        ASSERT_LE(part.size(), whole.size()) << "call " << k;
        for (std::size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i].name, whole[i].name);
        ASSERT_EQ(critical_calls.size(), 1u);
        EXPECT_EQ(critical_calls[0].code, 12);
        EXPECT_EQ(dos::io_result(), 0);  // reported outside the I/O status
    }
}

TEST_F(DosFiles, CurrentDirectoryEndsInASeparator) {
    EXPECT_EQ(dos::current_directory(), fs::current_path().string() + "/");
}

// --- the seam itself ---------------------------------------------------------------

TEST_F(DosFiles, SeamFailsTheArmedCallsOnly) {
    // Single failures and a lasting one are armed together. Call 2 fails once, everything from 4
    // on fails with ENOSPC, and call 5 has its own error, which wins over the lasting one; call 6
    // is back to ENOSPC.
    seam::fail_call(2, EIO);
    seam::fail_from(4, ENOSPC);
    seam::fail_call(5, EROFS);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) got.push_back(seam::before_call());
    EXPECT_EQ(got, (std::vector<int>{0, EIO, 0, ENOSPC, EROFS, ENOSPC}));
    EXPECT_EQ(seam::calls_made(), 6);
    // A reset clears the count and the armed failures alike; the lasting ENOSPC would otherwise
    // hit the next call.
    seam::reset();
    EXPECT_EQ(seam::calls_made(), 0);
    EXPECT_EQ(seam::before_call(), 0);
}

// An injected error must stand in for the system call, not follow it. Had the erase or the
// emptying create gone through before reporting failure, the file or its "k" would be gone.
TEST_F(DosFiles, SeamRefusedCallIsNotPerformed) {
    dos::File file;
    dos::assign(file, "KEEP.DTA");
    dos::create_file(file, 1);
    dos::write_unit(file, "k");
    dos::close_file(file);
    seam::fail_call(1, EACCES);
    dos::erase_file(file);
    EXPECT_EQ(dos::io_result(), 5);
    EXPECT_TRUE(fs::exists("KEEP.DTA"));
    seam::fail_call(1, EIO);
    dos::create_file(file, 1);
    EXPECT_EQ(dos::io_result(), 162);
    EXPECT_EQ(contents("KEEP.DTA"), "k");
}

// --- reading ahead, whole copies and their replacement ----------------------

TEST_F(DosFiles, ReadingInSequenceKeepsPositionEndAndWritesInPlace) {
    std::string bytes;
    // Unit k is one letter, 'A' + k % 26, followed by seven fixed ones, so its first byte tells
    // which unit was read.
    for (int k = 0; k < 1000; ++k) bytes += std::string(1, static_cast<char>('A' + k % 26)) + "bcdefgh";
    put("SCAN.IDX", bytes + "xy");  // 1000 units of 8 and a remainder
    dos::File file;
    dos::assign(file, "SCAN.IDX");
    dos::open_file(file, 8);
    char unit[8];
    seam::reset();
    int read = 0;
    while (!dos::at_end(file)) {
        dos::read_unit(file, unit);
        ASSERT_EQ(unit[0], static_cast<char>('A' + read % 26)) << "unit " << read;
        ++read;
        if (read == 500) {
            EXPECT_EQ(dos::file_position(file), 500);
        }
    }
    EXPECT_EQ(read, 1000);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_LT(seam::calls_made(), 100) << "a scan reads in blocks, not unit by unit";

    // A write after reads lands at the program's position, not the read-ahead's.
    dos::seek_unit(file, 10);
    dos::read_unit(file, unit);
    dos::read_unit(file, unit);
    // Units 10 and 11 have been read, so this goes to unit 12, at byte 96. The next read must then
    // give unit 13, which starts with 'N'.
    dos::write_unit(file, "12345678");
    dos::read_unit(file, unit);
    EXPECT_EQ(unit[0], static_cast<char>('A' + 13));
    dos::close_file(file);
    EXPECT_EQ(contents("SCAN.IDX").substr(12 * 8, 8), "12345678");
    // Same size as before, the 2 odd bytes included: the write replaced a unit and added nothing
    // at the end.
    EXPECT_EQ(contents("SCAN.IDX").size(), bytes.size() + 2);
}

TEST_F(DosFiles, BlocksAreWrittenWhole) {
    dos::File file;
    dos::assign(file, "COPY.DTA");
    dos::create_file(file, 3);
    // The count is in units, not bytes: 3 units of 3 take the nine characters and move the
    // position to 3.
    dos::write_block(file, "abcdefghi", 3);
    EXPECT_EQ(dos::file_position(file), 3);
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(contents("COPY.DTA"), "abcdefghi");
}

TEST_F(DosFiles, ANewFileIsNeverMadeOverAnExistingOne) {
    put("temp.nme", "card");
    dos::File file;
    dos::assign(file, "TEMP.NME");
    // Where create_file would empty the twin in the other case, this one refuses with 5 and leaves
    // its bytes alone.
    dos::create_new_file(file, 1);
    EXPECT_EQ(dos::io_result(), 5);
    EXPECT_EQ(contents("temp.nme"), "card");
    EXPECT_TRUE(dos::file_exists("TEMP.NME"));
    EXPECT_FALSE(dos::file_exists("TEMP.DTA"));
    dos::assign(file, "TEMP.DTA");
    dos::create_new_file(file, 1);
    dos::write_unit(file, "n");
    dos::close_file(file);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(contents("TEMP.DTA"), "n");
}

TEST_F(DosFiles, ReplacingTakesTheOldNameInOneStepWhateverItsCase) {
    put("general2.dta", "old");
    put("TEMP.NME", "new");
    dos::File file;
    dos::assign(file, "TEMP.NME");
    dos::replace_file(file, "GENERAL2.DTA");
    // The rename changes the folder, not the file, so the folder itself has to be flushed for the
    // new name to outlast a crash.
    dos::sync_directory();
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(names_here(), (std::set<std::string>{"general2.dta"}));
    EXPECT_EQ(contents("general2.dta"), "new");
    // The new file takes over the spelling that was on disk, not the one asked for, and the
    // variable follows it.
    EXPECT_EQ(file.name, "general2.dta");

    // Without an old file it is a rename; a missing source changes nothing.
    dos::replace_file(file, "LOG.DTA");
    EXPECT_EQ(contents("LOG.DTA"), "new");
    dos::assign(file, "NONE.NME");
    dos::replace_file(file, "LOG.DTA");
    // The missing source is reported as 2 and the target keeps its contents, so a failed
    // replacement does not cost the old file.
    EXPECT_EQ(dos::io_result(), 2);
    EXPECT_EQ(contents("LOG.DTA"), "new");
}

TEST_F(DosFiles, AFailingFolderFlushIsReported) {
    seam::fail_call(2, EIO);  // the flush after the open
    dos::sync_directory();
    EXPECT_EQ(dos::io_result(), 162);
    ASSERT_EQ(critical_calls.size(), 1u);
    seam::fail_call(1, EIO);
    // No such file exists, yet the answer is true because the look itself failed. A caller that
    // creates a file when the name is free then holds back and does not write over something it
    // could not see; the status tells the two cases apart.
    EXPECT_TRUE(dos::file_exists("ANY.DTA")) << "a look that fails takes nothing over";
    EXPECT_EQ(dos::io_result(), 162);
}

TEST_F(DosFiles, SeamStopsTheProcessAtTheArmedCall) {
    // The stop kills the whole process, so it runs in a child, which inherits the test's
    // directory. The seam armed there is the child's own copy and leaves the parent's as it was.
    const pid_t child = fork();
    if (child == 0) {
        seam::stop_at(2);
        dos::File file;
        dos::assign(file, "HALF.DTA");
        dos::create_file(file, 1);   // call 1
        dos::write_unit(file, "x");  // call 2: never runs
        // Leaves without running the exit handlers copied from the test program. If the stop did
        // not work, the child ends normally and the check for a signal fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGKILL cannot be caught, so no handler, destructor or buffer flush runs: the file is left
    // as a sudden end between two calls would leave it.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(contents("HALF.DTA"), "");
}

}  // namespace
