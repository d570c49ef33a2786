/*
 * Keeps a one-correction redo note in a file of its own, so that a card and its index entry can be
 * brought back in step after a stop between their two writes. note_correction has to finish before
 * either file of the pair is touched, and drop_correction_journal belongs after both writes.
 * finish_pending_correction reads the note back, compares it with what the pair holds now, and
 * writes both new parts again if the pair still stands at that correction.
 */
#include "cardbase/correction_journal.h"

#include <array>
#include <cstring>
#include <string>

#include "common/records/record_files.h"

namespace cardbase {

namespace ed = records::edition;

namespace {

constexpr char magic[4] = {'Q', 'S', 'L', 'C'};
constexpr std::size_t name_bytes = 13;  // a length byte and an 8.3 name
// The layout in bytes: the magic at 0, the names at 4 and 17, k at 30, the old card at 34, then
// the new card, the new entry and the checksum in the last four. note_correction and read_journal
// step through it with the same offsets, so a change here must be made in both.
constexpr std::size_t journal_size = 4 + 2 * name_bytes + 4 + 2 * ed::record_size + ed::entry_size + 4;
using Journal = std::array<std::uint8_t, journal_size>;

// The 32-bit FNV-1a hash; the unsigned multiplication is meant to wrap. It tells a whole journal
// from a torn one.
std::uint32_t sum_of(const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sum = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) sum = (sum ^ bytes[i]) * 16777619u;
    return sum;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* at) {
    // The top byte is made unsigned before its shift, since a value of 128 or more moved up 24
    // places would not fit a signed int.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

struct Parts {
    std::string record_name, index_name;
    int k = 0;
    records::DataRecord before{}, after{};
    records::IndexEntry entry{};
};

// The invariant holds on the texts of the key fields.
template <class A, class B>
bool same_keys(const A& a, const B& b) {
    for (int i = 0; i < ed::key_count; ++i)
        if (records::field_text(a, ed::fields[i]) != records::field_text(b, ed::fields[i])) return false;
    return true;
}

// A length byte, then at most 12 characters, the longest 8.3 name. "CARDS.DTA" gives a 9 and nine
// letters; the rest of the field keeps the zeros the journal was filled with.
void put_name(std::uint8_t* at, const std::string& name) {
    const std::size_t n = std::min(name.size(), name_bytes - 1);
    at[0] = static_cast<std::uint8_t>(n);
    std::memcpy(at + 1, name.data(), n);
}
std::string get_name(const std::uint8_t* at) {
    // The length is cut to 12 here as well, so a wrong length byte cannot lead the read into the
    // next field.
    return std::string(reinterpret_cast<const char*>(at) + 1, std::min<std::size_t>(at[0], name_bytes - 1));
}

// Takes a journal only if its size, magic and checksum all fit, and then only if k is a possible
// card number and both names pass own_pair_name with their extensions. `p` may already be filled
// in when the last test returns false, so it counts only after true.
bool read_journal(Parts& p) {
    dos::File file;
    dos::assign(file, correction_journal_name);
    dos::open_file(file, 1);
    if (dos::io_result() != 0) return false;
    Journal j{};
    // The file was opened in units of one byte, so its size is a count of bytes.
    const bool whole = dos::file_size(file) == static_cast<std::int32_t>(journal_size);
    if (whole) dos::read_block(file, j.data(), journal_size);
    dos::close_file(file);
    if (dos::io_result() != 0 || !whole) return false;
    if (std::memcmp(j.data(), magic, 4) != 0 ||
        get32(j.data() + journal_size - 4) != sum_of(j.data(), journal_size - 4))
        return false;
    std::size_t at = 4;
    p.record_name = get_name(j.data() + at);
    p.index_name = get_name(j.data() + at + name_bytes);
    at += 2 * name_bytes;
    p.k = static_cast<int>(get32(j.data() + at));
    at += 4;
    std::memcpy(p.before.data(), j.data() + at, ed::record_size);
    std::memcpy(p.after.data(), j.data() + at + ed::record_size, ed::record_size);
    std::memcpy(p.entry.data(), j.data() + at + 2 * ed::record_size, ed::entry_size);
    return p.k >= 0 && p.k < records::max_cards && records::own_pair_name(p.record_name, ".DTA") &&
           records::own_pair_name(p.index_name, ".IDX");
}

}  // namespace

void note_correction(const dos::File& record_file, const dos::File& index_file, int k,
                     const records::DataRecord& before, const records::DataRecord& after,
                     const records::IndexEntry& entry) {
    Journal j{};
    std::memcpy(j.data(), magic, 4);
    std::size_t at = 4;
    put_name(j.data() + at, record_file.name);
    put_name(j.data() + at + name_bytes, index_file.name);
    at += 2 * name_bytes;
    put32(j.data() + at, static_cast<std::uint32_t>(k));
    at += 4;
    std::memcpy(j.data() + at, before.data(), ed::record_size);
    std::memcpy(j.data() + at + ed::record_size, after.data(), ed::record_size);
    std::memcpy(j.data() + at + 2 * ed::record_size, entry.data(), ed::entry_size);
    // Comes last, as the sum covers every byte before it.
    put32(j.data() + journal_size - 4, sum_of(j.data(), journal_size - 4));
    dos::File file;
    dos::assign(file, correction_journal_name);
    dos::create_file(file, journal_size);
    dos::guard();
    dos::write_unit(file, j.data());
    dos::guard();
    dos::close_file(file);
    dos::guard();
    // The folder is synchronized after the file is closed, so that the journal's name is on the
    // disk too before the caller goes on to the pair.
    dos::sync_directory();
    dos::guard();
}

void drop_correction_journal() {
    // A status still waiting from before is set aside and put back at the end, so the outcome of
    // the erasing neither hides it nor replaces it.
    const std::uint16_t earlier = dos::io_result();
    dos::File file;
    dos::assign(file, correction_journal_name);
    dos::erase_file(file);
    // A journal that stays is harmless: its card no longer matches once the
    // pair changes again, and the next start drops it.
    dos::sync_directory();
    dos::io_result();
    dos::set_io_status(earlier);
}

void finish_pending_correction() {
    if (!dos::file_exists(correction_journal_name)) return;
    const std::uint16_t earlier = dos::io_result();
    Parts p;
    bool done = false;
    if (read_journal(p)) {
        records::RecordFiles pair;
        records::bind_pair(pair, p.record_name, p.index_name);
        dos::open_file(pair.record_file, ed::record_size);
        dos::open_file(pair.index_file, ed::entry_size);
        records::DataRecord card{};
        records::IndexEntry entry{};
        dos::seek_unit(pair.record_file, p.k);
        dos::read_unit(pair.record_file, card.data());
        dos::seek_unit(pair.index_file, p.k);
        dos::read_unit(pair.index_file, entry.data());
        // A stop can leave old card and old entry, new card and old entry, or both new; each file
        // is therefore tested by itself against both states. The journal holds no old entry, so
        // the entry is judged by its key texts.
        const bool in_progress = dos::io_result() == 0 && (card == p.before || card == p.after) &&
                                 (same_keys(entry, p.before) || same_keys(entry, p.after));
        if (in_progress) {
            // Both parts are written whichever of them was already new: writing the same bytes
            // again changes nothing and spares telling the cases apart.
            dos::seek_unit(pair.record_file, p.k);
            dos::write_unit(pair.record_file, p.after.data());
            dos::seek_unit(pair.index_file, p.k);
            dos::write_unit(pair.index_file, p.entry.data());
        }
        if (pair.record_file.fd >= 0) dos::close_file(pair.record_file);
        if (pair.index_file.fd >= 0) dos::close_file(pair.index_file);
        // A journal whose card is neither is stale: the pair moved on.
        done = dos::io_result() == 0;
    } else {
        done = true;  // cut short: nothing of the pair was written yet
    }
    dos::io_result();
    if (done) drop_correction_journal();
    dos::io_result();
    dos::set_io_status(earlier);
}

}  // namespace cardbase
