/*
 * Runs a private cupsd as a child process in a temporary folder and turns what it prints into
 * pixels a test can check. The start writes the configuration, then launches the server and polls
 * its socket until it answers. Queues are added by running the CUPS tools against that socket, and
 * the finished PDF is found by polling the output folder and rendered by an external program. The
 * folder and the child's pid are the shared state: a restart reuses the folder, and the destructor
 * ends the child before it deletes the files.
 */
#include "tests/cupsd/cupsd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testcups {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

// A file that cannot be opened reads as an empty string, not as an error. wait_for_pdf counts on
// that: a PDF that vanishes between listing and reading is just not whole yet.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tail(const std::string& text, std::size_t lines) {
    std::size_t at = text.size();
    while (lines-- > 0 && at > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
    }
    return text.substr(at + 1);
}

// Runs a program and waits for it, at most `seconds`; its output goes to `log`.
int run(const std::vector<std::string>& args, const fs::path& log, int seconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> argv;
        // execvp wants writable pointers but does not change the strings; they belong to `args`,
        // which lives on in the child's copy of memory until the exec.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stream buffers
        // inherited from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    if (pid < 0) return -1;
    const auto deadline = steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (steady_clock::now() > deadline) {
            // After the kill a blocking wait is needed to reap the child, or it would stay behind
            // as a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal has no exit code and becomes -1, so a caller comparing with 0 sees a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A successful connect proves that the server is listening, which the mere presence of the socket
// file does not.
bool can_connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string cupsd_program() {
    for (const char* p : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"})
        if (::access(p, X_OK) == 0) return p;
    // With neither path executable the bare name is left to execlp, which searches PATH.
    return "cupsd";
}

constexpr const char* cups_pdf_backend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* cups_pdf_ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

}  // namespace

std::unique_ptr<Cupsd> Cupsd::start(std::string* why_not) {
    static int started = 0;
    // Pid and counter together keep servers apart, within one test program and between programs
    // running at once, as in cbcups-4711-1 and cbcups-4711-2. Leftovers of an earlier process with
    // the same pid are cleared next.
    const fs::path dir =
        fs::temp_directory_path() / ("cbcups-" + std::to_string(getpid()) + "-" + std::to_string(++started));
    fs::remove_all(dir);
    for (const char* sub : {"etc/ppd", "etc/ssl", "spool/tmp", "cache", "state", "log", "out"})
        fs::create_directories(dir / sub);
    const std::string d = dir.string();
    // Each configuration stream is a temporary, so its file is flushed and closed at the end of
    // the statement, before launch() lets cupsd read it.
    std::ofstream(dir / "etc/cups-files.conf") << "ServerRoot " << d << "/etc\n"
                                               << "RequestRoot " << d << "/spool\n"
                                               << "TempDir " << d << "/spool/tmp\n"
                                               << "CacheDir " << d << "/cache\n"
                                               << "StateDir " << d << "/state\n"
                                               << "ErrorLog " << d << "/log/error_log\n"
                                               << "AccessLog " << d << "/log/access_log\n"
                                               << "PageLog " << d << "/log/page_log\n"
                                               << "SystemGroup root\n";
    std::ofstream(dir / "etc/cupsd.conf") << "Listen " << d << "/cups.sock\n"
                                          << "LogLevel debug\n"
                                             "Browsing No\n"
                                             "WebInterface No\n"
                                             "DefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                             "    Allow all\n  </Limit>\n</Policy>\n";
    // The constructor is private, so make_unique cannot be used. If launch() fails, the destructor
    // also clears the folder; the reason has been copied out of the logs by then.
    std::unique_ptr<Cupsd> server(new Cupsd(dir));
    if (!server->launch(why_not)) return nullptr;
    return server;
}

bool Cupsd::launch(std::string* why_not) {
    const std::string d = dir_.string();
    const fs::path log = dir_ / "log/cupsd.out";
    fs::remove(dir_ / "cups.sock");
    const std::string program = cupsd_program();
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // A session of its own keeps a Ctrl-C at the test's terminal from reaching the server;
        // stop() ends it instead.
        setsid();
        const std::string conf = d + "/etc/cupsd.conf", files = d + "/etc/cups-files.conf";
        // -f keeps cupsd in the foreground, so pid_ is the server itself and not a parent that
        // exits at once. stop() and the check below depend on it.
        execlp(program.c_str(), program.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(),
               static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    const auto deadline = steady_clock::now() + std::chrono::seconds(15);
    while (steady_clock::now() < deadline) {
        if (can_connect(socket())) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped here, so its pid must be forgotten: the system may give it
            // to another process, which stop() would then signal.
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (why_not)
        *why_not = "cupsd did not start: " + tail(slurp(log), 3) + tail(slurp(dir_ / "log/error_log"), 3);
    stop();
    return false;
}

Cupsd::~Cupsd() {
    stop();
    // These files lie in /etc/cups, outside dir_, and go even when CARDBASE_E2E_KEEP, set to any
    // value, keeps the folder.
    for (const fs::path& conf : pdf_confs_) fs::remove(conf);
    if (!std::getenv("CARDBASE_E2E_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void Cupsd::stop() {
    // Makes a second call harmless, and keeps kill() from getting -1 or 0, which address whole
    // sets of processes instead of one.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

bool Cupsd::restart(std::string* why_not) {
    stop();
    return launch(why_not);
}

bool Cupsd::add_pdf_queue(const std::string& queue, std::string* why_not) {
    if (::access(cups_pdf_backend, F_OK) != 0 || ::access(cups_pdf_ppd, R_OK) != 0) {
        *why_not = "the cups-pdf backend is not installed (printer-driver-cups-pdf)";
        return false;
    }
    // cups-pdf runs as root only and reads its settings from /etc/cups only:
    // one file for this queue, removed when the server goes.
    const fs::path conf = fs::path("/etc/cups") / ("cups-pdf-" + queue + ".conf");
    {
        std::ofstream out(conf);
        // Both output settings name the same folder, because wait_for_pdf looks nowhere else.
        out << "Out " << out_dir().string() << "\nAnonDirName " << out_dir().string()
            << "\nLabel 0\nLogType 7\nLog " << (dir_ / "log").string() << "\n";
        if (!out) {
            *why_not = "cups-pdf takes its settings from /etc/cups, which cannot be written here (not root?)";
            return false;
        }
    }
    // Noted before lpadmin runs, so the destructor removes the file even if adding the queue
    // fails.
    pdf_confs_.push_back(conf);
    if (!command({"lpadmin", "-p", queue, "-E", "-v", "cups-pdf:/" + queue, "-P", cups_pdf_ppd})) {
        *why_not = "lpadmin cannot add the queue " + queue + ": " + tail(slurp(dir_ / "log/commands.log"), 3);
        return false;
    }
    return true;
}

bool Cupsd::command(const std::vector<std::string>& args) const {
    // Puts the server's socket right behind the program name: {"lpadmin", "-p", "q"} runs as
    // lpadmin -h <socket> -p q. `args` must hold at least the program.
    std::vector<std::string> all{args.front(), "-h", socket()};
    all.insert(all.end(), args.begin() + 1, args.end());
    return run(all, dir_ / "log/commands.log", 30) == 0;
}

std::optional<fs::path> Cupsd::wait_for_pdf(const std::string& title, int seconds) const {
    std::string name = title;
    for (char& c : name)
        if (c == ' ') c = '_';
    const auto deadline = steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // cups-pdf makes the file name of the title and now and then adds
        // a few characters of its own behind it.
        for (const auto& entry : fs::directory_iterator(out_dir())) {
            const std::string stem = entry.path().stem().string();
            // The title "My card" accepts My_card.pdf and My_card_2.pdf, but also
            // My_card_back.pdf, so titles used on one server should not begin one another in this
            // way.
            if (entry.path().extension() != ".pdf" || (stem != name && stem.rfind(name + "_", 0) != 0))
                continue;
            // Whole once the trailer is there.
            const std::string text = slurp(entry.path());
            // The size test keeps size() - 16 from wrapping round on a file that has barely been
            // started.
            if (text.size() > 16 && text.find("%%EOF", text.size() - 16) != std::string::npos)
                return entry.path();
        }
        // Checked after the scan, so even 0 seconds gives one look at the folder.
        if (steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

GreyPage pdf_page(const fs::path& pdf, int dpi, std::string* error) {
    const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(dpi));
    const fs::path log = pdf.parent_path() / "pdftoppm.log";
    if (run({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-f", "1", "-l", "1", "-singlefile",
             pdf.string(), prefix.string()},
            log, 60) != 0) {
        *error = "pdftoppm failed: " + slurp(log);
        return {};
    }
    const std::string pgm = slurp(prefix.string() + ".pgm");
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Reading on with >> would
    // swallow pixels whose values happen to be whitespace codes.
    in.get();
    GreyPage page;
    if (magic != "P5" || maxval != 255 || width <= 0 || height <= 0) {
        *error = "pdftoppm wrote no grey picture";
        return page;
    }
    const auto at = static_cast<std::size_t>(in.tellg());
    // A 10 x 4 picture with the header "P5\n10 4\n255\n" has its pixels at byte 12 and needs 52
    // bytes in all.
    if (pgm.size() < at + static_cast<std::size_t>(width) * height) {
        *error = "pdftoppm's picture is cut short";
        return page;
    }
    page.width = width;
    page.height = height;
    page.pixels.assign(
        pgm.begin() + static_cast<std::ptrdiff_t>(at),
        pgm.begin() + static_cast<std::ptrdiff_t>(at) + static_cast<std::ptrdiff_t>(width) * height);
    return page;
}

}  // namespace testcups
