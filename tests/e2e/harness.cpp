/*
 * Runs the programs under test as child processes for googletest scenarios and hands back what
 * they leave behind. SetUp gives the scenario a folder of its own, where the scripts, traces and
 * captured output stay, while work_ is the directory the program runs in: the same folder, or a
 * small tmpfs mounted below it. The run methods build an argument list and pass it to launch,
 * which forks, executes, waits and returns exit code and output. Readers such as text and
 * screenshot then fetch the results. The free functions at the end decode traces and pixels or
 * build binary card and history data.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

void Scenario::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names, which would otherwise turn into nested
    // folders.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("cardbase-e2e-" + std::to_string(getpid()) + "-" + name);
    // A kept folder from an earlier process with the same id could still be here, so the scenario
    // starts from an empty one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    work_ = dir_;
    copy_logos();
    copy_help_files();
}

void Scenario::TearDown() {
    // The unmount has to come before remove_all, which would otherwise meet a live mount point.
    // Whatever was on the small disk is gone after this, even when the scenario folder is kept.
    if (mounted_) {
        fs::current_path("/");
        umount2(work_.c_str(), MNT_DETACH);
        fs::remove(work_);
    }
    // CARDBASE_E2E_KEEP=1 keeps every scenario's folder for a look at its screens.
    if (!HasFailure() && !std::getenv("CARDBASE_E2E_KEEP"))
        fs::remove_all(dir_);
    else
        std::fprintf(stderr, "scenario folder kept: %s\n", dir_.c_str());
}

// Mounting needs the privilege to do so; on failure work_ goes back to the scenario folder and the
// caller gets false. The new disk starts empty: the files SetUp copied stay in dir_, and only the
// logos can be copied again here.
bool Scenario::mount_small(const std::string& size, bool with_logos) {
    work_ = dir_ / "disk";
    fs::create_directories(work_);
    if (mount("tmpfs", work_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        work_ = dir_;
        return false;
    }
    mounted_ = true;
    if (with_logos) copy_logos();
    return true;
}

// MS_REMOUNT changes the flags of the disk already mounted at work_, so its files stay; it needs a
// successful mount_small first.
bool Scenario::remount_read_only() {
    return mount("tmpfs", work_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void Scenario::copy_logos() {
    for (const char* f : {"LOGO1.FIG", "LOGO2.FIG"})
        fs::copy_file(fs::path(CARDBASE_DATA_DIR) / f, work_ / f, fs::copy_options::overwrite_existing);
}

void Scenario::copy_help_files() {
    for (const char* f : {"HELP480.VGA", "ED_HELP.DAT"})
        fs::copy_file(fs::path(CARDBASE_DATA_DIR) / f, work_ / f, fs::copy_options::overwrite_existing);
}

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Result Scenario::run(int edition, const std::string& script, const std::vector<std::string>& extra) {
    return run_keys(edition, slurp(fs::path(E2E_SCRIPT_DIR) / (script + ".keys")), extra);
}

// With tune_key_ set, a Space line goes ahead of the script's own keys.
Result Scenario::run_keys(int edition, const std::string& keys, const std::vector<std::string>& extra) {
    return run_script(edition == 1 ? CARDBASE1_EXE : CARDBASE2_EXE, tune_key_ ? "Space\n" + keys : keys,
                      extra);
}

Result Scenario::run_converter(int edition, const std::string& script,
                               const std::vector<std::string>& extra) {
    return run_converter_keys(edition, slurp(fs::path(E2E_SCRIPT_DIR) / (script + ".keys")), extra);
}

Result Scenario::run_converter_keys(int edition, const std::string& keys,
                                    const std::vector<std::string>& extra) {
    return run_script(edition == 1 ? CARDCONV1_EXE : CARDCONV2_EXE, keys, extra);
}

// Goes straight to launch, so the converter gets only these arguments and none of the headless,
// key or trace options of run_script.
Result Scenario::run_converter_args(int edition, const std::vector<std::string>& args) {
    std::vector<std::string> all{edition == 1 ? CARDCONV1_EXE : CARDCONV2_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return launch(all);
}

Result Scenario::run_checker(const std::vector<std::string>& args) {
    std::vector<std::string> all{CARDCHECK_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return launch(all);
}

Result Scenario::run_script(const std::string& program, const std::string& keys,
                            const std::vector<std::string>& extra) {
    {
        // Screenshots land beside the other results, wherever the program runs.
        std::string script = keys;
        if (work_ != dir_) {
            // Turns "shot=a.png" into "shot=" plus the scenario folder plus "a.png". The search
            // resumes behind the "shot=" just handled, so the same one is not found again.
            for (std::size_t at = script.find("shot="); at != std::string::npos;
                 at = script.find("shot=", at + 5))
                script.insert(at + 5, dir_.string() + "/");
        }
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before the program starts.
        std::ofstream(dir_ / "script.keys") << script;
    }
    const std::string out_dir = dir_.string() + "/";
    std::vector<std::string> args{program,
                                  "--headless",
                                  "--keys=" + out_dir + "script.keys",
                                  "--screenshot=" + out_dir + "shot.png",
                                  "--trace=" + out_dir + "trace.txt",
                                  "--clock=2026-12-22T10:00:00"};
    args.insert(args.end(), extra.begin(), extra.end());
    return launch(args);
}

// Copies the program to a folder that other users can enter and execute from, since the build
// folder may be closed to the uid the child switches to. Later calls reuse the copy, which is
// found by file name alone.
std::string Scenario::reachable(const std::string& program) {
    // One folder per test process, removed when it ends.
    struct Copies {
        fs::path folder = fs::temp_directory_path() / ("cardbase-e2e-programs-" + std::to_string(getpid()));
        ~Copies() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    static Copies copies;
    const fs::path copy = copies.folder / fs::path(program).filename();
    if (!fs::exists(copy)) {
        fs::create_directories(copies.folder);
        fs::permissions(copies.folder, fs::perms(0755));
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms(0755));
    }
    return copy.string();
}

Result Scenario::launch(const std::vector<std::string>& given) {
    const std::string out_dir = dir_.string() + "/";
    std::vector<std::string> args = given;
    // Done before the fork, while the process still has its own rights, and so that the static
    // folder object belongs to the parent.
    if (run_as_uid_ >= 0 && !args.empty()) args[0] = reachable(args[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the uid changes, because the new user may not be allowed to create files
        // in the scenario folder.
        const int out = open((out_dir + "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((out_dir + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(work_.c_str()) != 0) _exit(120);
        for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
        // Groups go first and the uid last: once setuid has given up root, the other two calls
        // would be refused.
        if (run_as_uid_ >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run_as_uid_)) != 0 ||
                                 setuid(static_cast<uid_t>(run_as_uid_)) != 0))
            _exit(122);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips static destructors, so the child does not
        // delete the parent's folder of program copies.
        _exit(121);
    }
    Result r;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child so no zombie remains, and fills status for the exit code
            // below.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Death by a signal is reported the way a shell does it: SIGKILL, 9, gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(dir_ / "stdout.txt");
    r.err = slurp(dir_ / "stderr.txt");
    return r;
}

bool Scenario::exists(const std::string& name) const { return fs::exists(work_ / name); }

std::vector<std::uint8_t> Scenario::bytes(const std::string& name) const {
    const std::string s = slurp(work_ / name);
    return {s.begin(), s.end()};
}

// The working directory wins; the scenario folder is the fallback, so trace.txt can be read by its
// plain name even when the program ran on the small disk.
std::string Scenario::text(const std::string& name) const {
    return fs::exists(work_ / name) ? slurp(work_ / name) : slurp(dir_ / name);
}

void Scenario::write(const std::string& name, const std::vector<std::uint8_t>& data) const {
    std::ofstream out(work_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

tools::RgbImage Scenario::screenshot(const std::string& name) const {
    return tools::read_png((dir_ / name).string());
}

int beeps(const std::string& trace) {
    int n = 0;
    for (std::size_t at = trace.find("tone 440"); at != std::string::npos;
         at = trace.find("tone 440", at + 1))
        ++n;
    return n;
}

// Reads a string stored as a length byte followed by its text. In a 5-byte file, offset 2 with
// length 2 ends exactly at the end and is returned; length 3 would need 6 bytes and gives an empty
// string.
std::string field(const std::vector<std::uint8_t>& file, std::size_t offset) {
    if (offset >= file.size()) return {};
    const std::size_t len = file[offset];
    if (offset + 1 + len > file.size()) return {};
    return std::string(file.begin() + static_cast<long>(offset) + 1,
                       file.begin() + static_cast<long>(offset + 1 + len));
}

// Both corners are included, row by row: (0,0) to (2,1) gives 6 pixels.
std::vector<std::uint32_t> area(const tools::RgbImage& shot, int x1, int y1, int x2, int y2) {
    std::vector<std::uint32_t> out;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) out.push_back(shot.at(x, y));
    return out;
}

// Both strings are stored in the form field reads, at offsets 0 and 36. The caller must keep call
// to 35 bytes, or it runs into the length byte of name.
std::vector<std::uint8_t> edition2_card_of(const std::string& call, const std::string& name) {
    std::vector<std::uint8_t> c(edition2_card, 0);
    c[0] = static_cast<std::uint8_t>(call.size());
    std::memcpy(c.data() + 1, call.data(), call.size());
    c[36] = static_cast<std::uint8_t>(name.size());
    std::memcpy(c.data() + 37, name.data(), name.size());
    return c;
}

std::vector<std::uint8_t> history_head(int edition) {
    // An entry is the card plus 12 bytes ahead of it and a 4-byte checksum behind it. For edition
    // 1 that is 1300, 0x0514, stored low byte first as 0x14, 0x05.
    const std::size_t card = edition == 1 ? 1284 : edition2_card, entry = card + 16;
    std::vector<std::uint8_t> h(32, 0);
    std::memcpy(h.data(), "CARDBASE HISTORY", 16);
    h[16] = 1;
    h[17] = static_cast<std::uint8_t>(edition);
    h[18] = static_cast<std::uint8_t>(card & 0xFF);
    h[19] = static_cast<std::uint8_t>(card >> 8);
    h[20] = static_cast<std::uint8_t>(entry & 0xFF);
    h[21] = static_cast<std::uint8_t>(entry >> 8);
    return h;
}

// 32-bit FNV-1a: xor the byte in, then multiply, with unsigned wraparound as part of the method.
std::uint32_t history_checksum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t s = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) s = (s ^ bytes[i]) * 16777619u;
    return s;
}

std::vector<std::uint8_t> history_of(int edition, const std::vector<std::vector<std::uint8_t>>& cards) {
    std::vector<std::uint8_t> h = history_head(edition);
    const std::size_t entry = (edition == 1 ? 1284 : edition2_card) + 16;
    for (const std::vector<std::uint8_t>& c : cards) {
        std::vector<std::uint8_t> x(entry, 0);
        x[0] = 0xEA, x[1] = 0x07, x[2] = 12, x[3] = 1;
        x[7] = 'D';
        x[8] = static_cast<std::uint8_t>(edition);
        // A card may be at most the edition's card size, or it would reach the checksum bytes; a
        // shorter one leaves zeros behind it.
        std::copy(c.begin(), c.end(), x.begin() + 12);
        // Covers everything but the last 4 bytes, so it must be computed after all other fields
        // are set. For edition 1 it sums bytes 0 to 1295 and lands in 1296 to 1299, low byte
        // first.
        const std::uint32_t s = history_checksum(x.data(), entry - 4);
        for (std::size_t i = 0; i < 4; ++i) x[entry - 4 + i] = static_cast<std::uint8_t>(s >> (8 * i));
        h.insert(h.end(), x.begin(), x.end());
    }
    return h;
}

}  // namespace e2e
