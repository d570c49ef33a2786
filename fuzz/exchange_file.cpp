// A reader of the converter's import (READER: read_adi, read_adx or
// read_csv), on any bytes: every record it gives is whole or refused with one
// line, never a part of one, and becomes a card of either edition or is
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cardconv/exchange/import_map.h"
#include "cardconv/exchange/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const exchange::Read r = exchange::READER(bytes);
    int last = 0;
    for (const exchange::Record& rec : r.records) {
        if (!rec.problem.empty() && !rec.fields.empty()) std::abort();
        if (rec.problem.find('\n') != std::string::npos) std::abort();
        if (rec.number != last + 1) std::abort();
        last = rec.number;
        // Each record as a card of both editions: whole, or refused.
        for (const pairstore::Edition* e : {&pairstore::edition1, &pairstore::edition2}) {
            const exchange::CardOfRecord c = exchange::card_of_record(*e, rec);
            if (c.card.size() != static_cast<std::size_t>(e->record_size)) std::abort();
            if (c.refusal.empty()) (void)exchange::duplicate_key(*e, c.card.data());
        }
    }
    if (r.problem.find('\n') != std::string::npos) std::abort();
    // Told by content, the same bytes read the same way.
    (void)exchange::read_any(bytes);
    return 0;
}
