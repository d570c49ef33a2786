/*
 * Imports a file of records into a card pair without a screen, and ends the program with an exit
 * code. The file is read whole; each record becomes a card, an index entry and a duplicate key in
 * buffers that stay in step, and what was refused or changed is reported on the way. Only then is
 * the pair looked at: duplicates are dropped and the rest goes to import_cards as one batch. Until
 * that point the pair has not been touched, so an early end leaves it as it was.
 */
#include "cardconv/import_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "cardconv/convert.h"
#include "cardconv/exchange/import_map.h"
#include "cardconv/exchange/mapping.h"
#include "cardconv/exchange/readers.h"
#include "common/pairstore/edition.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/import.h"
#include "common/pairstore/names.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "platform/core/runtime.h"

namespace cardconv {

namespace ed = records::edition;

namespace {

// Larger than any logbook of a station: a file past it is not read.
constexpr std::int64_t largest_file = 512ll * 1024 * 1024;

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str()); }

// Zero takes the plural: "0 cards", "1 card", "2 cards".
std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Counts {
    // `stored` stays 0 unless the import or a dry run succeeds, and `duplicates` stays 0 when the
    // import ends before duplicates are looked for.
    std::int64_t read = 0, stored = 0, duplicates = 0, refused = 0;
};

// Prints the one summary line on standard output, while say uses standard error. The error stream
// is flushed first, so that the summary comes last when both go to the same place. A dry run
// counts in `stored` what would have been stored.
[[noreturn]] void finish(const std::string& file, const std::string& record_name, const Counts& c,
                         bool dry_run, int code) {
    std::fflush(stderr);
    std::string line = file + " into " + record_name + (dry_run ? ", a dry run" : "") + ": records read " +
                       std::to_string(c.read) + (dry_run ? ", cards it would store " : ", cards stored ") +
                       std::to_string(c.stored) + ", duplicates " + std::to_string(c.duplicates) +
                       ", refused " + std::to_string(c.refused) + (dry_run ? "; nothing changed" : "");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    plat::exit_program(code);
}

// The file's bytes, read in one go into a block of their size.
struct FileBytes {
    // Null for an empty file; view() is then empty too.
    std::unique_ptr<char[]> block;
    std::size_t size = 0;
    std::string_view view() const { return {block.get(), size}; }
};

// The bytes of the file to import, or the line and code of why not.
bool read_whole(const std::string& name, FileBytes& bytes, std::string& failure, int& code) {
    dos::File f;
    if (name.find('/') != std::string::npos)
        dos::assign_path(f, name);
    else
        dos::assign(f, name);
    // Clears any earlier I/O status, as the tests below must see only this file's.
    dos::io_result();
    dos::open_file_reading(f, 1);
    const std::int64_t size = f.fd >= 0 ? dos::file_bytes(f) : 0;
    // The limit is 536870912 bytes, shown as 512 MB; a file of exactly that size is still read.
    if (dos::io_status() == 0 && size > largest_file) {
        dos::close_file(f);
        dos::io_result();
        failure = name + ": larger than " + std::to_string(largest_file / (1024 * 1024)) +
                  " MB, no logbook's file; not read";
        code = 1;
        return false;
    }
    // An empty file skips this and still returns true. It is left to the reader to name the
    // problem.
    if (dos::io_status() == 0 && size > 0) {
        // Not filled first, and read straight into: the read fills it or fails,
        // and a failed one is never looked at.
        bytes.size = static_cast<std::size_t>(size);
        bytes.block.reset(new char[bytes.size]);
        plat::large_pages(bytes.block.get(), bytes.size);
        dos::read_block_in_place(f, bytes.block.get(), bytes.size);
    }
    // Closed before the status is looked at, so that no failure leaves the file open.
    if (f.fd >= 0) dos::close_file(f);
    if (dos::io_status() != 0) {
        // The line is fetched first, because io_result takes the status away.
        failure = dos::failure_line();
        code = dos::io_result();
        return false;
    }
    return true;
}

