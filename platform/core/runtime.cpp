// The one runtime of a process: options, backend, keyboard buffer and key
// script, clock, speaker trace and printer device, and every wait.
#include "platform/core/runtime.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "platform/core/key_script.h"
#include "platform/core/keyboard.h"
#include "platform/core/options.h"
#include "platform/core/printer_device.h"
#include "platform/core/screenshot.h"

namespace plat {
namespace {

constexpr std::uint8_t status_ready = 0x90;
constexpr std::uint8_t status_offline = 0x08;
constexpr std::uint8_t status_time_out = 0x01;
constexpr std::size_t printer_block = 4096;
// A printer file takes a page in one write; a program that prints more than
// this without waiting has it written in parts.
constexpr std::size_t printer_file_block = 16u << 20;
// Room for a page of the screen copy, with some to spare.
constexpr unsigned long long printer_file_room = 256u << 10;
constexpr std::int64_t us_per_ms = 1000;
constexpr std::int64_t us_per_s = 1000000;
// A headless run whose script is used up and that only polls ends after this.
constexpr std::int64_t idle_polling_limit_us = 60 * us_per_s;
// A window's empty poll rests this long while the program has polled for
// less than a second.
constexpr std::int64_t quick_poll_us = 50;
// The longest a window waits for its events in one go: a signal does not
// wake the wait, so it is seen within this.
constexpr std::int64_t window_wait_us = 250 * us_per_ms;
// A window pause that begins less than this after the last one was due to
// end continues its schedule.
constexpr std::int64_t pause_chain_us = 10 * us_per_ms;

volatile std::sig_atomic_t signalled = 0;
// Waits and polls of the process, over every runtime a test starts.
std::uint64_t waits_so_far = 0;
extern "C" void on_signal(int) { signalled = 1; }

// Days since 1970-01-01 of a civil date, and back.
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// A mark of the script: a shot or a printer state, due once `keys_before`
// script keys have been read, or, when it is timed, at its own moment after
// group `group` was armed.
struct Mark {
    std::size_t keys_before;
    std::size_t group;
    ScriptItem item;
};

struct Runtime final : EventSink {
    ProgramInfo info{};
    Options options;
    bool test_mode = false;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Framebuffer> fb;

    KeyBuffer buffer;
    std::optional<std::uint8_t> second_half;  // scan code after read_char's 0
    bool break_check = true;
    bool end_asked = false;    // SIGINT or SIGTERM: end without a question
    bool close_asked = false;  // the window's close: the program's question
    CloseQuestion close_question = nullptr;
    bool asking_close = false;
    int close_holds = 0;
    std::string title;
    bool beep_owed = false;  // a key came into the full buffer

    // The script, flattened: its keys, each group's delay and end (a count
    // of keys), and its marks.
    std::vector<KeyEvent> script_keys;
    std::vector<std::int64_t> group_delay_us;
    std::vector<std::size_t> group_end;
    std::vector<Mark> marks;
    std::size_t next_mark = 0;
    std::size_t next_group = 0;
    bool group_armed = true;  // the keys before the next group were all read
    std::int64_t group_due_us = 0;
    std::int64_t group_armed_at_us = 0;  // when the next group's delay began
    std::size_t keys_arrived = 0;
    std::size_t keys_pushed = 0;
    std::size_t keys_read = 0;
    std::int64_t used_up_at_us = -1;

    // Window polling: when the current run of empty polls began, and the
    // time the next poll may return.
    std::int64_t polls_since_us = -1;
    std::int64_t next_poll_us = 0;
    // Window pauses: when the last one was due to end.
    std::int64_t pause_due_us = -1;
    // Headless: the moment before which an empty poll finds the script, the
    // buffer and the marks as the last one left them; -1 when not known.
    std::int64_t quiet_until_us = -1;
    bool events_came = false;  // the backend typed a key or asked to close

