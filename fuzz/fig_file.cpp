// Screen-image files as both readers take them: the record manager draws one
// on its screen, the tools decode one into a picture.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "cardbase/logo.h"
#include "common/screen/ink.h"
#include "platform/core/dos_files.h"
#include "platform/core/runtime.h"
#include "tools/support/fig_format.h"
#include "tools/support/tool_error.h"

namespace {

// A folder of our own for the file the program opens.
void enter_scratch_folder() {
    static bool done = false;
    if (done) return;
    char pattern[] = "/tmp/fuzz-fig-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    done = true;
}

// A guarded read that fails ends the program, which the test runtime turns
// into an exception: the reader's file is still open then.
void close_left_open(const char* name) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return;
    const std::string suffix = std::string("/") + name;
    while (dirent* e = readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<std::size_t>(n));
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            close(std::atoi(e->d_name));
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tools::fig::Picture picture = tools::fig::decode(std::span(data, size));
        (void)tools::fig::encode(picture, tools::fig::max_strip_size);
    } catch (const tools::ToolError&) {
    }

    enter_scratch_folder();
    FILE* f = std::fopen("IMAGE.FIG", "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    plat::start_for_test({"fuzz", 640, 480}, {});
    screen::open_graphics();
    try {
        // Where the logo goes, and where a strip runs off the screen.
        cardbase::draw_fig_file(212, 186, "IMAGE.FIG");
        cardbase::draw_fig_file(600, 470, "IMAGE.FIG");
    } catch (const plat::ProgramExit&) {
        // A short file ends the program through its guarded read.
        close_left_open("IMAGE.FIG");
    }
    dos::io_result();
    plat::stop_for_test();
    return 0;
}
