// Screen-image files as both readers take them: the record manager draws one
// on its screen, the tools decode one into a picture.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "cardbase/logo.h"
#include "common/screen/ink.h"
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
    }
    plat::stop_for_test();
    return 0;
}
