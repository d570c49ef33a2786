// The printer stream as its readers take it: the printout tool lays it out
// on paper, and the desktop printer device cuts it into pages as it comes.
#include "platform/printout/printer_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/support/printer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const plat::printout::Printout printout = plat::printout::print(std::span(data, size));
        if (printout.page_count > 0 && printout.inked.count(0) != 0)
            (void)tools::printer::page_image(printout, 0);
    } catch (const plat::printout::StreamError&) {
    }

    // In pieces of uneven sizes, taken from the bytes themselves; the pages
    // and the started rest together are the stream.
    plat::printout::PageCutter cutter;
    std::vector<std::vector<std::uint8_t>> pages;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[at] % 64);
        cutter.feed(std::span(data + at, piece), pages);
        at += piece;
    }
    std::vector<std::uint8_t> joined;
    for (const auto& page : pages) {
        if (page.empty()) __builtin_trap();
        joined.insert(joined.end(), page.begin(), page.end());
    }
    joined.insert(joined.end(), cutter.started().begin(), cutter.started().end());
    if (joined != std::vector<std::uint8_t>(data, data + size)) __builtin_trap();
    return 0;
}