    int printer_fd = -1;
    bool printer_is_device = false;
    std::optional<std::uint8_t> printer_override;
    // Bytes on their way to the printer: a page is tens of thousands of
    // bytes, so they go out in blocks, at the latest when the program waits.
    std::string printer_pending;
    bool printer_failed = false;
    bool printer_failure_told = false;
    int printer_open_error = 0;  // why the printer path could not be opened

    // A print server's queue in place of the file or port, and what makes it.
    std::unique_ptr<PrinterDevice> spooler;
    PrinterFactory cups_printer = nullptr;

    std::FILE* trace = nullptr;
    int tone_hz = 0;

    std::int64_t clock_base_us = 0;  // the clock at start, us since 1970 (no zone)

    ~Runtime() override {
        flush_printer();
        if (spooler) spooler->finish();
        if (printer_fd >= 0) ::close(printer_fd);
        if (trace) std::fclose(trace);
    }

    void key_typed(KeyEvent key) override {
        events_came = true;
        if (!buffer.push(key)) beep_owed = true;
    }
    void close_requested() override {
        events_came = true;
        close_asked = true;
    }
    void window_lost() override {
        events_came = true;
        end_asked = true;
    }

    std::int64_t now_us() { return backend->now_us(); }

    void trace_line(const char* what, int value, bool with_value) {
        if (!trace) return;
        long long ms = now_us() / us_per_ms;
        if (with_value)
            std::fprintf(trace, "%lld %s %d\n", ms, what, value);
        else
            std::fprintf(trace, "%lld %s\n", ms, what);
        std::fflush(trace);
    }

    void set_tone(int hz) {
        if (hz == tone_hz) return;
        tone_hz = hz;
        if (hz > 0) {
            backend->tone(hz);
            trace_line("tone", hz, true);
        } else {
            backend->quiet();
            trace_line("quiet", 0, false);
        }
    }

    // The BIOS beeps when a key comes into a full buffer.
    void overflow_beep() {
        int program_tone = tone_hz;
        set_tone(1000);
        backend->idle(40 * us_per_ms);
        set_tone(program_tone > 0 ? program_tone : 0);
    }

    void load_script(const KeyScript& script) {
        for (const ScriptGroup& group : script.groups) {
            group_delay_us.push_back(group.delay_ms * us_per_ms);
            for (const ScriptItem& item : group.items) {
                if (item.kind == ScriptItem::Kind::key)
                    script_keys.push_back(item.key);
                else
                    marks.push_back({script_keys.size(), group_end.size(), item});
            }
            group_end.push_back(script_keys.size());
        }
        group_armed = true;
        group_due_us = group_delay_us.empty() ? 0 : group_delay_us[0];
    }

    bool script_used_up() const {
        return next_group == group_end.size() && keys_read == script_keys.size() && next_mark == marks.size();
    }

    // Lets the groups whose time has come arrive and moves script keys into
    // the buffer as far as it has room.
    void advance_script() {
        while (next_group < group_end.size() && group_armed && now_us() >= group_due_us) {
            keys_arrived = group_end[next_group];
            ++next_group;
            group_armed = false;
            if (keys_read == keys_arrived) arm_next_group();
        }
        while (keys_pushed < keys_arrived && !buffer.full()) buffer.push(script_keys[keys_pushed++], true);
    }

    // The last key of the group before was read (or it had none): the next
    // group is due after its delay.
    void arm_next_group() {
        group_armed = next_group < group_end.size();
        group_armed_at_us = now_us();
        if (group_armed) group_due_us = group_armed_at_us + group_delay_us[next_group];
    }

    // The moment of the next mark when it is timed and its group's delay has
    // begun; nothing otherwise.
    std::optional<std::int64_t> timed_mark_due() const {
        if (next_mark >= marks.size()) return std::nullopt;
        const Mark& mark = marks[next_mark];
        if (!mark.item.timed) return std::nullopt;
        if (mark.group < next_group) return 0;  // its group came already
        if (mark.group == next_group && group_armed)
            return group_armed_at_us + mark.item.delay_ms * us_per_ms;
        return std::nullopt;
    }

