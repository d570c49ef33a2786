/*
 * Writes, recognises, reads and removes the single journal file that lets an interrupted card
 * correction be finished. note_correction packs the whole correction into one buffer, closes it
 * with a checksum and puts it on the disk before its caller touches the pair;
 * drop_correction_journal removes it afterwards. journal_origin tells from size, magic and
 * checksum whose file stands under the name, and read_correction_journal unpacks it only when it
 * is complete. Writer and readers share nothing but the byte layout, so journal_size, the order of
 * the fields and the place of the checksum must change together.
 */
#include "common/pairstore/correction_journal.h"

#include <algorithm>
#include <cstring>

#include "common/pairstore/names.h"

namespace pairstore {

namespace {

constexpr char magic[4] = {'Q', 'S', 'L', 'C'};
constexpr std::size_t name_bytes = 13;  // a length byte and an 8.3 name

// Layout: magic at 0, the names at 4 and 17, k at 30, the old card at 34, then the new card, the
// entry and the checksum. With record size R and entry size E that makes 38 + 2R + E bytes.
std::size_t journal_size(const Edition& e) {
    return 4 + 2 * name_bytes + 4 + 2 * static_cast<std::size_t>(e.record_size) +
           static_cast<std::size_t>(e.entry_size) + 4;
}

std::uint32_t sum_of(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 2166136261u;
    // The result depends on the order of the bytes as well as their values; the unsigned product
    // wraps modulo 2^32.
    for (std::size_t i = 0; i < n; ++i) sum = (sum ^ bytes[i]) * 16777619u;
    return sum;
}

void put32(std::uint8_t* at, std::uint32_t v) {
    // Low byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* at) {
    // The top byte is widened to unsigned before the shift: as a promoted int, a value from 0x80
    // up would run into the sign bit.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void put_name(std::uint8_t* at, const std::string& name) {
    // At most 12 characters fit behind the length byte; a longer name is cut, and the unused rest
    // keeps the zeros of the buffer.
    const std::size_t n = std::min(name.size(), name_bytes - 1);
    at[0] = static_cast<std::uint8_t>(n);
    std::memcpy(at + 1, name.data(), n);
}
std::string get_name(const std::uint8_t* at) {
    // The stored length is capped as well, so that a wrong length byte cannot make the read run
    // past the 13-byte field.
    return std::string(reinterpret_cast<const char*>(at) + 1, std::min<std::size_t>(at[0], name_bytes - 1));
}

}  // namespace

void note_correction(const Pair& pair, std::int32_t k, const std::uint8_t* before, const std::uint8_t* after,
                     const std::uint8_t* entry) {
    const Edition& e = *pair.edition;
    const std::size_t size = journal_size(e);
    const std::size_t R = static_cast<std::size_t>(e.record_size), E = static_cast<std::size_t>(e.entry_size);
    Bytes j(size, 0);
    std::memcpy(j.data(), magic, 4);
    std::size_t at = 4;
    put_name(j.data() + at, pair.record_file.name);
    put_name(j.data() + at + name_bytes, pair.index_file.name);
    at += 2 * name_bytes;
    put32(j.data() + at, static_cast<std::uint32_t>(k));
    at += 4;
    std::memcpy(j.data() + at, before, R);
    std::memcpy(j.data() + at + R, after, R);
    std::memcpy(j.data() + at + 2 * R, entry, E);
    // Last, because the sum covers each byte before it, the magic and the zero padding included.
    put32(j.data() + size - 4, sum_of(j.data(), size - 4));
    dos::File file;
    dos::assign(file, correction_journal_name);
    // Made new: corrections are refused while any other TEMP.COR stands.
    // It holds the card: as private as the card file.
    dos::create_new_file(file, static_cast<std::uint32_t>(size), owner_like(pair.record_name));
    dos::guard();
    // The unit is the whole journal, so it goes out as one write.
    dos::write_unit(file, j.data());
    dos::guard();
    dos::close_file(file);
    dos::guard();
    // The new name has to last as well as the bytes, so the folder is flushed too. A failed step
    // ends the program at its guard, so the caller does not go on to the pair without a journal on
    // the disk.
    dos::sync_directory();
    dos::guard();
}

void drop_correction_journal() {
    dos::File file;
    dos::assign(file, correction_journal_name);
    // A journal that stays is harmless: its card no longer matches once the
    // pair changes again, and the next start drops it.
    dos::code_of([&] {
        dos::erase_file(file);
        dos::sync_directory();
    });
}

JournalOrigin journal_origin(const Edition& e, dos::NameCase match) {
    dos::Standing there = dos::Standing::other;
    if (dos::code_of([&] { there = dos::standing(correction_journal_name, match); }) != dos::code::none)
        return JournalOrigin::foreign;
    if (there == dos::Standing::missing) return JournalOrigin::none;
    // Made and stopped before its one write.
    if (there == dos::Standing::empty_file) return JournalOrigin::own;
    // The program makes its journal as a plain file: a link is never read.
    if (there == dos::Standing::other) return JournalOrigin::foreign;
    const Edition& other = e.number == 1 ? edition2 : edition1;
    dos::File file;
    dos::assign(file, correction_journal_name);
    // Stays -1 when the open gives no file, which the check below turns into foreign.
    std::int64_t size = -1;
    Bytes j;
    const bool read = dos::code_of([&] {
                          dos::open_text(file);
                          size = file.fd >= 0 ? dos::file_bytes(file) : -1;
                          // No more than this edition's journal is read, however large a
                          // stranger's file is; the real size is kept for the comparison below.
                          j.resize(static_cast<std::size_t>(
                              std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(journal_size(e)))));
                          if (file.fd >= 0 && !j.empty()) dos::read_block(file, j.data(), j.size());
                          if (file.fd >= 0) dos::close_file(file);
                      }) == dos::code::none;
    if (!read || size < 0 || size > static_cast<std::int64_t>(journal_size(e))) return JournalOrigin::foreign;
    // A file shorter than the magic is compared as far as it goes: two bytes "QS" pass as the
    // start of a cut journal, "QX" does not.
    if (std::memcmp(j.data(), magic, std::min<std::size_t>(4, j.size())) != 0) return JournalOrigin::foreign;
    // The other edition's journal, whole: that program finishes it.
    if (size == static_cast<std::int64_t>(journal_size(other)) &&
        get32(j.data() + j.size() - 4) == sum_of(j.data(), j.size() - 4))
        return JournalOrigin::foreign;
    // Whole, or the start of one that a stop cut short.
    return JournalOrigin::own;
}

