#include "common/pairstore/history.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "common/pairstore/history_sums.h"
#include "common/pairstore/names.h"

namespace pairstore {

namespace {

constexpr char signature[] = "CARDBASE HISTORY";
constexpr std::size_t signature_size = sizeof signature - 1;
constexpr std::uint8_t format = 1;
constexpr std::size_t card_at = 12;
constexpr std::uint8_t deleted_mark = 'D', corrected_mark = 'C';
// Entries copied at a time when the oldest are dropped.
constexpr std::int32_t entries_per_copy = 256;

using Header = std::array<std::uint8_t, history_header_size>;

void put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t get16(const std::uint8_t* at) { return at[0] | static_cast<std::uint32_t>(at[1]) << 8; }

std::uint32_t checksum(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) sum = (sum ^ bytes[i]) * 16777619u;
    return sum;
}

Header header_of(const Edition& e) {
    Header h{};
    std::memcpy(h.data(), signature, signature_size);
    h[16] = format;
    h[17] = static_cast<std::uint8_t>(e.number);
    put16(h.data() + 18, static_cast<std::uint32_t>(e.record_size));
    put16(h.data() + 20, static_cast<std::uint32_t>(history_entry_size(e)));
    return h;
}

// The edition whose header these bytes are, or nothing.
const Edition* edition_of_header(const std::uint8_t* bytes) {
    for (const Edition* e : {&edition1, &edition2}) {
        const Header h = header_of(*e);
        if (std::equal(h.begin(), h.end(), bytes)) return e;
    }
    return nullptr;
}

plat::DateTime host_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
            local.tm_hour,        local.tm_min,     local.tm_sec,  0};
}

HistoryClock history_clock = host_time;

Bytes entry_for(const Edition& e, ChangeKind kind, std::span<const std::uint8_t> card) {
    Bytes entry(static_cast<std::size_t>(history_entry_size(e)), 0);
    const plat::DateTime now = history_clock();
    put16(entry.data(), static_cast<std::uint32_t>(now.year));
    entry[2] = static_cast<std::uint8_t>(now.month);
    entry[3] = static_cast<std::uint8_t>(now.day);
    entry[4] = static_cast<std::uint8_t>(now.hour);
    entry[5] = static_cast<std::uint8_t>(now.minute);
    entry[6] = static_cast<std::uint8_t>(now.second);
    entry[7] = kind == ChangeKind::deletion ? deleted_mark : corrected_mark;
    entry[8] = static_cast<std::uint8_t>(e.number);
    std::copy_n(card.begin(), std::min<std::size_t>(card.size(), static_cast<std::size_t>(e.record_size)),
                entry.begin() + card_at);
    const std::size_t sum_at = entry.size() - 4;
    const std::uint32_t sum = checksum(entry.data(), sum_at);
    put16(entry.data() + sum_at, sum & 0xFFFF);
    put16(entry.data() + sum_at + 2, sum >> 16);
    return entry;
}

// Closes what is still open without touching the status.
void close_quietly(dos::File& file) {
    if (file.fd >= 0) dos::code_of([&] { dos::close_file(file); });
}

void erase_quietly(const std::string& name) {
    dos::File file;
    dos::assign(file, name);
    dos::code_of([&] { dos::erase_file(file); });
}

// The work name of a history holds a history being written: made new,
// never a link. One that holds a history of this edition or the start of one
// (an empty file included: stopped before its first write) is a stopped
// write's; anything else is a stranger's.
enum class WorkLook { missing, stopped_write, stranger, failed };
WorkLook look_at_work(const std::string& work, const Edition& e) {
    const dos::Standing st = dos::standing(work);
    if (dos::io_status() != 0) return WorkLook::failed;
    if (st == dos::Standing::missing) return WorkLook::missing;
    if (st == dos::Standing::other) return WorkLook::stranger;
    if (st == dos::Standing::empty_file) return WorkLook::stopped_write;
    dos::File file;
    dos::assign(file, work);
    dos::open_text(file);
    const std::int64_t size = dos::file_bytes(file);
    Header head{};
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size, history_header_size));
    if (dos::io_status() == 0 && n > 0) dos::read_block(file, head.data(), n);
    close_quietly(file);
    if (dos::io_status() != 0) return WorkLook::failed;
    const Header ours = header_of(e);
    return std::equal(head.begin(), head.begin() + static_cast<long>(n), ours.begin())
               ? WorkLook::stopped_write
               : WorkLook::stranger;
}

// Under the lock, a stopped write's work file was left by a program that is
// gone and is removed: what it held is in the history still. True when the
// name is free; false with the status clear when a stranger's file stands
// there, which is left alone.
bool free_work_name(const std::string& work, const Edition& e) {
    const WorkLook look = look_at_work(work, e);
    if (look != WorkLook::stopped_write) return look == WorkLook::missing;
    dos::File file;
    dos::assign(file, work);
    dos::erase_file(file);
    return dos::io_status() == 0;
}