    void apply_mark(const ScriptItem& item) {
        if (item.kind == ScriptItem::Kind::shot)
            shot(item.file);
        else
            printer_override = item.status;
    }

    // Timed marks take effect at their moment whenever the program waits.
    void timed_marks() {
        for (auto due = timed_mark_due(); due && *due <= now_us(); due = timed_mark_due())
            apply_mark(marks[next_mark++].item);
    }

    // The next moment a headless wait must stop at: a group or a timed mark.
    std::optional<std::int64_t> next_script_moment() const {
        std::optional<std::int64_t> at = timed_mark_due();
        if (group_armed && next_group < group_end.size() && (!at || group_due_us < *at)) at = group_due_us;
        return at;
    }

    KeyEvent take_key() {
        quiet_until_us = -1;
        bool scripted = false;
        KeyEvent key = buffer.pop(&scripted);
        if (scripted) {
            ++keys_read;
            if (keys_read == keys_arrived) arm_next_group();
        }
        advance_script();
        return key;
    }

    void shot(const std::string& file) {
        if (!fb) {
            std::fprintf(stderr, "%s: no screen yet for the screenshot %s\n", info.name, file.c_str());
            return;
        }
        std::string error;
        if (!write_screenshot(*fb, file, error))
            std::fprintf(stderr, "%s: screenshot %s: %s\n", info.name, file.c_str(), error.c_str());
    }

    // What every wait and poll does first: the window's events and picture,
    // then the script.
    void service() {
        quiet_until_us = -1;
        ++waits_so_far;
        backend->pump_events(*this);
        serve_pumped();
    }

    void serve_pumped() {
        if (beep_owed) {
            beep_owed = false;
            overflow_beep();
        }
        if (signalled) end_asked = true;
        flush_printer();
        if (fb) backend->present(*fb);
        advance_script();
        timed_marks();
    }

    // The program asks for a key: marks whose keys were all read take effect.
    void asks_for_key() {
        service();
        key_marks();
    }

    void key_marks() {
        while (next_mark < marks.size() && !marks[next_mark].item.timed &&
               marks[next_mark].keys_before <= keys_read)
            apply_mark(marks[next_mark++].item);
        if (used_up_at_us < 0 && script_used_up()) used_up_at_us = now_us();
    }

    void script_done() {
        std::fprintf(stderr, "%s: the key script is used up\n", info.name);
        exit_program(254);
    }

    KeyEvent read_key() {
        polls_since_us = -1;
        for (;;) {
            asks_for_key();
            if (end_asked) exit_program(0);
            if (close_asked && answer_close()) continue;
            if (!buffer.empty()) return take_key();
            const std::optional<std::int64_t> next = next_script_moment();
            if (backend->virtual_time()) {
                // Nothing but the script can type: go to its next moment.
                if (!next) script_done();
                backend->idle(std::max<std::int64_t>(*next - now_us(), 0));
            } else {
                // A window wakes for its events; the script's next moment and
                // a signal end the wait too.
                std::int64_t rest = window_wait_us;
                if (next) rest = std::min(rest, std::max<std::int64_t>(*next - now_us(), 0));
                backend->idle(rest);
            }
        }
    }

    bool poll() {
        if (std::optional<bool> quick = quiet_poll()) return *quick;
        return full_poll();
    }

    // Kept out of line, so that the quiet poll stays small where it is used.
    [[gnu::noinline]] bool full_poll() {
        asks_for_key();
        return polled();
    }

    // The rest of the way after the backend had events, as a poll goes on.
    [[gnu::noinline]] bool poll_after_events() {
        quiet_until_us = -1;
        serve_pumped();
        key_marks();
        return polled();
    }

    // The next moment a headless poll can find anything new: a group or a
    // timed mark of the script, or the end of a used-up script's polling.
    std::int64_t next_poll_moment() const {
        std::int64_t at = std::numeric_limits<std::int64_t>::max();
        if (const std::optional<std::int64_t> next = next_script_moment()) at = *next;
        if (used_up_at_us >= 0) at = std::min(at, used_up_at_us + idle_polling_limit_us);
        return at;
    }

