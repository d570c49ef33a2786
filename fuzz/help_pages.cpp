// Help page files as the help viewer reads them: each page drawn, and the
// pages walked with the keys the viewer takes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cardbase/help_viewer.h"
#include "common/screen/ink.h"
#include "platform/core/dos_files.h"
#include "platform/core/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The help file goes to a folder of its own; give the corpus folders as
    // absolute paths (scripts/fuzz.sh does).
    char pattern[] = "/tmp/fuzz-help-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(cardbase::f1_help.file, "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    plat::TestSetup setup;
    setup.keys = "PgDn PgDn End PgUp PgUp Home Enter Enter Enter Enter Esc Enter";
    plat::start_for_test({"fuzz", 640, 480}, setup);
    screen::open_graphics();
    try {
        cardbase::HelpPage page{};
        for (std::size_t at = 0; at + page.size() <= size; at += page.size()) {
            std::copy_n(data + at, page.size(), page.begin());
            cardbase::draw_help_page(cardbase::f1_help, page);
        }
        cardbase::view_help_pages(cardbase::f1_help);
    } catch (const plat::ProgramExit&) {
        // The script ran out before the viewer ended.
    }
    plat::stop_for_test();
    dos::io_result();
    return 0;
}