bool read_correction_journal(const Edition& e, JournalNote& note) {
    const std::size_t size = journal_size(e);
    const std::size_t R = static_cast<std::size_t>(e.record_size), E = static_cast<std::size_t>(e.entry_size);
    dos::File file;
    dos::assign(file, correction_journal_name);
    // Opened in units of one byte, so that file_size below counts bytes.
    dos::open_file(file, 1);
    if (dos::io_result() != 0) return false;
    Bytes j(size, 0);
    const bool whole = dos::file_size(file) == static_cast<std::int32_t>(size);
    if (whole) dos::read_block(file, j.data(), size);
    dos::close_file(file);
    // io_result takes the status and clears it, so a failed read reaches the caller as false
    // alone.
    if (dos::io_result() != 0 || !whole) return false;
    if (std::memcmp(j.data(), magic, 4) != 0 || get32(j.data() + size - 4) != sum_of(j.data(), size - 4))
        return false;
    std::size_t at = 4;
    note.record_name = get_name(j.data() + at);
    note.index_name = get_name(j.data() + at + name_bytes);
    at += 2 * name_bytes;
    note.k = static_cast<std::int32_t>(get32(j.data() + at));
    at += 4;
    note.before.assign(j.begin() + static_cast<long>(at), j.begin() + static_cast<long>(at + R));
    note.after.assign(j.begin() + static_cast<long>(at + R), j.begin() + static_cast<long>(at + 2 * R));
    note.entry.assign(j.begin() + static_cast<long>(at + 2 * R),
                      j.begin() + static_cast<long>(at + 2 * R + E));
    // The caller opens these names and writes at card k, so a matching checksum is not enough. A
    // stored k of 2^31 or more turns negative in the cast and is refused here. The note is already
    // filled by now: it counts only when the answer is true.
    return note.k >= 0 && note.k < max_cards && own_pair_name(note.record_name, ".DTA") &&
           own_pair_name(note.index_name, ".IDX");
}

}  // namespace pairstore
