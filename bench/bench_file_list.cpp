// The card files of a folder of 10000 other files and 44 card files, as the
// file-name screens list them. Beside it, the bare reading of that folder.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/dos/file_list.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path home = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("cardbase-list-" + std::to_string(getpid()));
    Folder() {
        fs::create_directories(dir);
        for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("NOTE" + std::to_string(i) + ".TXT"));
        for (int i = 0; i < 44; ++i) std::ofstream(dir / ("LOG" + std::to_string(i) + ".DTA"));
        fs::current_path(dir);
    }
    ~Folder() {
        fs::current_path(home);
        fs::remove_all(dir);
    }
};

void ListingAmongTenThousandFiles(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) benchmark::DoNotOptimize(dosui::listed_names(".DTA", false));
}
BENCHMARK(ListingAmongTenThousandFiles)->Unit(benchmark::kMillisecond);

void BaselineReadingTheFolder(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        DIR* d = opendir(".");
        int n = 0;
        while (readdir(d) != nullptr) ++n;
        closedir(d);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BaselineReadingTheFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