    // A headless poll before that moment, with no event, signal or printer
    // bytes in between, ends as the last one did: the wait is counted, the
    // backend pumped and shown the screen, and a millisecond passes, without
    // going through the script again (a closing pause polls 20,000 times).
    // Nothing when the poll must take the whole way.
    bool may_poll_quietly() const {
        return quiet_until_us >= 0 && !signalled && !beep_owed && !close_asked && printer_pending.empty();
    }

    std::optional<bool> quiet_poll() {
        if (!may_poll_quietly() || now_us() >= quiet_until_us) return std::nullopt;
        ++waits_so_far;
        events_came = false;
        backend->pump_events(*this);
        if (events_came) return poll_after_events();
        if (fb) backend->present(*fb);
        backend->idle(us_per_ms);
        return false;
    }

    // `times` polls, up to the first that finds a key; the quiet ones that
    // the backend can pass at once pass in one step.
    bool poll_times(std::int64_t times) {
        while (times > 0) {
            if (may_poll_quietly()) {
                const std::int64_t passed =
                    backend->pass_quiet_polls(fb != nullptr, times, us_per_ms, quiet_until_us);
                waits_so_far += static_cast<std::uint64_t>(passed);
                times -= passed;
                if (times == 0) return false;
            }
            --times;
            if (poll()) return true;
        }
        return false;
    }

    bool polled() {
        if (end_asked) exit_program(0);
        if (close_asked && answer_close()) return poll();
        if (!buffer.empty()) {
            polls_since_us = -1;
            return true;
        }
        if (backend->virtual_time()) {
            if (used_up_at_us >= 0 && now_us() - used_up_at_us >= idle_polling_limit_us) script_done();
            const std::int64_t quiet_until = next_poll_moment();
            backend->idle(us_per_ms);
            quiet_until_us = quiet_until;
            return false;
        }
        // Rest a little, paced against the clock so that a loop of N polls
        // takes about N rests whatever the sleeps overshoot. After a second
        // of nothing but polls, the program waits in a loop for a key or the
        // time of day: each poll waits for the window's next event or the
        // next whole second, whichever comes first.
        std::int64_t now = now_us();
        if (polls_since_us < 0) {
            polls_since_us = now;
            next_poll_us = now;
        }
        if (now - polls_since_us >= us_per_s) {
            const std::int64_t into_second = (clock_base_us + now) % us_per_s;
            std::int64_t rest = std::min(us_per_s - into_second, window_wait_us);
            if (const std::optional<std::int64_t> next = next_script_moment())
                rest = std::min(rest, std::max<std::int64_t>(*next - now, 0));
            backend->idle(rest);
            return false;
        }
        next_poll_us += quick_poll_us;
        if (next_poll_us < now - 20 * us_per_ms) next_poll_us = now;  // do not race to catch up
        if (next_poll_us > now) backend->idle(next_poll_us - now);
        return false;
    }

    // A close request at a key wait: the program's question, which ends the
    // program or comes back for it to go on; without one the program ends.
    // While a question is open or a write holds requests, they wait. True
    // when the question was asked.
    bool answer_close() {
        if (asking_close || close_holds > 0) return false;
        close_asked = false;
        if (close_question == nullptr) exit_program(0);
        asking_close = true;
        polls_since_us = -1;
        // A close pressed again while the question is up is answered by it.
        struct Done {
            Runtime& r;
            ~Done() {
                r.asking_close = false;
                r.close_asked = false;
            }
        } done{*this};
        close_question();
        return true;
    }

