#include "platform/core/os_seam.h"

#include <csignal>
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

}  // namespace seam