// The names of the fields a card of the edition keeps something of.
std::set<std::string> known_names(const pairstore::Edition& e) {
    // Holds every spelling a CSV heading may have for a field: our own name, the standard one and
    // the international one. It is used to tell the user which columns are ignored.
    std::set<std::string> names;
    for (const exchange::FieldMap& m : exchange::mapping(e)) {
        names.insert(std::string(exchange::app_prefix) + m.app);
        if (m.adif != nullptr) names.insert(m.adif);
        if (m.intl != nullptr) names.insert(m.intl);
    }
    return names;
}

// The keys of the duplicate check in one block of text, found through a
// table of their hashes: no allocation for each key.
class KeySet {
public:
    // The table never grows, so `most` must cover every key to be inserted: with no free slot, the
    // search for a new key would not end. For 100 keys, 100 + 50 + 16 = 166 is rounded up to 256
    // slots. The power of two lets a mask stand in for a division.
    explicit KeySet(std::size_t most) : slots_(std::bit_ceil(most + most / 2 + 16)) {
        // 16 bytes a key is an estimate; longer keys only make the text grow.
        text_.reserve(most * 16);
    }

    // False when the key was there already.
    bool insert(std::string_view key) {
        const std::uint64_t hash = std::hash<std::string_view>{}(key);
        const std::size_t mask = slots_.size() - 1;
        // Starts at the slot the hash points to and steps on until it meets the key or a free
        // slot, going from the last slot back to 0. A free slot proves the key is new, which holds
        // because keys are never removed.
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.at == empty) {
                // Keeps an offset rather than a pointer, since appending to the text may move it.
                slot = {hash, text_.size(), key.size()};
                text_ += key;
                return true;
            }
            // The hashes are compared first because that is cheap; the bytes decide, as different
            // keys can share a hash.
            if (slot.hash == hash && std::string_view(text_).substr(slot.at, slot.size) == key) return false;
        }
    }

private:
    // No offset into the text can reach this value, so it marks a free slot.
    static constexpr std::size_t empty = SIZE_MAX;
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t at = empty, size = 0;
    };
    std::vector<Slot> slots_;
    std::string text_;
};

}  // namespace

