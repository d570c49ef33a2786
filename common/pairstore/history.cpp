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

// True when `bytes` are the start of a header of `e` (or of either edition
// when `e` is null): a history whose making was stopped.
bool header_start(const std::uint8_t* bytes, std::size_t n, const Edition* e) {
    for (const Edition* each : {&edition1, &edition2}) {
        if (e != nullptr && each != e) continue;
        const Header h = header_of(*each);
        if (std::equal(bytes, bytes + n, h.begin())) return true;
    }
    return false;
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
    if (file.fd < 0) return;
    const std::uint16_t kept = dos::io_result();
    dos::close_file(file);
    dos::io_result();
    dos::set_io_status(kept);
}

void erase_quietly(const std::string& name) {
    const std::uint16_t kept = dos::io_result();
    dos::File file;
    dos::assign(file, name);
    dos::erase_file(file);
    dos::io_result();
    dos::set_io_status(kept);
}

// Drops the oldest cards of a history of `count` cards so that
// history_cards_after_trim remain: the newest, under a work file that
// replaces the history whole. Whatever fails leaves the history as it was,
// over its bound until the next change; a work file that is there already
// is not this run's and is left alone.
void trim_history(const std::string& name, const Edition& e, std::int32_t count) {
    const std::uint16_t earlier = dos::io_result();
    const std::string work_file = work_name(name);
    const std::int32_t ES = history_entry_size(e);
    const std::int32_t keep = history_cards_after_trim;
    dos::File work, from;
    dos::assign(work, work_file);
    dos::create_new_file(work, 1);
    if (dos::io_result() != 0) {
        dos::set_io_status(earlier);
        return;
    }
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
    if (dos::io_result() != 0 && dos::file_exists(work_file)) erase_quietly(work_file);
    dos::io_result();
    dos::set_io_status(earlier);
}

// A folder under the history's name refuses to open like a file without
// permission; only the first is not a history.
bool is_folder(const std::string& name) {
    const std::uint16_t kept = dos::io_result();
    bool folder = false;
    for (const dos::DirEntry& e : dos::search_directory(".HIS"))
        if (same_name(e.name, name)) folder = (e.attributes & 0x10) != 0;
    dos::io_result();
    dos::set_io_status(kept);
    return folder;
}

std::string told_name;
bool refusal_news = false;

Kept not_history(const std::string& name, std::uint16_t earlier) {
    if (!same_name(told_name, name)) {
        told_name = name;
        refusal_news = true;
    }
    dos::io_result();
    dos::set_io_status(earlier);
    return Kept::not_history;
}

// The first failure stays in the status; the earlier code is kept only
// when the keeping went well.
Kept failed(dos::File& file, std::uint16_t earlier) {
    const std::uint16_t code = dos::io_result();
    close_quietly(file);
    dos::set_io_status(code != 0 ? code : (earlier != 0 ? earlier : 5));
    return Kept::failed;
}

Kept keep_in_new_history(const std::string& name, const Edition& e, const Bytes& entry,
                         std::uint16_t earlier) {
    dos::File file;
    dos::assign(file, name);
    // Made new: a link or a file that came in the meantime is not taken over.
    dos::create_new_file(file, 1);
    if (dos::io_status() != 0) return failed(file, earlier);
    const Header header = header_of(e);
    Bytes all(header.begin(), header.end());
    all.insert(all.end(), entry.begin(), entry.end());
    dos::write_block(file, all.data(), all.size());
    if (dos::io_status() == 0) dos::close_file(file);
    if (dos::io_status() == 0) dos::sync_directory();
    if (dos::io_status() != 0) {
        const std::uint16_t code = dos::io_result();
        close_quietly(file);
        // Ours, and holding no card yet.
        erase_quietly(name);
        dos::set_io_status(code);
        return Kept::failed;
    }
    dos::set_io_status(earlier);
    return Kept::kept;
}

}  // namespace

std::int32_t history_entry_size(const Edition& edition) { return edition.record_size + 16; }

std::string history_name_of(std::string_view record_name) {
    std::string_view base = record_name;
    if (base.size() > 4 && same_name(base.substr(base.size() - 4), ".DTA")) base.remove_suffix(4);
    return std::string(base) + ".HIS";
}

