#include "platform/core/os_seam.h"

#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace seam {

namespace {

struct Rule {
    int first;    // call number, counted since the last reset
    bool onward;  // every call from `first` on, not just that one
    int error;
};

int calls = 0;
int stop_call = 0;  // 0: none
std::vector<Rule> rules;
int lock_error = 0;
int folder_error = 0;
int locks = 0;
int pause_lock = 0;  // 0: none
bool pause_held = false;
std::string pause_path;
int replaces = 0;
int pause_replace = 0;  // 0: none

// Says it is waiting by making the pause file, then waits until the test
// removes it (a minute at most, so that a test gone wrong never hangs).
void pause_here() {
    if (std::FILE* out = std::fopen(pause_path.c_str(), "w")) std::fclose(out);
    for (int i = 0; i < 60000; ++i) {
        if (std::FILE* in = std::fopen(pause_path.c_str(), "r")) {
            std::fclose(in);
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        } else {
            return;
        }
    }
}

}  // namespace

int before_call() {
    ++calls;
    if (stop_call != 0 && calls == stop_call) std::raise(SIGKILL);
    // A single armed failure inside a fail_from range reports its own errno.
    for (const Rule& rule : rules) {
        if (!rule.onward && rule.first == calls) return rule.error;
    }
    for (const Rule& rule : rules) {
        if (rule.onward && calls >= rule.first) return rule.error;
    }
    return 0;
}

void fail_call(int nth, int error) { rules.push_back({calls + nth, false, error}); }

void fail_from(int nth, int error) { rules.push_back({calls + nth, true, error}); }

void stop_at(int nth) { stop_call = calls + nth; }

void reset() {
    rules.clear();
    stop_call = 0;
    calls = 0;
    lock_error = 0;
    folder_error = 0;
    locks = 0;
    pause_lock = 0;
    replaces = 0;
    pause_replace = 0;
}

void before_replace() {
    ++replaces;
    if (pause_replace == replaces) pause_here();
}

void pause_at_replace(int nth, const char* pause_file) {
    pause_replace = replaces + nth;
    pause_path = pause_file;
}

int before_lock_call() {
    const int error = before_call();
    return error != 0 ? error : lock_error;
}

void lock_begins() {
    ++locks;
    if (pause_lock == locks && !pause_held) pause_here();
}

void lock_held() {
    if (pause_lock == locks && pause_held) pause_here();
}

void fail_locks(int error) { lock_error = error; }

void fail_folder_locks(int error) { folder_error = error; }

int folder_lock_error() { return folder_error; }

void pause_at_lock(int nth, bool held, const char* pause_file) {
    pause_lock = locks + nth;
    pause_held = held;
    pause_path = pause_file;
}

int calls_made() { return calls; }

#ifdef CARDBASE_FAULT_HOOK
// Test builds only: a whole program is told from outside which of its file
// calls to fail or where to stop, so that sweeps can run the real programs
// on real files. CARDBASE_FAULT is "fail:N:ERRNO", "from:N:ERRNO" or
// "stop:N"; CARDBASE_FAULT_COUNT names a file that gets the number of calls
// made when the program ends. CARDBASE_LOCK is "fail:ERRNO" (every lock call
// fails so), "folder:ERRNO" (only the lock on the folder fails so, as on a
// network share), "before:N:FILE" or "held:N:FILE" (the program waits at its nth
// lock, before taking it or holding it, while FILE is there).
// CARDBASE_REPLACE is "pause:N:FILE": the program waits before its nth
// replacing rename while FILE is there.
namespace {

const char* count_file = nullptr;

void write_count() {
    if (std::FILE* out = std::fopen(count_file, "w")) {
        std::fprintf(out, "%d\n", calls);
        std::fclose(out);
    }
}

struct FaultHook {
    FaultHook() {
        if (const char* armed = std::getenv("CARDBASE_FAULT")) {
            int n = 0, error = 0;
            if (std::sscanf(armed, "fail:%d:%d", &n, &error) == 2)
                fail_call(n, error);
            else if (std::sscanf(armed, "from:%d:%d", &n, &error) == 2)
                fail_from(n, error);
            else if (std::sscanf(armed, "stop:%d", &n) == 1)
                stop_at(n);
        }
        if (const char* lock = std::getenv("CARDBASE_LOCK")) {
            int n = 0, error = 0, at = 0;
            if (std::sscanf(lock, "fail:%d", &error) == 1) fail_locks(error);
            if (std::sscanf(lock, "folder:%d", &error) == 1) fail_folder_locks(error);
            if (std::sscanf(lock, "before:%d:%n", &n, &at) == 1 && at > 0) pause_at_lock(n, false, lock + at);
            if (std::sscanf(lock, "held:%d:%n", &n, &at) == 1 && at > 0) pause_at_lock(n, true, lock + at);
        }
        if (const char* replace = std::getenv("CARDBASE_REPLACE")) {
            int n = 0, at = 0;
            if (std::sscanf(replace, "pause:%d:%n", &n, &at) == 1 && at > 0)
                pause_at_replace(n, replace + at);
        }
        count_file = std::getenv("CARDBASE_FAULT_COUNT");
        if (count_file) std::atexit(write_count);
    }
} fault_hook;

}  // namespace
#endif

}  // namespace seam
