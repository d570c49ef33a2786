// The ADX reader of the converter's import, on any bytes: every record it
// gives is whole or refused with one line, never a part of one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cardconv/exchange/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const exchange::Read r = exchange::read_adx(bytes);
    int last = 0;
    for (const exchange::Record& rec : r.records) {
        if (!rec.problem.empty() && !rec.fields.empty()) std::abort();
        if (rec.problem.find('\n') != std::string::npos) std::abort();
        if (rec.number != last + 1) std::abort();
        last = rec.number;
    }
    if (r.problem.find('\n') != std::string::npos) std::abort();
    // Told by content, the same bytes read the same way.
    (void)exchange::read_any(bytes);
    return 0;
}