// Drops the oldest cards of a history of `count` cards so that
// history_cards_after_trim remain: the newest, under a work file that
// replaces the history whole. Whatever fails leaves the history as it was,
// over its bound until the next change, which starts the trim anew. Run
// under code_of: its steps go on while the status is clear.
void trim_history(const std::string& name, const Edition& e, std::int32_t count) {
    const std::string work_file = work_name(name);
    const std::int32_t ES = history_entry_size(e);
    const std::int32_t keep = history_cards_after_trim;
    dos::File work, from;
    dos::assign(work, work_file);
    dos::create_new_file(work, 1, owner_like(name));
    if (dos::io_status() != 0) return;
    const Header header = header_of(e);
    dos::write_block(work, header.data(), header.size());
    dos::assign(from, name);
    dos::open_text(from);
    if (dos::io_status() == 0) dos::seek_unit(from, history_header_size + (count - keep) * ES);
    Bytes block(static_cast<std::size_t>(entries_per_copy * ES));
    for (std::int32_t done = 0; done < keep && dos::io_status() == 0; done += entries_per_copy) {
        const auto bytes = static_cast<std::size_t>(std::min(entries_per_copy, keep - done) * ES);
        dos::read_block(from, block.data(), bytes);
        if (dos::io_status() == 0) dos::write_block(work, block.data(), bytes);
    }
    if (dos::io_status() == 0) dos::close_file(from);
    if (dos::io_status() == 0) dos::close_file(work);
    if (dos::io_status() == 0) dos::replace_file(work, name);
    close_quietly(from);
    close_quietly(work);
    // A failure before the rename leaves the work file ours to drop; after
    // it, the work name is gone.
    if (dos::io_status() != 0 && dos::file_exists(work_file)) erase_quietly(work_file);
}

enum class Look { missing, ours, stranger, failed };

// What stands under the history's name, links followed: a history of this
// edition (then open, for reading and writing when `write`, with its size in
// bytes), nothing, or a stranger's file that is never written: anything
// without this edition's whole header, an empty file included, a link that
// leads nowhere, a folder, a FIFO or a device. A failed look keeps its code.
Look look_at(const std::string& name, const Edition& e, dos::File& file, std::int32_t& size, bool write) {
    const bool there = dos::file_exists(name);
    if (dos::io_status() != 0) return Look::failed;
    if (!there) return Look::missing;
    dos::assign(file, name);
    if (write)
        dos::open_file(file, 1);
    else
        dos::open_file_reading(file, 1);
    if (const std::uint16_t code = dos::io_status();
        code == dos::code::file_not_found || code == dos::code::access_denied) {
        dos::Standing st = dos::Standing::other;
        const bool failed_look = dos::code_of([&] { st = dos::standing(name); }) != dos::code::none;
        // A plain file that refuses us is one whose permissions say no.
        if (code == dos::code::file_not_found || (!failed_look && st == dos::Standing::other))
            return Look::stranger;
        return Look::failed;
    }
    if (dos::io_status() != 0) return Look::failed;
    size = dos::file_size(file);
    Header header{};
    if (dos::io_status() == 0 && size >= history_header_size)
        dos::read_block(file, header.data(), header.size());
    if (dos::io_status() != 0) return Look::failed;
    if (size < history_header_size || edition_of_header(header.data()) != &e) {
        close_quietly(file);
        return Look::stranger;
    }
    return Look::ours;
}

// What is left in the status by the look is no failure of the keeping.
Kept in_the_way(const std::string& name, std::string& blocking) {
    blocking = name;
    return Kept::not_history;
}

// The first failure stays in the status, for keep_card to answer with.
Kept failed(dos::File& file) {
    close_quietly(file);
    if (dos::io_status() == dos::code::none) dos::set_io_status(dos::code::access_denied);
    return Kept::failed;
}

// A new history is written whole under the work name, with the card file's
// mode, and only then takes the history's name (never over a file that came
// there): the name never holds a history that is not whole.
Kept keep_in_new_history(const Pair& pair, const std::string& name, const std::string& work_file,
                         const Bytes& entry) {
    const Edition& e = *pair.edition;
    dos::File file;
    dos::assign(file, work_file);
    dos::create_new_file(file, 1, owner_like(pair.record_name));
    if (dos::io_status() != 0) return failed(file);
    const Header header = header_of(e);
    Bytes all(header.begin(), header.end());
    all.insert(all.end(), entry.begin(), entry.end());
    dos::write_block(file, all.data(), all.size());
    if (dos::io_status() == 0) dos::close_file(file);
    if (dos::io_status() == 0) dos::rename_file(file, name);
    if (dos::io_status() == 0) dos::sync_directory();
    if (dos::io_status() != 0) {
        close_quietly(file);
        // Ours, and holding no card of the pair's yet.
        dos::code_of([&] {
            if (dos::file_exists(work_file, dos::NameCase::exact)) erase_quietly(work_file);
        });
        return Kept::failed;
    }
    return Kept::kept;
}

}  // namespace

