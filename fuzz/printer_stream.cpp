// The printout tool reads whatever a program sent to the printer.
#include "tools/support/printer_stream.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tools::printer::Printout printout = tools::printer::print(std::span(data, size));
        if (printout.page_count > 0 && printout.inked.count(0) != 0)
            (void)tools::printer::page_image(printout, 0);
    } catch (const tools::ToolError&) {
    }
    return 0;
}
