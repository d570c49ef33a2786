#include "platform/core/os_seam.h"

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
}

int calls_made() { return calls; }

#ifdef CARDBASE_FAULT_HOOK
// Test builds only: a whole program is told from outside which of its file
// calls to fail or where to stop, so that sweeps can run the real programs
// on real files. CARDBASE_FAULT is "fail:N:ERRNO", "from:N:ERRNO" or
// "stop:N"; CARDBASE_FAULT_COUNT names a file that gets the number of calls
// made when the program ends.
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
        count_file = std::getenv("CARDBASE_FAULT_COUNT");
        if (count_file) std::atexit(write_count);
    }
} fault_hook;

}  // namespace
#endif

}  // namespace seam