Kept keep_card(const Pair& pair, ChangeKind kind, std::span<const std::uint8_t> card) {
    const Edition& e = *pair.edition;
    const std::string name = history_name_of(pair.record_name);
    const std::uint16_t earlier = dos::io_result();
    const Bytes entry = entry_for(e, kind, card);
    const bool there = dos::file_exists(name);
    dos::File file;
    if (dos::io_status() != 0) return failed(file, earlier);
    if (!there) return keep_in_new_history(name, e, entry, earlier);

    dos::assign(file, name);
    dos::open_file(file, 1);
    // There, yet nothing to open: a link that leads nowhere. It is left
    // alone, as is any name that is not a history.
    if (dos::io_status() == 2) return not_history(name, earlier);
    if (dos::io_status() == 5 && is_folder(name)) return not_history(name, earlier);
    const std::int32_t size = dos::file_size(file);
    if (dos::io_status() != 0) return failed(file, earlier);
    Header header{};
    const auto head = static_cast<std::size_t>(std::min(size, history_header_size));
    if (head > 0) dos::read_block(file, header.data(), head);
    if (dos::io_status() != 0) return failed(file, earlier);
    const std::int32_t ES = history_entry_size(e);
    std::int32_t count = 0;
    if (size < history_header_size) {
        // Our own history, stopped while it was made: its header is written again.
        if (!header_start(header.data(), head, &e)) {
            close_quietly(file);
            return not_history(name, earlier);
        }
        dos::truncate_units(file, 0);
        const Header whole = header_of(e);
        dos::write_block(file, whole.data(), whole.size());
    } else if (edition_of_header(header.data()) != &e) {
        // Not a history, or one of the other edition's cards.
        close_quietly(file);
        return not_history(name, earlier);
    } else {
        count = (size - history_header_size) / ES;
    }
    const std::int32_t end = history_header_size + count * ES;
    if (dos::io_status() == 0 && size > end) dos::truncate_units(file, end);
    if (dos::io_status() == 0) dos::seek_unit(file, end);
    if (dos::io_status() == 0) dos::write_block(file, entry.data(), entry.size());
    if (dos::io_status() != 0) {
        // What this append wrote goes again; a history that keeps a part of
        // it is still whole up to its last entry.
        const std::uint16_t code = dos::io_result();
        dos::truncate_units(file, end);
        dos::io_result();
        dos::set_io_status(code);
        return failed(file, earlier);
    }
    dos::close_file(file);
    if (dos::io_status() != 0) return failed(file, earlier);
    if (count + 1 > max_history_cards) trim_history(name, e, count + 1);
    dos::set_io_status(earlier);
    return Kept::kept;
}

void set_history_clock(HistoryClock clock) { history_clock = clock != nullptr ? clock : host_time; }

bool history_refusal_news() {
    const bool news = refusal_news;
    refusal_news = false;
    return news;
}

bool open_history(const std::string& name, HistoryReader& reader) {
    reader.state = HistoryReader::State::missing;
    reader.edition = nullptr;
    reader.count = 0;
    reader.cut_short = 0;
    reader.block_count = 0;
    reader.file_at = -1;
    const bool there = dos::file_exists(name);
    if (dos::io_status() != 0) return false;
    if (!there) return true;
    dos::assign(reader.file, name);
    dos::open_text(reader.file);
    const std::int32_t size = dos::file_size(reader.file);
    if (dos::io_status() != 0) {
        close_quietly(reader.file);
        return false;
    }
    Header header{};
    const auto head = static_cast<std::size_t>(std::min(size, history_header_size));
    if (head > 0) dos::read_block(reader.file, header.data(), head);
    if (dos::io_status() != 0) {
        close_quietly(reader.file);
        return false;
    }
    reader.state = HistoryReader::State::not_history;
    if (size < history_header_size) {
        if (header_start(header.data(), head, nullptr)) {
            reader.state = HistoryReader::State::history;
            reader.cut_short = size;
            if (head > 17) reader.edition = edition_by_number(header[17]);
        } else {
            close_quietly(reader.file);
        }
        return true;
    }
    reader.edition = edition_of_header(header.data());
    if (reader.edition == nullptr) {
        close_quietly(reader.file);
        return true;
    }
    reader.state = HistoryReader::State::history;
    const std::int32_t ES = history_entry_size(*reader.edition);
    reader.count = (size - history_header_size) / ES;
    reader.cut_short = (size - history_header_size) % ES;
    reader.file_at = 0;
    return true;
}

namespace {

// Entries read at once: about 128 KiB, as cat reads, in whole groups of the checksums'.
std::int32_t entries_per_read(std::int32_t entry_size) {
    const std::int32_t fit = std::max<std::int32_t>(1, 128 * 1024 / entry_size);
    return fit >= 16 ? fit / 16 * 16 : fit;
}

// Reads entry n and those after it, up to the count measured at the open.
bool read_block_at(HistoryReader& reader, std::int32_t n) {
    const std::int32_t ES = history_entry_size(*reader.edition);
    reader.block_count = 0;
    std::int32_t want = std::max<std::int32_t>(1, std::min(entries_per_read(ES), reader.count - n));
    for (;;) {
        if (reader.file_at != n) dos::seek_unit(reader.file, history_header_size + n * ES);
        reader.block.resize(static_cast<std::size_t>(want) * static_cast<std::size_t>(ES));
        // The block is the reader's own: a short read is read again whole.
        if (dos::io_status() == 0)
            dos::read_block_in_place(reader.file, reader.block.data(), reader.block.size());
        if (dos::io_status() == 0) break;
        reader.file_at = -1;
        // Cut short since it was measured: entry n alone may still be there.
        if (dos::io_status() != 100 || want == 1) return false;
        dos::io_result();
        want = 1;
    }
    reader.file_at = n + want;
    reader.block_first = n;
    reader.block_count = want;
    reader.block_sums.resize(static_cast<std::size_t>(want));
    entry_sums(reader.block.data(), static_cast<std::size_t>(ES), static_cast<std::size_t>(ES) - 4,
               static_cast<std::size_t>(want), reader.block_sums.data());
    return true;
}

}  // namespace

bool read_history_card(HistoryReader& reader, std::int32_t n, HistoryCard& card, bool copy) {
    const Edition& e = *reader.edition;
    if (n < reader.block_first || n >= reader.block_first + reader.block_count) {
        if (!read_block_at(reader, n)) return false;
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
    return true;
}

void close_history(HistoryReader& reader) {
    close_quietly(reader.file);
    reader.block_count = 0;
    reader.file_at = -1;
}

}  // namespace pairstore
