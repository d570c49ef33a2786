#include "common/pairstore/import.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/pairstore/answer.h"
#include "common/pairstore/append.h"
#include "common/pairstore/compact.h"
#include "common/pairstore/marker_file.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"
#include "platform/core/runtime.h"

namespace pairstore {

namespace {

constexpr std::string_view signature = "CARDBASE IMPORT\r\n";
constexpr std::int32_t longest_marker = 256;

// True while this program's own import is under way: its marker is not a
// stopped one.
bool importing = false;

struct ImportMarker {
    enum { absent, whole, cut_short, foreign } state = absent;
    std::string record_name, index_name;
    int edition = 0;
    std::int32_t cards = 0, entries = 0, added = 0;
    std::uint64_t sum = 0;
    long pid = 0;
};

// FNV-1a over 8 bytes at a time (a full pair is 27 MB), the last few alone.
std::uint64_t fnv1a(std::uint64_t h, const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        h ^= word;
        h *= 0x100000001B3ull;
    }
    for (; i < n; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}
constexpr std::uint64_t fnv_start = 0xCBF29CE484222325ull;

std::string marker_text(const ImportMarker& m) {
    std::string t(signature);
    t += m.record_name + "\r\n" + m.index_name + "\r\n";
    t += "EDITION " + std::to_string(m.edition) + "\r\n";
    t += "CARDS " + std::to_string(m.cards) + "\r\n";
    t += "ENTRIES " + std::to_string(m.entries) + "\r\n";
    t += "ADDED " + std::to_string(m.added) + "\r\n";
    t += "SUM " + std::to_string(m.sum) + "\r\n";
    t += "PID " + std::to_string(m.pid) + "\r\n";
    t += "END\r\n";
    return t;
}

bool number_line(std::string_view line, std::string_view word, std::uint64_t limit, std::uint64_t& value) {
    if (line.substr(0, word.size()) != word) return false;
    const std::string_view digits = line.substr(word.size());
    if (digits.empty() || digits.size() > 20) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (next < value) return false;
        value = next;
    }
    return value <= limit;
}

// A look that fails is the steps' failure; a marker that cannot be read is
// not ours to act on.
ImportMarker read_import_marker(Steps& steps) {
    ImportMarker m;
    const MarkerBytes found =
        read_marker_file(steps, import_marker_name, longest_marker, MarkerOpen::reading);
    if (found.state == MarkerBytes::absent) return m;
    m.state = ImportMarker::foreign;
    if (found.state != MarkerBytes::read) return m;
    const std::string& bytes = found.bytes;
    if (bytes.compare(0, signature.size(), signature) != 0) {
        // Nothing but the start of the first line: stopped while it was written.
        if (signature.compare(0, bytes.size(), bytes) == 0) m.state = ImportMarker::cut_short;
        return m;
    }
    std::vector<std::string> lines;
    std::size_t at = signature.size();
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    // Made new and flushed before the first card: one without its last
    // line was stopped before any card was written.
    if (lines.size() < 9 || lines[8] != "END") {
        m.state = ImportMarker::cut_short;
        return m;
    }
    std::uint64_t edition = 0, cards = 0, entries = 0, added = 0, sum = 0, pid = 0;
    if (!own_pair_name(lines[0], ".DTA") || !own_pair_name(lines[1], ".IDX") ||
        !number_line(lines[2], "EDITION ", 2, edition) ||
        edition_by_number(static_cast<int>(edition)) == nullptr ||
        !number_line(lines[3], "CARDS ", max_cards, cards) ||
        !number_line(lines[4], "ENTRIES ", max_cards, entries) ||
        !number_line(lines[5], "ADDED ", max_cards, added) ||
        !number_line(lines[6], "SUM ", UINT64_MAX, sum) || !number_line(lines[7], "PID ", 999999999, pid))
        return m;
    m.state = ImportMarker::whole;
    m.record_name = lines[0];
    m.index_name = lines[1];
    m.edition = static_cast<int>(edition);
    m.cards = static_cast<std::int32_t>(cards);
    m.entries = static_cast<std::int32_t>(entries);
    m.added = static_cast<std::int32_t>(added);
    m.sum = sum;
    m.pid = static_cast<long>(pid);
    return m;
}

bool alive_elsewhere(long pid) {
    if (pid <= 0) return false;
    if (pid == static_cast<long>(::getpid())) return importing;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The new cards and entries after `cards`, as the marker's sum counts them.
std::uint64_t sum_of(const std::uint8_t* cards, const std::uint8_t* entries, const Edition& e,
                     std::int32_t n) {
    const std::uint64_t h = fnv1a(fnv_start, cards, static_cast<std::size_t>(n) * e.record_size);
    return fnv1a(h, entries, static_cast<std::size_t>(n) * e.entry_size);
}

// Both files hold exactly the import's cards and entries after the sizes
// before: the import is whole and stays.
bool import_whole(Pair& pair, const ImportMarker& m) {
    const std::int64_t total = std::int64_t{m.cards} + m.added;
    if (dos::file_bytes(pair.record_file) != total * pair.edition->record_size ||
        dos::file_bytes(pair.index_file) != total * pair.edition->entry_size)
        return false;
    Bytes cards(static_cast<std::size_t>(m.added) * pair.edition->record_size);
    Bytes entries(static_cast<std::size_t>(m.added) * pair.edition->entry_size);
    const std::uint16_t unread = dos::code_of([&] {
        dos::seek_unit(pair.record_file, m.cards);
        dos::read_block(pair.record_file, cards.data(), static_cast<std::size_t>(m.added));
        dos::seek_unit(pair.index_file, m.cards);
        dos::read_block(pair.index_file, entries.data(), static_cast<std::size_t>(m.added));
    });
    return unread == dos::code::none && sum_of(cards.data(), entries.data(), *pair.edition, m.added) == m.sum;
}

// Each file back to its size before, where it is longer now; closed (and so
// flushed) after.
bool cut_back_to(Pair& pair, std::int32_t cards, std::int32_t entries) {
    Steps steps;
    if (pair.record_file.fd < 0) steps.run([&] { dos::open_file(pair.record_file, record_unit(pair)); });
    if (pair.index_file.fd < 0) steps.run([&] { dos::open_file(pair.index_file, entry_unit(pair)); });
    if (!steps.ok()) {
        close_checked(pair.record_file);
        close_checked(pair.index_file);
        return false;
    }
    // By bytes: a stop in the middle of a write may leave a part of a unit.
    const bool cards_back = steps.run([&] {
        if (dos::file_bytes(pair.record_file) > std::int64_t{cards} * pair.edition->record_size)
            dos::truncate_units(pair.record_file, cards);
    });
    const bool entries_back = steps.run([&] {
        if (dos::file_bytes(pair.index_file) > std::int64_t{entries} * pair.edition->entry_size)
            dos::truncate_units(pair.index_file, entries);
    });
    const bool cards_closed = close_checked(pair.record_file).is(Saved::saved);
    const bool entries_closed = close_checked(pair.index_file).is(Saved::saved);
    return cards_back && entries_back && cards_closed && entries_closed;
}

bool remove_marker() {
    dos::File marker;
    dos::assign(marker, import_marker_name);
    Steps steps;
    steps.run([&] { dos::erase_file(marker); });
    steps.run([&] { dos::sync_directory(); });
    return steps.ok();
}

// Both files of the pair closed, whatever the first one gave.
void close_both(Pair& pair) {
    close_checked(pair.record_file);
    close_checked(pair.index_file);
}

}  // namespace

bool finish_pending_import() {
    Steps steps;
    // Nothing there: the usual case, looked at without the lock.
    bool there = false;
    if (!steps.run([&] { there = dos::file_exists(import_marker_name, dos::NameCase::exact); })) return false;
    if (!there) return true;
    const WriteLock lock;
    if (lock.busy()) return false;
    const ImportMarker m = read_import_marker(steps);
    if (!steps.ok()) return false;
    switch (m.state) {
        case ImportMarker::absent:
            return true;
        case ImportMarker::foreign:
            return false;  // not an import's: not ours to act on
        case ImportMarker::cut_short:
            return remove_marker();
        case ImportMarker::whole:
            break;
    }
    if (alive_elsewhere(m.pid)) return false;
    Pair pair;
    bind_pair(pair, *edition_by_number(m.edition), m.record_name, m.index_name);
    if (!steps.run([&] {
            dos::open_file(pair.record_file, record_unit(pair));
            dos::open_file(pair.index_file, entry_unit(pair));
        })) {
        close_both(pair);
        return false;
    }
    bool whole = false;
    dos::code_of([&] { whole = import_whole(pair, m); });
    if (!whole && !cut_back_to(pair, m.cards, m.entries)) return false;
    if (whole) close_both(pair);
    return remove_marker();
}

ImportOutcome import_cards(Pair& pair, const ChooseCards& choose, bool dry_run) {
    ImportCounts counts;
    const WriteLock lock;
    if (lock.busy()) return {Imported::busy};
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return {Imported::busy};
    if (!finish_pending_import())
        return {Imported::in_the_way, dos::code::none,
                std::string(import_marker_name) + " is in the way (a file this program did not make)"};
    // A pair that does not open ends the import with 5, whatever the open met.
    if (open_as_found(pair).is(Opening::failed))
        return {Imported::failed, dos::code::none, pair.record_name + ": cannot be opened"};
    if (pair.read_only) return {Imported::read_only};
    std::int32_t cards = 0;
    Steps steps;
    if (dry_run) {
        // Only read: an index shorter than its cards is not completed, the
        // cards' own key fields stand in for it.
        const Edition& e = *pair.edition;
        Bytes all, keys;
        std::int32_t n = 0;
        steps.run([&] {
            dos::open_file_reading(pair.record_file, record_unit(pair));
            cards = pair.record_file.fd >= 0 ? dos::file_size(pair.record_file) : 0;
            n = std::min(cards, max_cards);
            all.resize(static_cast<std::size_t>(n) * e.record_size);
            keys.resize(static_cast<std::size_t>(n) * e.entry_size);
        });
        if (n > 0)
            steps.then([&] { dos::read_block(pair.record_file, all.data(), static_cast<std::size_t>(n)); });
        close_checked(pair.record_file);
        if (!steps.ok()) return steps.answer(Imported::failed, counts);
        for (std::int32_t k = 0; k < n; ++k)
            entry_of(e, all.data() + static_cast<std::size_t>(k) * e.record_size,
                     keys.data() + static_cast<std::size_t>(k) * e.entry_size);
        counts.before = cards;
        ImportBatch batch;
        choose(keys.data(), n, batch);
        counts.chosen = batch.count;
        return steps.answer(cards + batch.count > max_cards ? Imported::full : Imported::dry_run, counts);
    }
    const auto opened = open_for_append(pair);
    cards = opened.value;
    switch (opened.outcome) {
        case Opened::ready:
            break;
        case Opened::busy:
            return {Imported::busy};
        case Opened::full:
            close_both(pair);
            counts.before = cards;
            return {Imported::full, dos::code::none, {}, counts};
        case Opened::failed:
            close_both(pair);
            return {Imported::failed, opened.code, opened.line};
    }
    counts.before = cards;
    auto give_up = [&](Imported result) {
        close_both(pair);
        return steps.answer(result, counts);
    };
    std::int32_t entries = 0;
    if (!steps.run([&] { entries = dos::file_size(pair.index_file); })) return give_up(Imported::failed);
    if (entries > cards) return give_up(Imported::extra_entries);
    // The entries as they stand, for the duplicates.
    const Edition& e = *pair.edition;
    Bytes known(static_cast<std::size_t>(cards) * e.entry_size);
    if (cards > 0 && !steps.run([&] {
            dos::seek_unit(pair.index_file, 0);
            dos::read_block(pair.index_file, known.data(), static_cast<std::size_t>(cards));
        }))
        return give_up(Imported::failed);
    ImportBatch batch;
    choose(known.data(), cards, batch);
    counts.chosen = batch.count;
    if (cards + batch.count > max_cards) return give_up(Imported::full);
    if (batch.count == 0) return give_up(Imported::stored);

    // Megabytes for a large import: taken in large pages.
    const std::size_t entry_bytes = static_cast<std::size_t>(batch.count) * e.entry_size;
    Bytes new_entries = std::move(batch.entries);
    if (new_entries.size() != entry_bytes) {
        new_entries.clear();
        new_entries.reserve(entry_bytes);
        plat::large_pages(new_entries.data(), entry_bytes);
        new_entries.resize(entry_bytes);
        for (std::int32_t k = 0; k < batch.count; ++k)
            entry_of(e, batch.cards.data() + static_cast<std::size_t>(k) * e.record_size,
                     new_entries.data() + static_cast<std::size_t>(k) * e.entry_size);
    }
    // The marker with the sizes before, made new and flushed with its
    // folder before the first card is written.
    ImportMarker m;
    m.record_name = pair.record_name;
    m.index_name = pair.index_name;
    m.edition = e.number;
    m.cards = cards;
    m.entries = entries;
    m.added = batch.count;
    m.sum = sum_of(batch.cards.data(), new_entries.data(), e, batch.count);
    m.pid = static_cast<long>(::getpid());
    {
        dos::File marker;
        dos::assign(marker, import_marker_name);
        bool made = false;
        steps.run([&] {
            dos::create_new_text(marker);
            made = marker.fd >= 0;
            if (made) dos::write_text(marker, marker_text(m));
            if (made) dos::close_file(marker);
        });
        steps.then([&] { dos::sync_directory(); });
        if (!steps.ok()) {
            if (made) remove_marker();
            return give_up(steps.failure == dos::code::access_denied && !made ? Imported::in_the_way
                                                                              : Imported::failed);
        }
    }
    importing = true;
    steps.run([&] {
        dos::seek_unit(pair.record_file, cards);
        dos::seek_unit(pair.index_file, cards);
    });
    // Sent on to the disk as they are written: the flushes below wait less.
    steps.then([&] {
        dos::write_block_out(pair.record_file, batch.cards.data(), static_cast<std::size_t>(batch.count));
    });
    steps.then([&] {
        dos::write_block_out(pair.index_file, new_entries.data(), static_cast<std::size_t>(batch.count));
    });
    // One flush of each file for the whole import: closing flushes.
    const bool written = steps.ok();
    // Both are closed whatever the first one gave.
    const auto cards_flushed = close_checked(pair.record_file);
    const auto entries_flushed = close_checked(pair.index_file);
    steps.note(cards_flushed);
    steps.note(entries_flushed);
    const bool flushed = written && cards_flushed.is(Saved::saved) && entries_flushed.is(Saved::saved);
    if (!flushed) {
        // A close that failed without a code still leaves the cards unsure.
        steps.note(dos::code::access_denied);
        const bool back = cut_back_to(pair, cards, entries);
        importing = false;
        // Cut back: the marker only says what is done; else it stays, and the
        // next start cuts back.
        if (back && remove_marker()) return steps.answer(Imported::failed, counts);
        return steps.answer(back ? Imported::failed : Imported::damaged, counts);
    }
    importing = false;
    // Both files hold every card, flushed: a marker that a failure leaves
    // here only tells the next start that the import is whole.
    remove_marker();
    return steps.answer(Imported::stored, counts);
}

}  // namespace pairstore