// Never returns. The exit code is 0 for success, 253 for a bad --into name, and 1 for an oversized
// file, no usable record, a --strict refusal or a full pair. A busy or write-protected pair gives
// 5, and failed steps pass on their own code where they have one.
void import_without_screen(const ImportChoice& choice) {
    const pairstore::Edition& e = records::own_edition();
    std::string record_name = ed::default_record_file;
    if (choice.into) {
        if (!valid_base_name(*choice.into)) {
            say("--into=" + *choice.into +
                ": not a card file's base name (1 to 8 letters and digits, no path, no extension)");
            std::fflush(stderr);
            plat::exit_program(253);
        }
        record_name = record_name_for(*choice.into);
    }
    // The index name is derived from the same base as the card file, so the two always belong
    // together: CARDS.DTA gives the base CARDS.
    const std::string base = record_name.substr(0, record_name.rfind('.'));
    const std::string index_name = pairstore::index_name_of(base);
    const std::string& file = choice.file;
    Counts counts;

    FileBytes bytes;
    std::string failure;
    int code = 0;
    if (!read_whole(file, bytes, failure, code)) {
        say(file + " was not imported: " + failure + "; " + record_name + " is as it was");
        finish(file, record_name, counts, choice.dry_run, code);
    }
    // Each record as a card, or the reason why it cannot be one, as it is
    // read: the good records' cards one after another.
    std::vector<std::uint8_t> good;
    std::int64_t good_count = 0;
    const auto record_size = static_cast<std::size_t>(e.record_size);
    // Room for a full pair at once: its pages are only taken as they are written.
    good.reserve(static_cast<std::size_t>(pairstore::max_cards + 1) * record_size);
    plat::large_pages(good.data(), good.capacity());
    // Their entries, made with each card too, for the same reason as the keys below.
    const auto entry_size = static_cast<std::size_t>(e.entry_size);
    std::vector<std::uint8_t> good_entries;
    good_entries.reserve(static_cast<std::size_t>(pairstore::max_cards + 1) * entry_size);
    plat::large_pages(good_entries.data(), good_entries.capacity());
    // Counts by field name; the map keeps the names sorted for the report.
    std::map<std::string, std::int64_t> no_place;
    int folded = 0, line_ends = 0;
    exchange::CardOfRecord c;  // its lists are used again from record to record
    // The good cards' duplicate keys, one after another.
    struct Keys {
        // Key k runs from ends[k - 1], or 0 for the first, up to ends[k]. The keys AB, an empty
        // one and CDE give the text ABCDE and the ends 2, 2, 5.
        std::string text;
        std::vector<std::size_t> ends;
    } keys;
    // One scratch string for the keys of the records here and of the pair's cards in `choose`.
    std::string key;
    if (!choice.keep_duplicates) {
        keys.text.reserve(static_cast<std::size_t>(pairstore::max_cards + 1) * 16);
        keys.ends.reserve(static_cast<std::size_t>(pairstore::max_cards + 1));
    }
    // Called once per record while the file is read. A good record adds exactly one card, one
    // entry and, unless duplicates are kept, one key, so number k means the same card in all
    // three. A refused record must add to none of them.
    const exchange::RecordSink each = [&](exchange::Record& r) {
        const auto where = [&] { return file + ": record " + std::to_string(r.number) + ": "; };
        if (!r.problem.empty()) {
            say(where() + "refused: " + r.problem);
            ++counts.refused;
            return;
        }
        // `c` outlives the record, so the findings of the one before are emptied here; otherwise
        // they would be reported and counted again.
        c.refusal.clear();
        c.cut.clear();
        c.no_place.clear();
        c.folded = c.line_ends = 0;
        // An offset, not a pointer: a file with more cards than were reserved for makes the buffer
        // move.
        const std::size_t at = good.size();
        good.resize(at + record_size);
        exchange::card_into(e, r, good.data() + at, c);
        if (!c.refusal.empty()) {
            // Takes the unfinished card back, so that the next one starts at a whole multiple of
            // the record size.
            good.resize(at);
            say(where() + "refused: " + c.refusal);
            ++counts.refused;
            return;
        }
        // Reached only for accepted cards; a refused record reports its refusal and nothing else.
        for (const std::string& cut : c.cut) say(where() + cut);
        for (const std::string& name : c.no_place) ++no_place[name];
        folded += c.folded;
        line_ends += c.line_ends;
        ++good_count;
        const std::size_t entry_at = good_entries.size();
        good_entries.resize(entry_at + entry_size);
        pairstore::entry_of(e, good.data() + at, good_entries.data() + entry_at);
        // The card's key while the card is at hand: read again later from
        // the tens of megabytes of cards, each card costs a trip to memory.
        if (!choice.keep_duplicates) {
            exchange::duplicate_key_into(e, good.data() + at, key);
            keys.text += key;
            keys.ends.push_back(keys.text.size());
        }
    };
    // Everything the sink collects is complete once this returns. `read` itself holds the totals,
    // the file's problem and the CSV columns, but no records.
    const exchange::Read read = exchange::read_any(bytes.view(), &each);
    // Frees the file's block, up to 512 MB, before the work on the pair begins. The cards and keys
    // are copies, so nothing points into it any more.
    bytes = FileBytes();
    counts.read = read.count;
    // Not an end: the records read before the problem are still imported.
    if (!read.problem.empty()) say(file + ": " + read.problem);
    if (read.kind == exchange::FileKind::csv && !read.columns.empty()) {
        const std::set<std::string> known = known_names(e);
        std::string unknown;
        // Headings are the file's own bytes, so they pass through `printable` before they reach
        // the terminal.
        for (const std::string& column : read.columns)
            if (!known.count(column)) unknown += (unknown.empty() ? "" : ", ") + exchange::printable(column);
        if (!unknown.empty()) say(file + ": columns no card keeps: " + unknown);
    }
    if (!no_place.empty()) {
        std::string list;
        for (const auto& [name, n] : no_place)
            list += (list.empty() ? "" : ", ") + name + " " + std::to_string(n);
        say(file + ": fields a card has no place for, not stored: " + list);
    }
    if (folded > 0)
        say(file + ": " + plural(folded, "Latin letter", "Latin letters") + " stored without its diacritic");
    if (line_ends > 0)
        say(file + ": " + plural(line_ends, "line end", "line ends") + " stored as " +
            (line_ends == 1 ? "a blank" : "blanks"));
    // Also covers a file without records and one where every record was refused.
    if (good_count == 0) {
        say(file + ": no record could be read as a card; " + record_name + " is as it was");
        finish(file, record_name, counts, choice.dry_run, 1);
    }
    // Tested after the whole file was read, so the user has seen every refusal, not just the
    // first.
    if (choice.strict && counts.refused > 0) {
        say(file + ": --strict: " + plural(counts.refused, "record was", "records were") +
            " refused; nothing stored");
        finish(file, record_name, counts, choice.dry_run, 1);
    }

    pairstore::Pair pair;
    // Bound before the edition test, because the refusal's wording needs the pair.
    pairstore::bind_pair(pair, e, record_name, index_name);
    if (pairstore::of_other_edition(e, record_name, index_name)) {
        say(pairstore::other_edition_refusal(pair, "cardconv"));
        finish(file, record_name, counts, choice.dry_run, pairstore::other_edition_code);
    }
    // Duplicates: of a card of the pair, or of an earlier record of the file.
    auto choose = [&](const std::uint8_t* entries, std::int32_t n, pairstore::ImportBatch& batch) {
        // `n + good_count` is the most keys that can go in, even if no two are alike. With
        // --keep-duplicates the set is not used and is made as small as it gets.
        KeySet seen(choice.keep_duplicates ? 0 : static_cast<std::size_t>(n + good_count));
        // The pair's keys go in first, so a record that matches a stored card is the one dropped.
        // The keys are made from entries here and from whole cards in the sink; both must give the
        // same key for the same card.
        if (!choice.keep_duplicates)
            for (std::int32_t k = 0; k < n; ++k) {
                exchange::duplicate_key_into(e, entries + static_cast<std::size_t>(k) * e.entry_size, key);
                // An empty key is nothing to compare by. Such cards are neither entered nor looked
                // up, so two of them never count as duplicates.
                if (!key.empty()) seen.insert(key);
            }
        batch.cards.clear();
        batch.count = 0;
        counts.duplicates = 0;
        if (choice.keep_duplicates) {
            batch.cards = std::move(good);
            batch.entries = std::move(good_entries);
            // The batch counts in 32 bits, so a larger count is capped, not wrapped to a negative
            // one.
            batch.count = static_cast<std::int32_t>(std::min<std::int64_t>(good_count, INT32_MAX));
            return;
        }
        // The cards that stay, moved up in place over the duplicates.
        std::size_t kept = 0, k = 0;
        // `at` is where card k stands and `kept` where the next one that stays belongs. With a
        // record size of 100 and card 1 a duplicate, card 2 moves from 200 to 100 and its entry
        // from place 2 to 1. `k` must advance for dropped cards too, as it finds the key and the
        // entry.
        for (std::size_t at = 0; at < good.size(); at += record_size, ++k) {
            const std::uint8_t* card = good.data() + at;
            const std::size_t from = k == 0 ? 0 : keys.ends[k - 1];
            const std::string_view card_key = std::string_view(keys.text).substr(from, keys.ends[k] - from);
            // insert both asks and enters, so of several equal records in the file the first
            // stays.
            if (!card_key.empty() && !seen.insert(card_key)) {
                ++counts.duplicates;
                continue;
            }
            // Until the first duplicate everything is in place already. Afterwards `kept` is at
            // least one whole record behind `at`, so source and target do not overlap.
            if (kept != at) {
                std::copy(card, card + record_size, good.begin() + static_cast<long>(kept));
                std::copy_n(good_entries.begin() + static_cast<long>(k * entry_size), entry_size,
                            good_entries.begin() +
                                static_cast<long>(static_cast<std::size_t>(batch.count) * entry_size));
            }
            kept += record_size;
            // Raised only after the entry was moved, because the old count is that entry's new
            // place.
            ++batch.count;
        }
        // Cuts off what the moves left behind, so the batch holds exactly `count` cards and as
        // many entries.
        good.resize(kept);
        good_entries.resize(static_cast<std::size_t>(batch.count) * entry_size);
        // Gives the buffers away: `good` and `good_entries` must not be used after this.
        batch.cards = std::move(good);
        batch.entries = std::move(good_entries);
    };
    pairstore::ImportOutcome outcome;
    if (choice.dry_run && !dos::file_exists(record_name)) {
        // A pair that is not there yet would be made empty: nothing to compare with.
        dos::io_result();
        pairstore::ImportBatch batch;
        // Null is fine here, since with a count of 0 the loop over the pair's entries does not
        // run. Duplicates within the file are still found.
        choose(nullptr, 0, batch);
        outcome.outcome =
            batch.count > pairstore::max_cards ? pairstore::Imported::full : pairstore::Imported::dry_run;
        outcome.value.chosen = batch.count;
    } else {
        // A dry run skips the preparation and leaves the existing pair to import_cards, which is
        // told that it is one.
        if (!choice.dry_run) {
            const auto start = pairstore::prepare_pair(pair);
            if (start.is(pairstore::Start::refused)) {
                say(start.line);
                finish(file, record_name, counts, false, start.code);
            }
        }
        // `choose` is handed over as a callback: it gets the pair's entries and fills the batch,
        // and its count of duplicates reaches the summary through `counts`.
        outcome = pairstore::import_cards(pair, choose, choice.dry_run);
    }
    const std::string as_was = "; " + record_name + " is as it was";
    // No case needs a break, because finish does not return.
    switch (outcome.outcome) {
        case pairstore::Imported::stored:
            // Set only here and for a dry run, so every other outcome reports 0 stored.
            counts.stored = outcome.value.chosen;
            finish(file, record_name, counts, false, 0);
        case pairstore::Imported::dry_run:
            counts.stored = outcome.value.chosen;
            finish(file, record_name, counts, true, 0);
        case pairstore::Imported::full:
            // If a pair could hold 1000 cards and had 990, the line would say that 10 more fit.
            // The batch is stored whole or not at all.
            say(record_name + " holds " + plural(outcome.value.before, "card", "cards") + ": " +
                std::to_string(pairstore::max_cards - outcome.value.before) + " more fit, the import has " +
                std::to_string(outcome.value.chosen) + "; nothing stored");
            finish(file, record_name, counts, choice.dry_run, 1);
        case pairstore::Imported::busy:
            say(record_name + " is busy in another window; nothing stored");
            finish(file, record_name, counts, choice.dry_run, 5);
        case pairstore::Imported::read_only:
            say(record_name + " may only be looked at (write-protected, or its folder is); nothing stored");
            finish(file, record_name, counts, choice.dry_run, 5);
        case pairstore::Imported::in_the_way:
            say(outcome.line + "; nothing stored");
            finish(file, record_name, counts, choice.dry_run, 5);
        case pairstore::Imported::extra_entries:
            say(index_name + " holds entries without cards (cardcheck --repair mends it); nothing stored");
            finish(file, record_name, counts, choice.dry_run, 5);
        case pairstore::Imported::failed:
            say(file + " was not imported into " + record_name + ": " + outcome.line + as_was);
            // A failure that brings no code of its own gives 5, so that it can never end as 0,
            // which means success.
            finish(file, record_name, counts, choice.dry_run, outcome.code != 0 ? outcome.code : 5);
        case pairstore::Imported::damaged:
            // Leaves out `as_was`, since here the pair is not as it was until it has been cut
            // back.
            say(file + " was not imported into " + record_name + ": " + outcome.line +
                "; the next start of a program cuts the pair back to what it was");
            finish(file, record_name, counts, choice.dry_run, outcome.code != 0 ? outcome.code : 5);
    }
    // Catches an outcome with no case above; it ends as a failure.
    finish(file, record_name, counts, choice.dry_run, 5);
}

}  // namespace cardconv