    void delay(int ms) {
        polls_since_us = -1;
        const std::int64_t called = now_us();
        service();
        if (ms <= 0) return;
        std::int64_t end = now_us() + ms * us_per_ms;
        if (backend->virtual_time()) {
            // The pause is cut where the script has a moment, so that a timed
            // mark sees the screen as it stands during the pause.
            for (std::int64_t now = now_us(); now < end; now = now_us()) {
                const std::optional<std::int64_t> next = next_script_moment();
                const std::int64_t until = next && *next > now && *next < end ? *next : end;
                backend->idle(until - now);
                service();
            }
            return;
        }
        // A pause runs from its call, the picture shown on the way included.
        // Pauses that follow one another closely, as the notes of a tune do,
        // keep to one schedule: one that begins just after the last was due
        // to end is counted from that moment, so that what each sleep
        // overshoots does not add up over the tune.
        std::int64_t begun = called;
        if (pause_due_us >= 0 && called >= pause_due_us && called - pause_due_us < pause_chain_us)
            begun = pause_due_us;
        end = begun + ms * us_per_ms;
        pause_due_us = end;
        // The window wakes for its events, which are handled at once.
        for (std::int64_t now = now_us(); now < end; now = now_us()) {
            backend->idle(std::min<std::int64_t>(end - now, window_wait_us));
            service();
        }
    }

    std::uint8_t printer_status() {
        if (spooler) {
            const std::uint8_t status = spooler->status();
            return printer_override ? *printer_override : status;
        }
        const bool flushed = flush_printer() || file_printer_recovered();
        if (printer_override) return *printer_override;
        if (printer_fd < 0) {
            tell_printer_not_opened();
            return status_offline;
        }
        if (!flushed) return status_offline | status_time_out;
        if (!printer_is_device) return status_ready;
        int lines = 0;
        if (::ioctl(printer_fd, LPGETSTATUS, &lines) != 0)
            // A device that is no printer port (a terminal, /dev/null) takes
            // bytes as a file does.
            return errno == ENOTTY || errno == EINVAL ? status_ready : status_offline;
        return bios_printer_status(lines);
    }

    std::uint8_t print_byte(std::uint8_t byte) {
        // A printer said to be off line or out of paper takes nothing.
        if (printer_override && (*printer_override & 0x28)) return *printer_override | status_time_out;
        if (spooler) {
            const char c = static_cast<char>(byte);
            spooler->take(std::string_view(&c, 1));
            return printer_override ? *printer_override : status_ready;
        }
        if (printer_fd < 0 || printer_failed) return status_offline | status_time_out;
        printer_pending.push_back(static_cast<char>(byte));
        // A file takes a page whole when the program next waits; a device
        // gets its bytes as they come.
        const std::size_t block = printer_is_device ? printer_block : printer_file_block;
        if (printer_pending.size() >= block && !flush_printer()) return status_offline | status_time_out;
        return printer_override ? *printer_override : status_ready;
    }

