// Two real programs on one card pair, with the moment of the other's write
// forced: one program is held at its nth write lock (before taking it, or
// while holding it) until the test lets it go, and the other writes then.
// Each case ends with the exact cards the pair must hold.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::size_t R = edition2_card, E = edition2_entry;
constexpr auto card = edition2_card_of;

std::string typed_card(const std::string& call, const std::string& name) {
    std::string keys = "\"`" + call + "\" Enter \"`" + name + "\" Enter";
    for (int row = 3; row <= 12; ++row) keys += " Enter";
    return keys;
}

const std::string leave = " wait=100 Esc wait=50 Esc";
const std::string adding = "Right Enter wait=2100 ";
const std::string end_adding = " Ctrl-C \"Q\" Enter" + leave;

// The k-th card holding CALL shown, then deleted.
std::string deleting(int k) {
    std::string keys = "Enter \"`CALL\" Enter wait=50";
    for (int i = 0; i < k; ++i) keys += " Enter wait=50";
    return keys + " Ctrl-Q wait=300 Ctrl-C wait=300";
}
const std::string deleted_then_leave = " \"0\" wait=50 Enter \"`0\" Enter" + leave;
// The card changed under the program: its notice, the search's end, the prompt.
const std::string refused_then_leave = " Enter wait=50 Enter \"`0\" Enter" + leave;

// A program started in the background in the scenario's folder, with its
// own key script, screenshot and output files.
struct Background {
    pid_t pid = -1;
    std::string tag;
};

class TwoWindows : public Scenario {
protected:
    // The programs' folder holds the cards and the logos only: the scripts,
    // screenshots and pause files stay outside, so that every run of a
    // program meets the same folder and makes the same file calls.
    void SetUp() override {
        Scenario::SetUp();
        work_ = dir_ / "work";
        fs::create_directories(work_);
        copy_logos();
    }

    void fixture(int cards) {
        Bytes all, index;
        for (int k = 0; k < cards; ++k) {
            const Bytes c = card("CALL" + std::to_string(k), "Op" + std::to_string(k));
            all.insert(all.end(), c.begin(), c.end());
            index.insert(index.end(), c.begin(), c.begin() + E);
        }
        write("GENERAL2.DTA", all);
        write("GENERAL2.IDX", index);
        // Each case starts without the history of the one before: a history
        // that is there or not changes the calls a deletion makes.
        fs::remove(path("GENERAL2.HIS"));
    }

    // The cards left, as call sign and name, after checking that every
    // entry is its card's.
    std::vector<std::string> calls_left() {
        const Bytes cards = bytes("GENERAL2.DTA"), index = bytes("GENERAL2.IDX");
        EXPECT_EQ(cards.size() % R, 0u);
        EXPECT_EQ(index.size() / E, cards.size() / R) << "the index follows the cards";
        std::vector<std::string> calls;
        for (std::size_t k = 0; k * R < cards.size(); ++k) {
            calls.push_back(field(cards, k * R) + "/" + field(cards, k * R + 36));
            if ((k + 1) * E <= index.size()) {
                EXPECT_EQ(field(index, k * E) + "/" + field(index, k * E + 36), calls.back())
                    << "entry " << k << " is its card's";
            }
        }
        return calls;
    }

    fs::path pause_file(const std::string& tag) const { return dir_ / ("pause-" + tag); }

