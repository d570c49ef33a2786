// The text pictures the figmaker tool builds screen-image files from.
#include "tools/support/fig_source.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/support/tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tools::fig::Source source =
            tools::fig::parse_source(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)tools::fig::build(source);
    } catch (const tools::ToolError&) {
    }
    return 0;
}