    // False when the device refused bytes; what it refused is dropped, as a
    // printer that timed out drops them. A file is cut back to where it was,
    // so it never holds a part of a page.
    bool flush_printer() {
        if (printer_pending.empty() || printer_fd < 0) {
            printer_pending.clear();
            return !printer_failed;
        }
        const off_t before = printer_is_device ? -1 : ::lseek(printer_fd, 0, SEEK_END);
        std::size_t done = 0;
        int error = 0;
        while (done < printer_pending.size()) {
            const ssize_t n =
                ::write(printer_fd, printer_pending.data() + done, printer_pending.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // A device that hangs must not keep Ctrl-C from ending the program.
            if (n < 0 && errno == EINTR && !signalled) continue;
            error = n < 0 ? errno : ENOSPC;
            printer_failed = true;
            break;
        }
        printer_pending.clear();
        if (printer_failed && before >= 0 && ::ftruncate(printer_fd, before) != 0) error = errno;
        if (printer_failed && !printer_failure_told) {
            printer_failure_told = true;
            std::fprintf(stderr, "%s: the printer file %s does not take the page (%s); it reads off line\n",
                         info.name, options.printer_path.c_str(), std::strerror(error));
        }
        return !printer_failed;
    }

    // A printer file that failed reads ready again once its disk has room
    // for a page.
    bool file_printer_recovered() {
        if (!printer_failed || printer_is_device || printer_fd < 0) return false;
        struct statvfs st {};
        if (::fstatvfs(printer_fd, &st) != 0) return false;
        if (static_cast<unsigned long long>(st.f_bavail) * st.f_frsize < printer_file_room) return false;
        printer_failed = false;
        printer_failure_told = false;
        return true;
    }

    // A printer that reads off line only because its path cannot be opened
    // (a read-only folder cannot take LPT1.PRN) is told once, on standard
    // error, with the way out; the screen's notice names no file.
    void tell_printer_not_opened() {
        if (printer_open_error == 0 || options.printer_path.empty()) return;
        const std::string& path = options.printer_path;
        std::string what = "the printer " + path + " cannot be opened";
        if (path.find('/') == std::string::npos) {
            char folder[PATH_MAX];
            what = "the printer file " + path +
                   (::access(path.c_str(), F_OK) == 0 ? " cannot be written" : " cannot be made");
            if (::getcwd(folder, sizeof folder) != nullptr) what += std::string(" in ") + folder;
        }
        std::fprintf(stderr, "%s: %s (%s); it reads off line: --printer=PATH prints elsewhere\n", info.name,
                     what.c_str(), std::strerror(printer_open_error));
        printer_open_error = 0;
    }

    // False, with the reason, only for a print server's queue that does not
    // exist: a path that cannot be opened reads off line.
    bool open_printer(const std::string& path, std::string& error) {
        if (path.empty()) return true;
        std::string queue;
        if (is_cups_printer(path, &queue)) {
            if (!cups_printer) {
                error = "this program cannot print through CUPS";
                return false;
            }
            spooler = cups_printer(queue, info.name ? info.name : "program", &error);
            return spooler != nullptr;
        }
        // Not blocking in open: the lp driver refuses an open while the
        // printer is off line unless asked not to wait.
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            printer_open_error = errno;  // reported as off line, and told once when asked
            return true;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0) printer_is_device = S_ISCHR(st.st_mode);
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        printer_fd = fd;
        return true;
    }

    void set_clock(const std::optional<CivilTime>& clock) {
        if (clock) {
            std::int64_t days = days_from_civil(clock->year, clock->month, clock->day);
            clock_base_us =
                ((days * 24 + clock->hour) * 60 + clock->minute) * 60 * us_per_s + clock->second * us_per_s;
            return;
        }
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        std::tm local{};
        ::localtime_r(&ts.tv_sec, &local);
        std::int64_t days = days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        clock_base_us = ((days * 24 + local.tm_hour) * 60 + local.tm_min) * 60 * us_per_s +
                        local.tm_sec * us_per_s + ts.tv_nsec / 1000;
    }