    // cardbase2 with `keys`, held at its lock `nth` (before taking it, or
    // holding it) while its pause file is there.
    Background start(const std::string& tag, const std::string& keys, int nth = 0, bool held = false,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
        Background b;
        b.tag = tag;
        const std::string out = dir_.string() + "/" + tag;
        {
            std::string script = "Space\n" + keys;
            for (std::size_t at = script.find("shot="); at != std::string::npos;
                 at = script.find("shot=", at + 5))
                script.insert(at + 5, dir_.string() + "/" + tag + "-");
            std::ofstream(out + ".keys") << script;
        }
        fs::remove(pause_file(tag));
        b.pid = fork();
        if (b.pid == 0) {
            const int o = open((out + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(work_.c_str()) != 0) _exit(120);
            if (nth > 0)
                setenv("CARDBASE_LOCK",
                       ((held ? "held:" : "before:") + std::to_string(nth) + ":" + pause_file(tag).string())
                           .c_str(),
                       1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<std::string> args{CARDBASE2_EXE, "--headless", "--keys=" + out + ".keys",
                                          "--screenshot=" + out + ".png", "--clock=2026-12-22T10:00:00"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
        return b;
    }

    // Waits until the program stands at its pause; false when it ended first.
    bool paused(const Background& b) {
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (fs::exists(pause_file(b.tag))) return true;
            int status = 0;
            if (waitpid(b.pid, &status, WNOHANG) == b.pid) {
                ADD_FAILURE() << b.tag << " ended before its pause: " << slurp_err(b);
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << b.tag << " never paused";
        return false;
    }

    void release(const Background& b) { fs::remove(pause_file(b.tag)); }

    int finish(const Background& b) {
        int status = 0;
        for (auto until = std::chrono::steady_clock::now() + 120s;
             std::chrono::steady_clock::now() < until;) {
            if (waitpid(b.pid, &status, WNOHANG) == b.pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(2ms);
        }
        kill(b.pid, SIGKILL);
        waitpid(b.pid, &status, 0);
        ADD_FAILURE() << b.tag << " did not end";
        return -1;
    }

    std::string slurp_err(const Background& b) const {
        std::ifstream in(dir_ / (b.tag + ".err"));
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool no_work_files() const {
        for (const char* name : {"TEMP.NME", "TEMP.DTA", "TEMP.BEG", "TEMP.REN", "TEMP.COR"})
            if (exists(name)) return false;
        return true;
    }
};

using Calls = std::vector<std::string>;

// Window A shows CALL1 and deletes it; B deletes CALL0 in between. A's
// card moved: A changes nothing and says so.
TEST_F(TwoWindows, DeleteDeleteTheMovedCardIsNotDeleted) {
    fixture(3);
    // A's locks: the start's, then the deletion's.
    const Background a = start("a", deleting(1) + " shot=notice.png" + refused_then_leave, 2);
    ASSERT_TRUE(paused(a));
    const Result b = run_keys(2, deleting(0) + deleted_then_leave);
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(calls_left(), (Calls{"CALL1/Op1", "CALL2/Op2"}));
    release(a);
    EXPECT_EQ(finish(a), 0) << slurp_err(a);
    EXPECT_EQ(calls_left(), (Calls{"CALL1/Op1", "CALL2/Op2"})) << "CALL2 is not lost, CALL1 not taken";
    EXPECT_TRUE(no_work_files());
}

// A adds a card, B deletes one, A adds a second: the second goes into the
// files B put in place, after the last card there.
TEST_F(TwoWindows, AddDeleteTheSecondCardGoesIntoTheNewFiles) {
    fixture(3);
    // A's locks: the start's, the opening for adding, the first card, the second.
    const Background a = start(
        "a", adding + typed_card("W2XYZ", "Ann") + " Ctrl-C " + typed_card("DL1ABC", "Anna") + end_adding, 4);
    ASSERT_TRUE(paused(a));
    const Result b = run_keys(2, deleting(0) + deleted_then_leave);
    EXPECT_EQ(b.exit_code, 0) << b.err;
    release(a);
    EXPECT_EQ(finish(a), 0) << slurp_err(a);
    EXPECT_EQ(calls_left(), (Calls{"CALL1/Op1", "CALL2/Op2", "W2XYZ/Ann", "DL1ABC/Anna"}));
}

// A corrects a card while B deletes another first: a card that moved is
// left alone with a notice; one that stayed is corrected in the new files.
TEST_F(TwoWindows, CorrectDeleteOnlyTheCardOnTheScreenIsCorrected) {
    struct Case {
        const char* corrected;
        int b_deletes;
        Calls left;
        bool refused;
    };
    for (const Case& c : {Case{"CALL2", 0, {"CALL1/Op1", "CALL2/Op2"}, true},
                          Case{"CALL0", 2, {"CALL0/Bob", "CALL1/Op1"}, false}}) {
        SCOPED_TRACE(c.corrected);
        fixture(3);
        std::string keys =
            "Enter \"`" + std::string(c.corrected) + "\" Enter wait=50 \"1\" Enter Space \"`Bob\" Enter";
        for (int i = 0; i < 10; ++i) keys += " Enter";
        keys += " wait=50 shot=after.png";
        keys += c.refused ? refused_then_leave : " Ctrl-C wait=300" + deleted_then_leave;
        const Background a = start("a", keys, 2);
        ASSERT_TRUE(paused(a));
        const Result b = run_keys(2, deleting(c.b_deletes) + deleted_then_leave);
        EXPECT_EQ(b.exit_code, 0) << b.err;
        release(a);
        EXPECT_EQ(finish(a), 0) << slurp_err(a);
        EXPECT_EQ(calls_left(), c.left);
        EXPECT_TRUE(no_work_files());
    }
}

// Two adds at once: the one that comes second waits for the first one's
// write, then stores its card after it; held past the wait, it says the
// card file is busy and stores nothing.
TEST_F(TwoWindows, AddAddBothCardsAreStoredOrTheSecondIsToldBusy) {
    for (const bool past_the_wait : {false, true}) {
        SCOPED_TRACE(past_the_wait ? "held past the wait" : "held a moment");
        fixture(2);
        // Each one's locks: the start's, the opening for adding, the card.
        // B comes to its card first and waits there; then A takes the lock
        // of its card and keeps it; then B goes on to its lock.
        const std::string b_keys = adding + typed_card("DL1ABC", "Anna") +
                                   (past_the_wait ? " wait=50 shot=busy.png Enter" + leave : end_adding);
        const Background b = start("b", b_keys, 3);
        ASSERT_TRUE(paused(b));
        const Background a = start("a", adding + typed_card("W2XYZ", "Ann") + end_adding, 3, true);
        ASSERT_TRUE(paused(a));
        release(b);
        std::this_thread::sleep_for(past_the_wait ? 4000ms : 300ms);
        release(a);
        EXPECT_EQ(finish(a), 0) << slurp_err(a);
        EXPECT_EQ(finish(b), 0) << slurp_err(b);
        if (past_the_wait) {
            EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL1/Op1", "W2XYZ/Ann"}));
        } else {
            EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL1/Op1", "W2XYZ/Ann", "DL1ABC/Anna"}));
        }
    }
}

// A deletion stopped after its "renames due" marker, while B runs: B
// finishes it before its own write, because its maker is gone; while the
// maker runs, B leaves it alone and writes nothing.
TEST_F(TwoWindows, AStoppedDeletionIsFinishedOnlyWhenItsMakerIsGone) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    const std::string a_keys = deleting(1) + deleted_then_leave;
    // The call at which a stop leaves the renames due: found by stopping
    // the deletion at calls further and further on.
    int stop = 0;
    for (int n = 20; n < 600 && stop == 0; n += 4) {
        fixture(3);
        env_ = {{"CARDBASE_FAULT", "stop:" + std::to_string(n)}};
        run_keys(2, a_keys);
        // Due only once the marker is whole: a stop between its making and
        // its last line leaves a marker that undoes the deletion.
        if (exists("TEMP.REN") && text("TEMP.REN").find("\r\nEND\r\n") != std::string::npos) stop = n;
        env_.clear();
        for (const char* name : {"TEMP.NME", "TEMP.DTA", "TEMP.BEG", "TEMP.REN"}) fs::remove(path(name));
    }
    ASSERT_NE(stop, 0) << "no stop left the renames due";

    for (const bool maker_alive : {true, false}) {
        SCOPED_TRACE(maker_alive ? "its maker runs" : "its maker is gone");
        fixture(3);
        // B types a card and waits before the lock of its append.
        const std::string b_keys = adding + typed_card("W2XYZ", "Ann") +
                                   (maker_alive ? " wait=50 shot=busy.png Enter" + leave : end_adding);
        const Background b = start("b", b_keys, 3);
        ASSERT_TRUE(paused(b));
        env_ = {{"CARDBASE_FAULT", "stop:" + std::to_string(stop)}};
        run_keys(2, a_keys);
        env_.clear();
        ASSERT_TRUE(exists("TEMP.REN"));
        pid_t maker = -1;
        if (maker_alive) {
            // The markers say a program that runs made them.
            maker = fork();
            if (maker == 0) {
                pause();
                _exit(0);
            }
            for (const char* name : {"TEMP.REN", "TEMP.BEG"}) {
                std::string text = this->text(name);
                const std::size_t at = text.find("PID ");
                if (at == std::string::npos) continue;
                text.replace(at + 4, text.find('\r', at) - at - 4, std::to_string(maker));
                write(name, Bytes(text.begin(), text.end()));
            }
        }
        const Bytes before_cards = bytes("GENERAL2.DTA");
        release(b);
        EXPECT_EQ(finish(b), 0) << slurp_err(b);
        if (maker_alive) {
            // B's card is refused while the maker runs; the pair and the
            // markers stay as they were. Once the maker is gone, the next
            // start finishes its deletion.
            EXPECT_EQ(bytes("GENERAL2.DTA"), before_cards);
            EXPECT_TRUE(exists("TEMP.REN")) << "a live program's deletion is not touched";
            kill(maker, SIGKILL);
            waitpid(maker, nullptr, 0);
            const Result next = run_keys(2, adding + typed_card("W2XYZ", "Ann") + end_adding);
            EXPECT_EQ(next.exit_code, 0) << next.err;
        }
        EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2", "W2XYZ/Ann"}));
        EXPECT_TRUE(no_work_files());
    }
}

// A folder whose file system gives no locks: the programs work as they did,
// and say so once on standard error.
TEST_F(TwoWindows, WithoutLocksTheProgramsWorkAndSaySoOnce) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    fixture(3);
    env_ = {{"CARDBASE_LOCK", "fail:" + std::to_string(ENOLCK)}};
    const Result r = run_keys(
        2, adding + typed_card("W2XYZ", "Ann") + " Ctrl-C " + typed_card("DL1ABC", "Anna") + end_adding);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL1/Op1", "CALL2/Op2", "W2XYZ/Ann", "DL1ABC/Anna"}));
    EXPECT_EQ(r.err,
              "cardbase2: the card folder cannot be locked (No locks available): two windows on one folder "
              "are not safe here\n");
    const Result check = run_checker({"--repair", "GENERAL2"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_NE(check.err.find("cardcheck: the card folder cannot be locked"), std::string::npos) << check.err;
}

// Three programs that start adding at once each make and remove the write
// probe's DUMMY.FIL: outside the lock one removed another's, which then
// asked Retry or Abort over the keys typed for its first card. The probe
// now writes only under the folder's lock, and every key of the card lands.
TEST_F(TwoWindows, TheWriteProbeWaitsForAnotherProgramsWriteAndNoKeyIsLost) {
    fixture(0);
    const int other = open(work_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const Background b = start("b", "Right Enter wait=2100 " + typed_card("W2XYZ", "Ann") + end_adding);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(exists("DUMMY.FIL")) << "no probe while another program writes";
    close(other);
    EXPECT_EQ(finish(b), 0) << slurp_err(b);
    EXPECT_EQ(calls_left(), (Calls{"W2XYZ/Ann"}));
}

// On a network share the folder itself cannot be locked (the share answers
// a lock on a folder open for reading with EBADF): the write is locked on
// the folder's lock file instead, made with the card file's mode and
// locked on a descriptor open for reading and writing, as strace shows.
TEST_F(TwoWindows, WhereTheFolderCannotBeLockedTheLockFileIsLocked) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is needed to see the lock's calls";
    fixture(3);
    ASSERT_EQ(run_keys(2, deleting(1) + deleted_then_leave).exit_code, 0);
    EXPECT_FALSE(exists("CARDBASE.LCK")) << "a folder that locks gets no lock file";
    fs::permissions(path("GENERAL2.DTA"), fs::perms(0640));
    env_ = {{"CARDBASE_LOCK", "folder:" + std::to_string(EBADF)}};
    const std::string trace = (dir_ / "calls.txt").string();
    const Result r =
        run_command({"/usr/bin/strace", "-f", "-o", trace, "-e", "trace=openat,fcntl,flock", "-E",
                     "ASAN_OPTIONS=detect_leaks=0", CARDCHECK_EXE, "--restore=1", "GENERAL2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "locked, so no word of a folder that cannot be";
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2", "CALL1/Op1"}));
    EXPECT_EQ(text("CARDBASE.LCK"),
              "CARDBASE LOCK FILE: the card programs take their write lock here; keep it\r\n");
    EXPECT_EQ(fs::status(path("CARDBASE.LCK")).permissions() & fs::perms::all, fs::perms(0640));
    std::ifstream in(trace);
    std::string line, lock_fd;
    bool locked = false;
    while (std::getline(in, line)) {
        if (line.find("\"CARDBASE.LCK\", O_RDWR") != std::string::npos &&
            line.find(" = ") != std::string::npos && line.find(" = -1") == std::string::npos)
            lock_fd = line.substr(line.rfind(" = ") + 3);
        if (!lock_fd.empty() &&
            line.find("fcntl(" + lock_fd + ", F_OFD_SETLK, {l_type=F_WRLCK") != std::string::npos &&
            line.find(" = 0") != std::string::npos)
            locked = true;
    }
    EXPECT_TRUE(locked) << "the write lock on the lock file, open for reading and writing";
}

// Two programs exclude each other through the lock file alone: while
// another holds its lock (and not the folder's), a write waits its short
// while and is told busy, whether or not this one can lock the folder too.
TEST_F(TwoWindows, ALockOnTheLockFileAloneKeepsOtherWritesOut) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    fixture(3);
    ASSERT_EQ(run_keys(2, deleting(1) + deleted_then_leave).exit_code, 0);
    env_ = {{"CARDBASE_LOCK", "folder:" + std::to_string(EBADF)}};
    ASSERT_EQ(run_checker({"GENERAL2"}).exit_code, 0);
    ASSERT_EQ(run_checker({"--repair", "GENERAL2"}).exit_code, 0);
    ASSERT_TRUE(exists("CARDBASE.LCK")) << "made by the first write that could not lock the folder";
    {
        const int other = open(path("CARDBASE.LCK").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(other, F_OFD_SETLK, &whole), 0);
        for (const bool share : {true, false}) {
            SCOPED_TRACE(share ? "on a share" : "on a folder that locks");
            if (!share) env_.clear();
            const Result busy = run_checker({"--restore=1", "GENERAL2"});
            EXPECT_EQ(busy.exit_code, 2) << busy.out;
            EXPECT_EQ(busy.err, "cardcheck: GENERAL2: another program has been writing in " +
                                    fs::canonical(work_).string() + " for 3 seconds; nothing written\n");
        }
        close(other);
    }
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2"}));
    const Result restored = run_checker({"--restore=1", "GENERAL2"});
    EXPECT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2", "CALL1/Op1"}));
}

// A checker or a search that meets another program's deletion between its
// two renames (held there) never reports or shows what mixes the two pairs:
// the checker reads again a little later, the search ends its scan.
TEST_F(TwoWindows, ACheckDuringADeletionsRenamesReadsAgainAndFindsThePairSound) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    fixture(3);
    const Background a = start("a", deleting(0) + deleted_then_leave, 0, false,
                               {{"CARDBASE_REPLACE", "pause:2:" + pause_file("a").string()}});
    ASSERT_TRUE(paused(a));
    ASSERT_TRUE(exists("TEMP.REN")) << "the new card file is in place, the old index still there";
    std::thread later([&] {
        std::this_thread::sleep_for(150ms);
        release(a);
    });
    const Result checked = run_checker({"GENERAL2"});
    later.join();
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    EXPECT_NE(checked.out.find("GENERAL2: the pair is sound"), std::string::npos) << checked.out;
    EXPECT_EQ(finish(a), 0) << slurp_err(a);
    EXPECT_EQ(calls_left(), (Calls{"CALL1/Op1", "CALL2/Op2"}));
}

TEST_F(TwoWindows, ASearchDuringADeletionsRenamesShowsNoCardOfTheOtherPair) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    fixture(3);
    // CALL1 is entry 1 of the old index and card 0 of the new card file.
    const std::string search =
        "Enter \"`CALL1\" Enter wait=50 shot=found.png Enter wait=50 Enter \"`0\" Enter" + leave;
    ASSERT_EQ(run_keys(2, search).exit_code, 0);
    const auto browse_line = area(screenshot("found.png"), 8, 452, 631, 470);
    const Background a = start("a", deleting(0) + deleted_then_leave, 0, false,
                               {{"CARDBASE_REPLACE", "pause:2:" + pause_file("a").string()}});
    ASSERT_TRUE(paused(a));
    const Result b = run_keys(2, search);
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(area(screenshot("found.png"), 8, 452, 631, 470), browse_line)
        << "the scan's end is told instead of a card";
    release(a);
    EXPECT_EQ(finish(a), 0) << slurp_err(a);
    EXPECT_EQ(calls_left(), (Calls{"CALL1/Op1", "CALL2/Op2"}));
}

// A restore while another program writes in the folder: it waits its short
// while, says the folder is busy and writes nothing; once the other is done
// the card goes back.
TEST_F(TwoWindows, ARestoreWhileAnotherProgramWritesIsToldBusy) {
    fixture(3);
    ASSERT_EQ(run_keys(2, deleting(1) + deleted_then_leave).exit_code, 0);
    ASSERT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2"}));
    const Bytes his = bytes("GENERAL2.HIS");
    {
        const int other = open(work_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        const Result busy = run_checker({"--restore=1", "GENERAL2"});
        close(other);
        EXPECT_EQ(busy.exit_code, 2) << busy.out;
        EXPECT_EQ(busy.err, "cardcheck: GENERAL2: another program has been writing in " +
                                fs::canonical(work_).string() + " for 3 seconds; nothing written\n");
        EXPECT_EQ(busy.out, "");
    }
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2"}));
    const Result restored = run_checker({"--restore=1", "GENERAL2"});
    EXPECT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(calls_left(), (Calls{"CALL0/Op0", "CALL2/Op2", "CALL1/Op1"}));
    EXPECT_EQ(bytes("GENERAL2.HIS"), his);
}

}  // namespace
}  // namespace e2e
