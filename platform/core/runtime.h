// The services a DOS program of ours calls: start and end, the BIOS keyboard
// and printer, the DOS console, time of day, the speaker and the screen.
// One runtime per process; programs reach it through these free functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/backend.h"
#include "platform/core/framebuffer.h"
#include "platform/core/options.h"
#include "platform/core/printer_device.h"

namespace plat {

struct ProgramInfo {
    const char* name;  // "cardbase2"
    int vga_width;     // the program's VGA mode
    int vga_height;
    std::span<const ProgramOption> options{};     // the program's own, beside the platform's
    const char* window_title = nullptr;           // until the program sets one; null: the name
    std::vector<IconImage> (*icons)() = nullptr;  // the window's icon at its sizes
    bool prints = true;  // false: no printer device is opened (nor a printer file made)
};

// Where a program's backends come from, handed over by its main before
// start: the headless backend, the window (normally from its module) and the
// printer on a print server's queue (likewise). A factory left out is a run
// of that kind that the program refuses with 253.
struct Backends {
    HeadlessFactory headless = nullptr;
    WindowFactory window = nullptr;
    PrinterFactory cups_printer = nullptr;
};
void use_backends(const Backends& backends);

// Takes the platform options out of argv (argc shrinks), opens the backend,
// the printer device and the trace. A bad option, a bad key script or no
// display ends the process with 253; --help prints the options and ends with 0.
void start(int& argc, char** argv, const ProgramInfo& info);

// The value of one of the program's own options: empty when it was not
// given, "" when it was given without a value.
std::optional<std::string> program_option(std::string_view name);

// For tests: a runtime on the headless backend without a command line.
struct TestSetup {
    std::string keys;          // key script text
    std::string printer_path;  // empty: no printer device (always offline)
    std::string clock = "2026-03-14T09:30:00";
    Adapter adapter = Adapter::vga;
    std::string trace_path;       // empty: no trace
    std::string screenshot_path;  // empty: no screenshot at the end
};
// A bad key script ends it with ProgramExit{253}. Defined beside the
// headless backend, whose library the tests link.
void start_for_test(const ProgramInfo& info, const TestSetup& setup);
// The same on a backend of the test's own (a stand-in for a window).
void start_for_test(const ProgramInfo& info, const TestSetup& setup, std::unique_ptr<Backend> backend);
// Tests end a runtime without leaving the process.
void stop_for_test();

// The name the program was started under ("cardbase2").
const char* program_name();

// The window's close button (or the desktop's close keys) asks the program:
// at its next key wait or poll `question` is called, over the screen as it
// stands. It either ends the program or returns, and the program goes on
// as it was. Without a question a close ends the program at that wait.
// SIGINT and SIGTERM end it there without a question.
using CloseQuestion = void (*)();
void set_close_question(CloseQuestion question);
// While held (calls nest), close requests wait: a write that asks Retry or
// Abort is finished before the program may be left.
void hold_close_requests(bool hold);

// The window's title; the program sets it when its card file changes.
void set_window_title(std::string_view title);
const std::string& window_title();

// Writes the screenshot and the trace's exit line, flushes the printer, ends.
[[noreturn]] void exit_program(int code);
// In tests exit_program throws this instead of ending the process.
struct ProgramExit {
    int code;
};

// Graphics.
Adapter detect_adapter();
// Creates the screen for the mode: the program's VGA mode or Hercules 720x348.
void enter_graphics(Adapter adapter);
void leave_graphics();
Framebuffer& screen();
bool headless();

// BIOS keyboard service.
KeyEvent bios_read_key();  // function 0: waits and removes
bool bios_key_waiting();   // function 1: a poll, consumes nothing
// As that many bios_key_waiting() calls, ending at the first that finds a key.
bool bios_key_waiting_within(int polls);

// DOS console: function keys arrive as 0 and then the scan code.
std::uint8_t read_char();
bool key_waiting();  // a poll, consumes nothing
void set_break_check(bool on);

// Time.
void delay_ms(int ms);
struct DateTime {
    int year, month, day, weekday;  // weekday 0 = Sunday
    int hour, minute, second, hundredths;
};
DateTime date_time();
// Milliseconds since start, as the trace counts them.
std::int64_t run_time_ms();
// How many times the program waited or polled so far:
// while it waits, other programs may change its files.
std::uint64_t wait_count();

// PC speaker.
void sound(int hz);
void nosound();

// BIOS printer service: function 0 prints `byte`, 1 initialises, 2 reads
// the status; returns the status byte. Port 0 is the first parallel port.
std::uint8_t printer_service(int function, int port, std::uint8_t byte);
// The BIOS status byte for the status lines a parallel-port driver reports
// (LPGETSTATUS): its error and acknowledge bits are active low.
std::uint8_t bios_printer_status(int lines);
// Function 0 on the first port for each byte in turn; the statuses are dropped.
void printer_print(std::string_view bytes);

// The text screen, once graphics are left.
void write_stdout(std::string_view text);

// Advice that a block of tens of megabytes (a file read whole, a full pair's
// cards) be taken in large pages: the faults of small ones cost more than
// filling it. The block is the same without it.
void large_pages(void* block, std::size_t size);

}  // namespace plat