    void finish(int code) {
        flush_printer();
        if (spooler) spooler->finish();
        if (!options.screenshot_file.empty() && fb) shot(options.screenshot_file);
        set_tone(0);
        trace_line("exit", code, true);
        if (trace) {
            std::fclose(trace);
            trace = nullptr;
        }
        if (printer_fd >= 0) {
            ::close(printer_fd);
            printer_fd = -1;
        }
        std::fflush(stdout);
    }
};

std::unique_ptr<Runtime> rt;
Backends handed;

Runtime& runtime() {
    if (!rt) {
        std::fprintf(stderr, "the platform runtime was used before start\n");
        std::abort();
    }
    return *rt;
}

// The platform cannot start: 253, before anything of the program ran.
[[noreturn]] void refuse_start(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (rt && rt->test_mode) {
        rt.reset();
        throw ProgramExit{253};
    }
    std::exit(253);
}

std::string program_name(const ProgramInfo& info) { return info.name ? info.name : "program"; }

}  // namespace

void use_backends(const Backends& backends) { handed = backends; }

void start(int& argc, char** argv, const ProgramInfo& info) {
    rt = std::make_unique<Runtime>();
    rt->info = info;
    rt->cups_printer = handed.cups_printer;
    std::string name = program_name(info);
    std::string error;
    if (!parse_options(argc, argv, rt->options, error, info.options)) refuse_start(name + ": " + error);
    const Options& options = rt->options;
    if (options.help) {
        std::fputs(options_help(name, info.options).c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    if (options.version) {
        std::fputs(version_line(name).c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }
    KeyScript script;
    if (!options.keys_file.empty()) {
        auto loaded = load_key_script(options.keys_file, error);
        if (!loaded) refuse_start(name + ": " + error);
        script = std::move(*loaded);
    }
    if (!options.trace_file.empty()) {
        rt->trace = std::fopen(options.trace_file.c_str(), "w");
        if (!rt->trace) refuse_start(name + ": the trace file " + options.trace_file + " cannot be written");
    }
    bool without_screen = false;
    for (const ProgramOption& o : info.options)
        if (o.without_screen && program_option(o.name)) without_screen = true;
    if (options.headless || without_screen) {
        if (!handed.headless) refuse_start(name + ": this program cannot run headless");
        rt->backend = handed.headless();
    } else {
        BackendOptions bo;
        bo.scale = options.scale;
        bo.mute = options.mute;
        rt->title = info.window_title != nullptr ? info.window_title : name;
        bo.title = rt->title.c_str();
        bo.program_name = info.name;
        if (info.icons != nullptr) bo.icons = info.icons();
        bo.adapter = options.adapter;
        bo.width = options.adapter == Adapter::hercules ? 720 : info.vga_width;
        bo.height = options.adapter == Adapter::hercules ? 348 : info.vga_height;
        if (!handed.window) error = "this program has no window";
        if (handed.window) rt->backend = handed.window(bo, &error);
        if (!rt->backend)
            refuse_start(name + ": no window can be opened: " + error +
                         "; use --headless to run without one");
    }
    rt->load_script(script);
    rt->set_clock(options.clock);
    if (info.prints && !rt->open_printer(options.printer_path, error)) refuse_start(name + ": " + error);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::optional<std::string> program_option(std::string_view name) {
    for (const auto& [given, value] : runtime().options.program_values)
        if (given == name) return value;
    return std::nullopt;
}

void start_for_test(const ProgramInfo& info, const TestSetup& setup, std::unique_ptr<Backend> backend) {
    rt = std::make_unique<Runtime>();
    rt->info = info;
    rt->test_mode = true;
    rt->options.headless = true;
    rt->options.adapter = setup.adapter;
    rt->options.screenshot_file = setup.screenshot_path;
    rt->options.printer_path = setup.printer_path;
    rt->options.clock = parse_civil_time(setup.clock);
    if (!rt->options.clock) refuse_start("bad test clock: " + setup.clock);
    ScriptError error;
    auto script = parse_key_script(setup.keys, error);
    if (!script)
        refuse_start("key script, line " + std::to_string(error.line) + ": bad token '" +
                     printable_token(error.token) + "': " + error.reason);
    if (!setup.trace_path.empty()) {
        rt->trace = std::fopen(setup.trace_path.c_str(), "w");
        if (!rt->trace) refuse_start("the trace file " + setup.trace_path + " cannot be written");
    }
    rt->backend = std::move(backend);
    rt->cups_printer = handed.cups_printer;
    rt->options.headless = rt->backend->virtual_time();
    rt->load_script(*script);
    rt->set_clock(rt->options.clock);
    std::string printer_error;
    if (!rt->open_printer(setup.printer_path, printer_error)) refuse_start(printer_error);
    signalled = 0;
}

void stop_for_test() { rt.reset(); }

void exit_program(int code) {
    if (!rt) std::exit(code);
    rt->finish(code);
    if (rt->test_mode) throw ProgramExit{code};
    rt->backend.reset();  // closes the window and the sound device
    std::exit(code);
}

const char* program_name() { return rt && rt->info.name ? rt->info.name : "program"; }

void set_close_question(CloseQuestion question) { runtime().close_question = question; }

void hold_close_requests(bool hold) {
    Runtime& r = runtime();
    r.close_holds += hold ? 1 : -1;
    if (r.close_holds < 0) r.close_holds = 0;
}

void set_window_title(std::string_view title) {
    Runtime& r = runtime();
    if (r.title == title) return;
    r.title = std::string(title);
    r.backend->set_title(r.title);
}

const std::string& window_title() { return runtime().title; }

Adapter detect_adapter() { return runtime().options.adapter; }

void enter_graphics(Adapter adapter) {
    Runtime& r = runtime();
    if (adapter == Adapter::hercules)
        r.fb = std::make_unique<Framebuffer>(720, 348, Adapter::hercules);
    else
        r.fb = std::make_unique<Framebuffer>(r.info.vga_width, r.info.vga_height, Adapter::vga);
}

// The last picture stays, so that the screenshot at the end shows it.
void leave_graphics() {}

Framebuffer& screen() {
    Runtime& r = runtime();
    if (!r.fb) enter_graphics(r.options.adapter);
    return *r.fb;
}

bool headless() { return runtime().backend->virtual_time(); }

KeyEvent bios_read_key() { return runtime().read_key(); }

bool bios_key_waiting() { return runtime().poll(); }

bool bios_key_waiting_within(int polls) { return runtime().poll_times(polls); }

std::uint8_t read_char() {
    Runtime& r = runtime();
    if (r.second_half) {
        std::uint8_t scan = *r.second_half;
        r.second_half.reset();
        return scan;
    }
    KeyEvent key = r.read_key();
    if (key.ch == 0) {
        r.second_half = key.scan;
        return 0;
    }
    // With the break check on, Ctrl-C at the console ends the program.
    if (r.break_check && key.ch == 3) exit_program(0);
    return key.ch;
}

bool key_waiting() {
    Runtime& r = runtime();
    if (r.second_half) return true;
    return r.poll();
}

void set_break_check(bool on) { runtime().break_check = on; }

void delay_ms(int ms) { runtime().delay(ms); }

DateTime date_time() {
    Runtime& r = runtime();
    std::int64_t us = r.clock_base_us + r.now_us();
    std::int64_t days = us / (86400 * us_per_s);
    std::int64_t of_day = us % (86400 * us_per_s);
    DateTime t{};
    civil_from_days(days, t.year, t.month, t.day);
    t.weekday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
    t.hour = static_cast<int>(of_day / (3600 * us_per_s));
    t.minute = static_cast<int>(of_day / (60 * us_per_s) % 60);
    t.second = static_cast<int>(of_day / us_per_s % 60);
    t.hundredths = static_cast<int>(of_day / 10000 % 100);
    return t;
}

std::int64_t run_time_ms() { return runtime().now_us() / us_per_ms; }

std::uint64_t wait_count() { return waits_so_far; }

void sound(int hz) { runtime().set_tone(hz > 0 ? hz : 0); }

void nosound() { runtime().set_tone(0); }

std::uint8_t bios_printer_status(int lines) {
    // The error and acknowledge lines are active low on the port.
    return static_cast<std::uint8_t>((lines & 0xFF) ^ 0x48);
}

std::uint8_t printer_service(int function, int port, std::uint8_t byte) {
    Runtime& r = runtime();
    if (port != 0) return status_offline | status_time_out;  // no such port
    switch (function) {
        case 0:
            return r.print_byte(byte);
        case 1:
            if (r.printer_is_device && r.printer_fd >= 0) {
                ::ioctl(r.printer_fd, LPRESET);
                r.printer_failed = false;  // a new try after the printer was put right
            }
            return r.printer_status();
        default:
            return r.printer_status();
    }
}

void printer_print(std::string_view bytes) {
    Runtime& r = runtime();
    if (r.spooler && !(r.printer_override && (*r.printer_override & 0x28))) {
        r.spooler->take(bytes);
        return;
    }
    for (const char c : bytes) r.print_byte(static_cast<std::uint8_t>(c));
}

void write_stdout(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void large_pages(void* block, std::size_t size) {
    constexpr std::uintptr_t huge = 2u << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(huge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace plat
