// A card file and its index from an old disk, as every reader takes them:
// the checker (in memory and from the files), the converter's text layout,
// the record form the listing and the search show a card on, and the
// search's match rule. Built once per edition.
//
// Input: two bytes, little-endian, the length of the card file's part; the
// card file; then the index.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "cardbase/record_form.h"
#include "cardbase/search.h"
#include "cardconv/text_layout.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "platform/core/runtime.h"
#include "tools/cardcheck/cardcheck.h"
#include "tools/cardcheck/pair_check.h"

namespace {

namespace ed = records::edition;

void write_file(const char* name, std::span<const std::uint8_t> bytes) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        std::abort();
}

}  // namespace

// The pair's files go to a folder of its own; give the corpus folders as
// absolute paths (scripts/fuzz.sh does).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz-cards-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    plat::start_for_test({"fuzz", 640, 480}, {});
    screen::open_graphics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::span<const std::uint8_t> cards(data + 2, split);
    const std::span<const std::uint8_t> index(data + 2 + split, size - 2 - split);

    for (const cardcheck::Edition* e : {&cardcheck::edition1, &cardcheck::edition2}) {
        const cardcheck::Findings f = cardcheck::check_pair_bytes(*e, cards, index);
        if (f.lines.size() < 2 || (f.sound() && f.index_needs_writing)) __builtin_trap();
    }

    std::string text;
    for (std::size_t at = 0; at + ed::record_size <= cards.size(); at += ed::record_size) {
        records::DataRecord record;
        std::copy_n(cards.begin() + at, ed::record_size, record.begin());
        text.clear();
        cardconv::append_block(record, text);
        cardbase::show_record(record);
        const std::size_t k = at / ed::record_size;
        if ((k + 1) * ed::entry_size <= index.size()) {
            records::IndexEntry entry;
            std::copy_n(index.begin() + k * ed::entry_size, ed::entry_size, entry.begin());
            (void)cardbase::key_matches(entry, records::field_text(record, ed::fields[0]));
        }
    }

    // The same pair from the files, as the operator's command reads it.
    write_file("CARDS.DTA", cards);
    write_file("CARDS.IDX", index);
    std::ostringstream out, err;
    (void)cardcheck::cardcheck_command({"cardcheck", "CARDS"}, out, err);
    (void)cardcheck::cardcheck_command({"cardcheck", "--edition=" + std::to_string(ed::number), "CARDS"}, out,
                                       err);
    return 0;
}