std::int32_t history_entry_size(const Edition& edition) { return edition.record_size + 16; }

std::string history_name_of(std::string_view record_name) {
    std::string_view base = record_name;
    if (base.size() > 4 && same_name(base.substr(base.size() - 4), ".DTA")) base.remove_suffix(4);
    return std::string(base) + ".HIS";
}

namespace {

// keep_card's steps, run under code_of: each goes on while the status is
// clear, and a failure leaves its code there.
Kept keep(const Pair& pair, ChangeKind kind, std::span<const std::uint8_t> card, std::string& blocking) {
    const Edition& e = *pair.edition;
    const std::string name = history_name_of(pair.record_name);
    const std::string work_file = work_name(name);
    const Bytes entry = entry_for(e, kind, card);
    dos::File file;
    std::int32_t size = 0;
    const Look look = look_at(name, e, file, size, true);
    if (look == Look::failed) return failed(file);
    if (look == Look::stranger) return in_the_way(name, blocking);
    // A leftover of a stopped write goes first; a stranger's file under the
    // work name only stops a history from being made or trimmed.
    const bool work_free = free_work_name(work_file, e);
    if (dos::io_status() != 0) return failed(file);
    if (look == Look::missing) {
        if (!work_free) return in_the_way(work_file, blocking);
        return keep_in_new_history(pair, name, work_file, entry);
    }
    const std::int32_t ES = history_entry_size(e);
    const std::int32_t count = (size - history_header_size) / ES;
    const std::int32_t end = history_header_size + count * ES;
    if (size > end) dos::truncate_units(file, end);
    if (dos::io_status() == 0) dos::seek_unit(file, end);
    if (dos::io_status() == 0) dos::write_block(file, entry.data(), entry.size());
    if (dos::io_status() != 0) {
        // What this append wrote goes again; a history that keeps a part of
        // it is still whole up to its last entry.
        dos::code_of([&] { dos::truncate_units(file, end); });
        return failed(file);
    }
    dos::close_file(file);
    if (dos::io_status() != 0) return failed(file);
    // A trim that fails leaves the history over its bound: the card is kept.
    if (count + 1 > max_history_cards && work_free) dos::code_of([&] { trim_history(name, e, count + 1); });
    return Kept::kept;
}

}  // namespace

Answer<Kept> keep_card(const Pair& pair, ChangeKind kind, std::span<const std::uint8_t> card) {
    std::string blocking;
    Kept kept = Kept::failed;
    const std::uint16_t code = dos::code_of([&] { kept = keep(pair, kind, card, blocking); });
    switch (kept) {
        case Kept::kept:
            return {Kept::kept};
        case Kept::not_history:
            return {Kept::not_history, dos::code::none, blocking};
        case Kept::failed:
            break;
    }
    return {Kept::failed, code, dos::failure_line(code)};
}

Answer<HistoryPlace> history_in_the_way(const Pair& pair) {
    const std::string name = history_name_of(pair.record_name);
    std::string in_way;
    dos::code_of([&] {
        dos::File file;
        std::int32_t size = 0;
        const Look look = look_at(name, *pair.edition, file, size, false);
        close_quietly(file);
        if (look == Look::stranger) {
            in_way = name;
        } else if (look == Look::missing) {
            // Looked at only: without the lock a work file may be another program's.
            const std::string work_file = work_name(name);
            if (look_at_work(work_file, *pair.edition) == WorkLook::stranger) in_way = work_file;
        }
    });
    if (in_way.empty()) return {HistoryPlace::free};
    return {HistoryPlace::in_the_way, dos::code::none, std::move(in_way)};
}

void set_history_clock(HistoryClock clock) { history_clock = clock != nullptr ? clock : host_time; }

