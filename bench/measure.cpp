// Runs a command N times and prints its median wall time and its largest
// peak memory: `bench_measure N DIR STDIN-FILE -- command args...`.
//
// With `--vs FLOOR-DIR -- floor args...` after the command, the command and
// its floor run in turn (A B A B ..., after two pairs not counted), so that
// both see the machine at the same speed; it prints both medians and peaks
// and the median of the pairs' ratios: `ms kb floor-ms floor-kb ratio`.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
    const char* dir = nullptr;
    char** argv = nullptr;  // ends with nullptr
};

struct Figures {
    std::vector<double> ms;
    long peak_kb = 0;
};

// One run: its wall time, its peak memory kept. False when it did not end
// normally.
bool run_once(const Command& command, const char* stdin_file, Figures& figures) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(command.dir) != 0) _exit(120);
        const int in = open(stdin_file, O_RDONLY);
        if (in >= 0) dup2(in, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(command.argv[0], command.argv);
        _exit(121);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = std::chrono::steady_clock::now();
    figures.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    figures.peak_kb = std::max(figures.peak_kb, usage.ru_maxrss);
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "%s did not end normally\n", command.argv[0]);
        return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(
            stderr,
            "usage: bench_measure N DIR STDIN-FILE -- command args... [--vs FLOOR-DIR -- floor args...]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    Command command{argv[2], argv + 5};
    Command floor;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vs") != 0) continue;
        if (i + 3 >= argc || std::strcmp(argv[i + 2], "--") != 0) {
            std::fprintf(stderr, "bench_measure: --vs FLOOR-DIR -- floor args...\n");
            return 2;
        }
        argv[i] = nullptr;  // the command's words end here
        floor = {argv[i + 1], argv + i + 3};
        break;
    }
    const char* stdin_file = argv[3];
    Figures a, b;
    if (floor.argv == nullptr) {
        for (int i = 0; i < n; ++i)
            if (!run_once(command, stdin_file, a)) return 1;
        std::printf("%.2f %ld\n", median(a.ms), a.peak_kb);
        return 0;
    }
    Figures warm;
    for (int i = 0; i < 2; ++i)
        if (!run_once(command, stdin_file, warm) || !run_once(floor, stdin_file, warm)) return 1;
    std::vector<double> ratios;
    for (int i = 0; i < n; ++i) {
        if (!run_once(command, stdin_file, a) || !run_once(floor, stdin_file, b)) return 1;
        ratios.push_back(a.ms.back() / b.ms.back());
    }
    std::printf("%.2f %ld %.2f %ld %.2f\n", median(a.ms), a.peak_kb, median(b.ms), b.peak_kb, median(ratios));
    return 0;
}
