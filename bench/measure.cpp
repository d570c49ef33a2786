// Runs a command N times and prints its median wall time and its largest
// peak memory: `bench_measure N DIR STDIN-FILE -- command args...`.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: bench_measure N DIR STDIN-FILE -- command args...\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    std::vector<double> ms;
    long peak_kb = 0;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(argv[2]) != 0) _exit(120);
            const int in = open(argv[3], O_RDONLY);
            if (in >= 0) dup2(in, 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[5], argv + 5);
            _exit(121);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
        if (!WIFEXITED(status)) {
            std::fprintf(stderr, "the command did not end normally\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.2f %ld\n", ms[ms.size() / 2], peak_kb);
    return 0;
}
