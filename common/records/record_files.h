// The current pair of a record file and its index file.
#pragma once

#include <string>
#include <string_view>

#include "common/records/edition.h"
#include "platform/core/dos_files.h"

namespace records {

// Names compared as DOS compares them: without regard to the case of ASCII letters.
inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// A base name as the programs let one be typed: 1 to 8 letters or digits.
inline bool plain_base_name(std::string_view base) {
    if (base.empty() || base.size() > 8) return false;
    for (const char c : base)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// A card file name as the record manager makes them: a plain base name other
// than TEMP (the deletion's work files) and the extension. Names read back
// from a marker or a journal must be such names, so that one from elsewhere
// cannot make the program write any other file.
inline bool own_pair_name(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size()) return false;
    if (!same_name(name.substr(name.size() - extension.size()), extension)) return false;
    const std::string_view base = name.substr(0, name.size() - extension.size());
    return plain_base_name(base) && !same_name(base, "TEMP");
}

struct RecordFiles {
    std::string record_name;
    std::string index_name;
    dos::File record_file;
    dos::File index_file;
};

inline void bind_pair(RecordFiles& pair, std::string record_name, std::string index_name) {
    pair.record_name = std::move(record_name);
    pair.index_name = std::move(index_name);
    dos::assign(pair.record_file, pair.record_name);
    dos::assign(pair.index_file, pair.index_name);
}

inline void close_pair(RecordFiles& pair) {
    dos::close_file(pair.record_file);
    dos::close_file(pair.index_file);
}

// Both files open read-write; they are closed again when they did.
inline bool test_open_pair(dos::File& record_file, dos::File& index_file) {
    dos::open_file(record_file, edition::record_size);
    dos::open_file(index_file, edition::entry_size);
    const std::uint16_t s = dos::io_result();
    if (s == 0) {
        dos::close_file(record_file);
        dos::guard();
        dos::close_file(index_file);
        dos::guard();
    }
    return s == 0;
}

// Opens one file of a pair on its own and closes it again (guarded); the
// I/O status of the open.
inline std::uint16_t open_status(dos::File& file, std::uint32_t unit) {
    dos::open_file(file, unit);
    const std::uint16_t s = dos::io_result();
    if (s == 0) {
        dos::close_file(file);
        dos::guard();
    }
    return s;
}

inline void create_pair(dos::File& record_file, dos::File& index_file) {
    dos::create_file(record_file, edition::record_size);
    dos::guard();
    dos::close_file(record_file);
    dos::guard();
    dos::create_file(index_file, edition::entry_size);
    dos::guard();
    dos::close_file(index_file);
    dos::guard();
}

// The entry of a record: its first bytes, the key fields, as far as the texts go.
inline IndexEntry entry_of(const DataRecord& record) {
    IndexEntry entry{};
    for (int i = 0; i < edition::key_count; ++i)
        set_field_text(entry, edition::fields[i], field_text(record, edition::fields[i]));
    return entry;
}

// A pair holds at most this many cards: record numbers are signed 16-bit.
inline constexpr std::int32_t max_cards = 32767;

// An index shorter than its card file gets the missing entries from the
// cards (the entries only copy key fields), up to `cards` entries, which the
// caller measured and keeps at most max_cards. Both files must be open.
// False at the first step that fails; the status holds its code.
inline bool complete_index(RecordFiles& pair, std::int32_t cards, std::int32_t entries) {
    if (cards > max_cards) return false;
    DataRecord record{};
    for (std::int32_t k = entries; k < cards; ++k) {
        const std::uint16_t before = dos::io_result();
        dos::seek_unit(pair.record_file, k);
        dos::read_unit(pair.record_file, record.data());
        const IndexEntry entry = entry_of(record);
        if (dos::io_status() == 0) dos::seek_unit(pair.index_file, k);
        if (dos::io_status() == 0) dos::write_unit(pair.index_file, entry.data());
        if (dos::io_status() != 0) return false;
        dos::set_io_status(before);
    }
    return true;
}

}  // namespace records