Answer<Opening> open_history(const std::string& name, HistoryReader& reader) {
    reader.state = HistoryReader::State::missing;
    reader.edition = nullptr;
    reader.count = 0;
    reader.cut_short = 0;
    reader.block_count = 0;
    reader.file_at = -1;
    Steps steps;
    bool there = false;
    if (!steps.run([&] { there = dos::file_exists(name); })) return steps.answer(Opening::failed);
    if (!there) return {Opening::open};
    dos::assign(reader.file, name);
    if (const std::uint16_t code = dos::code_of([&] { dos::open_text(reader.file); });
        code != dos::code::none) {
        // A link that leads nowhere, a folder, a FIFO or a device: refused
        // at once, as the record managers refuse it.
        if (code == dos::code::file_not_found || code == dos::code::access_denied) {
            bool other = false;
            const std::uint16_t look =
                dos::code_of([&] { other = dos::standing(name) == dos::Standing::other; });
            if (look == dos::code::none && (code == dos::code::file_not_found || other)) {
                reader.state = HistoryReader::State::not_history;
                return {Opening::open};
            }
        }
        // The line names what failed last, the look when it was the look.
        return {Opening::failed, code, dos::failure_line(code)};
    }
    std::int32_t size = 0;
    Header header{};
    steps.run([&] { size = dos::file_size(reader.file); });
    if (size >= history_header_size)
        steps.then([&] { dos::read_block(reader.file, header.data(), header.size()); });
    if (!steps.ok()) {
        close_quietly(reader.file);
        return steps.answer(Opening::failed);
    }
    // Only a whole header makes a history: the record managers write a new
    // one whole before it takes the name, and never write any other file.
    reader.state = HistoryReader::State::not_history;
    reader.edition = size >= history_header_size ? edition_of_header(header.data()) : nullptr;
    if (reader.edition == nullptr) {
        close_quietly(reader.file);
        return {Opening::open};
    }
    reader.state = HistoryReader::State::history;
    const std::int32_t ES = history_entry_size(*reader.edition);
    reader.count = (size - history_header_size) / ES;
    reader.cut_short = (size - history_header_size) % ES;
    reader.file_at = 0;
    return {Opening::open};
}

namespace {

// Entries read at once: about 128 KiB, as cat reads, in whole groups of the checksums'.
std::int32_t entries_per_read(std::int32_t entry_size) {
    const std::int32_t fit = std::max<std::int32_t>(1, 128 * 1024 / entry_size);
    return fit >= 16 ? fit / 16 * 16 : fit;
}

// Reads entry n and those after it, up to the count measured at the open.
Answer<Reading> read_block_at(HistoryReader& reader, std::int32_t n) {
    const std::int32_t ES = history_entry_size(*reader.edition);
    reader.block_count = 0;
    std::int32_t want = std::max<std::int32_t>(1, std::min(entries_per_read(ES), reader.count - n));
    for (;;) {
        reader.block.resize(static_cast<std::size_t>(want) * static_cast<std::size_t>(ES));
        // The block is the reader's own: a short read is read again whole.
        const std::uint16_t code = dos::code_of([&] {
            if (reader.file_at != n) dos::seek_unit(reader.file, history_header_size + n * ES);
            if (dos::io_status() == dos::code::none)
                dos::read_block_in_place(reader.file, reader.block.data(), reader.block.size());
        });
        if (code == dos::code::none) break;
        reader.file_at = -1;
        // Cut short since it was measured: entry n alone may still be there.
        if (code != dos::code::short_read || want == 1)
            return {Reading::failed, code, dos::failure_line(code)};
        want = 1;
    }
    reader.file_at = n + want;
    reader.block_first = n;
    reader.block_count = want;
    reader.block_sums.resize(static_cast<std::size_t>(want));
    entry_sums(reader.block.data(), static_cast<std::size_t>(ES), static_cast<std::size_t>(ES) - 4,
               static_cast<std::size_t>(want), reader.block_sums.data());
    return {Reading::read};
}

}  // namespace

Answer<Reading> read_history_card(HistoryReader& reader, std::int32_t n, HistoryCard& card, bool copy) {
    const Edition& e = *reader.edition;
    if (n < reader.block_first || n >= reader.block_first + reader.block_count) {
        if (Answer<Reading> block = read_block_at(reader, n); !block.is(Reading::read)) return block;
    }
    const std::size_t ES = static_cast<std::size_t>(history_entry_size(e));
    const std::size_t k = static_cast<std::size_t>(n - reader.block_first);
    const std::uint8_t* entry = reader.block.data() + k * ES;
    card.year = static_cast<int>(get16(entry));
    card.month = entry[2];
    card.day = entry[3];
    card.hour = entry[4];
    card.minute = entry[5];
    card.second = entry[6];
    card.kind = entry[7] == deleted_mark ? ChangeKind::deletion : ChangeKind::correction;
    card.edition = entry[8];
    card.bytes = entry + card_at;
    if (copy) card.card.assign(card.bytes, card.bytes + static_cast<std::size_t>(e.record_size));
    const std::size_t sum_at = ES - 4;
    const std::uint32_t sum = get16(entry + sum_at) | get16(entry + sum_at + 2) << 16;
    card.sound = sum == reader.block_sums[k] && (entry[7] == deleted_mark || entry[7] == corrected_mark) &&
                 card.edition == e.number;
    return {Reading::read};
}

void close_history(HistoryReader& reader) {
    close_quietly(reader.file);
    reader.block_count = 0;
    reader.file_at = -1;
}

}  // namespace pairstore
