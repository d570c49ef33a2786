#include "common/pairstore/compact.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "common/pairstore/answer.h"
#include "common/pairstore/change_point.h"
#include "common/pairstore/import.h"
#include "common/pairstore/marker_file.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"

namespace pairstore {

namespace {

constexpr const char* marker_signature = "CARDBASE DELETION";
constexpr const char* marker_end = "END";
// Cards and entries are copied this many at a time.
constexpr std::int32_t block_units = 1024;

// The markers name the pair and the program that made them, so that no
// other program acts on them while it runs. Markers of before had no
// program line.
std::string marker_text(std::string_view record_name, std::string_view index_name, long pid) {
    std::string text;
    const std::string maker = pid > 0 ? "PID " + std::to_string(pid) : std::string();
    for (std::string_view line : {std::string_view(marker_signature), record_name, index_name,
                                  std::string_view(maker), std::string_view(marker_end)}) {
        if (line.empty()) continue;
        text += line;
        text += "\r\n";
    }
    return text;
}

// True while the program of that number runs, this one aside.
bool another_alive(long pid) {
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The "renames due" marker is flushed before any rename; the "begun" one
// need not be: lost in a power cut, it only leaves work files behind that
// the next deletion refuses to take over.
void write_marker(const char* marker, const Pair& pair, bool flush) {
    dos::File file;
    dos::assign(file, marker);
    // Made new: a file planted under the marker's name is never written through.
    dos::create_new_text(file);
    dos::write_text(file, marker_text(pair.record_name, pair.index_name, static_cast<long>(::getpid())));
    if (!flush) file.written = false;
    dos::close_file(file);
}

// A marker as found: whole, written by this program but cut short by a stop
// (then it has not done its part yet), or of another origin.
struct Marker {
    enum { absent, whole, cut_short, foreign } state = absent;
    std::string record_name, index_name;
    long pid = 0;  // its maker, 0 when not known
};

// A look that fails is the steps' failure; a marker that cannot be read is
// not ours to act on.
Marker read_marker(Steps& steps, const char* name) {
    Marker m;
    const MarkerBytes found = read_marker_file(steps, name, 96, MarkerOpen::writing);
    if (found.state == MarkerBytes::absent) return m;
    m.state = Marker::foreign;
    if (found.state != MarkerBytes::read) return m;
    const std::string& bytes = found.bytes;
    const std::string signature = std::string(marker_signature) + "\r\n";
    if (bytes.compare(0, signature.size(), signature) != 0) {
        // Nothing but the start of the first line: stopped while it was written.
        if (signature.compare(0, bytes.size(), bytes) == 0) m.state = Marker::cut_short;
        return m;
    }
    m.state = Marker::cut_short;
    const std::size_t first = signature.size();
    const std::size_t second = bytes.find("\r\n", first);
    if (second == std::string::npos) return m;
    const std::size_t third = bytes.find("\r\n", second + 2);
    if (third == std::string::npos) return m;
    m.record_name = bytes.substr(first, second - first);
    m.index_name = bytes.substr(second + 2, third - second - 2);
    // Names that are not of a card pair would move files this program does
    // not own: such a marker is not acted on.
    if (!own_pair_name(m.record_name, ".DTA") || !own_pair_name(m.index_name, ".IDX")) {
        m.state = Marker::foreign;
        return m;
    }
    const std::string pid_line = "PID ";
    if (bytes.compare(third + 2, pid_line.size(), pid_line) == 0) {
        const std::size_t fourth = bytes.find("\r\n", third + 2);
        if (fourth == std::string::npos) return m;
        const std::string digits =
            bytes.substr(third + 2 + pid_line.size(), fourth - third - 2 - pid_line.size());
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return m;
        m.pid = std::stol(digits);
    }
    if (bytes == marker_text(m.record_name, m.index_name, m.pid)) m.state = Marker::whole;
    return m;
}

void erase(const char* name) {
    dos::File file;
    dos::assign(file, name);
    dos::erase_file(file);
}

// Removes the named files that are there; false when one of them stays
// (a look that fails counts as one that stays).
bool erase_present(std::initializer_list<const char*> names) {
    bool all = true;
    for (const char* name : names) {
        const std::uint16_t code = dos::code_of([&] {
            if (dos::file_exists(name)) erase(name);
        });
        if (code != dos::code::none) all = false;
    }
    return all;
}

// Undoes a deletion before its renames: the "renames due" marker first, then
// the copies, the "begun" marker last, so that whatever stops this leaves
// the copies marked as ours. False when the "renames due" marker stays: the
// next start then finishes the deletion, its copies being whole.
bool undo_deletion() {
    if (!erase_present({renames_marker_name})) return false;
    if (erase_present({work_record_name, work_index_name})) erase_present({begun_marker_name});
    dos::code_of([] { dos::sync_directory(); });
    return true;
}

// Puts the whole copies in place of the pair's files; false when one of
// them could not be.
bool rename_copies(const std::string& record_name, const std::string& index_name) {
    const std::pair<const char*, const std::string*> moves[] = {{work_record_name, &record_name},
                                                                {work_index_name, &index_name}};
    for (const auto& move : moves) {
        const std::uint16_t code = dos::code_of([&move] {
            if (!dos::file_exists(move.first)) return;  // put in place already
            dos::File file;
            dos::assign(file, move.first);
            dos::replace_file(file, *move.second);
        });
        if (code != dos::code::none) return false;
    }
    return true;
}

// The copy of a card or an entry: every field's length cut to its capacity,
// so that nothing read from elsewhere points past its field.
void cut_lengths(const Edition& e, std::uint8_t* unit, std::size_t unit_size, int fields) {
    for (int i = 0; i < fields; ++i) {
        const records::Field& f = e.fields[static_cast<std::size_t>(i)];
        if (static_cast<std::size_t>(f.offset + 1 + f.capacity) > unit_size) continue;
        unit[f.offset] = std::min<std::uint8_t>(unit[f.offset], static_cast<std::uint8_t>(f.capacity));
    }
}

// Copies units [0, count) of `from` to `to` without unit k, in blocks.
void copy_without(const Edition& e, dos::File& from, dos::File& to, std::size_t N, std::int32_t count,
                  std::int32_t k, int fields, Steps& steps) {
    Bytes block(static_cast<std::size_t>(block_units) * N);
    for (std::int32_t start = 0; start < count && steps.ok(); start += block_units) {
        const std::int32_t n = std::min(block_units, count - start);
        if (!steps.run([&] { dos::read_block(from, block.data(), static_cast<std::size_t>(n)); })) break;
        for (std::int32_t i = 0; i < n; ++i) cut_lengths(e, block.data() + i * N, N, fields);
        const std::int32_t skip = k - start;
        steps.run([&] {
            if (skip < 0 || skip >= n) {
                dos::write_block(to, block.data(), static_cast<std::size_t>(n));
            } else {
                if (skip > 0) dos::write_block(to, block.data(), static_cast<std::size_t>(skip));
                if (skip + 1 < n)
                    dos::write_block(to, block.data() + (skip + 1) * N,
                                     static_cast<std::size_t>(n - skip - 1));
            }
        });
    }
}

// The new card file: every whole card but card k, whose bytes `gone` gets.
// A partial card at the end of the old file is left behind.
void copy_cards(Pair& pair, std::int32_t k, std::int32_t& cards, Bytes& gone, Steps& steps) {
    const Edition& e = *pair.edition;
    dos::File work;
    dos::assign(work, work_record_name);
    // The new files keep what the user set on the old ones: a private pair stays private.
    steps.run([&] {
        dos::create_new_file(work, static_cast<std::uint32_t>(e.record_size), owner_like(pair.record_name));
    });
    steps.then([&] { dos::open_file(pair.record_file, static_cast<std::uint32_t>(e.record_size)); });
    steps.then([&] { cards = dos::file_size(pair.record_file); });
    if (steps.ok() && k < cards)
        steps.run([&] {
            dos::seek_unit(pair.record_file, k);
            dos::read_unit(pair.record_file, gone.data());
            dos::seek_unit(pair.record_file, 0);
        });
    if (steps.ok())
        copy_without(e, pair.record_file, work, static_cast<std::size_t>(e.record_size), cards, k,
                     static_cast<int>(e.fields.size()), steps);
    steps.run([&] { dos::close_file(pair.record_file); });
    steps.run([&] { dos::close_file(work); });
}

// The new index: the entries of the remaining cards only. Entries beyond
// the cards are dropped; cards without an entry get one from their keys.
void copy_entries(Pair& pair, std::int32_t k, std::int32_t cards, Steps& steps) {
    const Edition& e = *pair.edition;
    dos::File work;
    dos::assign(work, work_index_name);
    steps.run([&] {
        dos::create_new_file(work, static_cast<std::uint32_t>(e.entry_size), owner_like(pair.index_name));
    });
    std::int32_t entries = 0;
    steps.then([&] { dos::open_file(pair.index_file, static_cast<std::uint32_t>(e.entry_size)); });
    steps.then([&] { entries = std::min(dos::file_size(pair.index_file), cards); });
    if (steps.ok())
        copy_without(e, pair.index_file, work, static_cast<std::size_t>(e.entry_size), entries, k,
                     e.key_count, steps);
    steps.run([&] { dos::close_file(pair.index_file); });
    if (steps.ok() && entries < cards) {
        steps.run([&] { dos::open_file(pair.record_file, static_cast<std::uint32_t>(e.record_size)); });
        Bytes card(static_cast<std::size_t>(e.record_size)), entry(static_cast<std::size_t>(e.entry_size));
        for (std::int32_t i = entries; i < cards && steps.ok(); ++i) {
            if (i == k) continue;
            if (!steps.run([&] {
                    dos::seek_unit(pair.record_file, i);
                    dos::read_unit(pair.record_file, card.data());
                }))
                break;
            entry_of(e, card.data(), entry.data());
            steps.run([&] { dos::write_unit(work, entry.data()); });
        }
        steps.run([&] { dos::close_file(pair.record_file); });
    }
    steps.run([&] { dos::close_file(work); });
}

}  // namespace

bool finish_pending_deletion() {
    // An import stopped on the way is cut back first, before anything reads or writes the pair.
    finish_pending_import();
    Steps steps;
    // Nothing there: the usual case, looked at without the lock and by the
    // exact names, as the program makes its markers in capitals: a twin in
    // another case is not its own to finish, and is simply not seen.
    bool marked = false;
    if (!steps.run([&] {
            marked = dos::file_exists(renames_marker_name, dos::NameCase::exact) ||
                     dos::file_exists(begun_marker_name, dos::NameCase::exact);
        }))
        return false;
    if (!marked) return true;
    const WriteLock lock;
    if (lock.busy()) return false;
    const Marker due = read_marker(steps, renames_marker_name);
    const Marker start = read_marker(steps, begun_marker_name);
    if (!steps.ok()) return false;
    if (another_alive(due.pid) || another_alive(start.pid))
        return false;  // a running program's: its own to finish
    if (due.state == Marker::whole) {
        // Both copies were whole before this marker was written.
        const bool clean = rename_copies(due.record_name, due.index_name) &&
                           erase_present({renames_marker_name, begun_marker_name});
        dos::code_of([] { dos::sync_directory(); });
        return clean;
    }
    if (due.state == Marker::foreign || start.state == Marker::foreign)
        return false;  // not this program's markers: not ours to act on
    if (start.state == Marker::whole) {
        if (!undo_deletion()) return false;
        // A look that fails answers that the file is there.
        bool gone = false;
        dos::code_of([&] {
            gone = !dos::file_exists(work_record_name) && !dos::file_exists(work_index_name) &&
                   !dos::file_exists(begun_marker_name);
        });
        return gone;
    }
    if (start.state == Marker::cut_short) {
        // Stopped before any copy was begun: work files there are not ours.
        const bool clean = erase_present({renames_marker_name, begun_marker_name});
        dos::code_of([] { dos::sync_directory(); });
        return clean;
    }
    return due.state == Marker::absent;
}

bool deletion_due_elsewhere(const Pair& pair) {
    Steps looked;
    const Marker due = read_marker(looked, renames_marker_name);
    return due.state == Marker::whole && another_alive(due.pid) &&
           (same_name(due.record_name, pair.record_name) || same_name(due.index_name, pair.index_name));
}

namespace {

// Card k as it stands in the card file under the pair's name now; false
// when the file holds no card k or cannot be read. Run as one step: the
// code is that of the last call that failed.
bool card_now(Pair& pair, std::int32_t k, Bytes& card) {
    dos::open_file(pair.record_file, record_unit(pair));
    if (dos::io_status() != 0) return false;
    const std::int32_t cards = dos::file_size(pair.record_file);
    const bool there = dos::io_status() == 0 && k >= 0 && k < cards;
    if (there) {
        dos::seek_unit(pair.record_file, k);
        dos::read_unit(pair.record_file, card.data());
    }
    dos::close_file(pair.record_file);
    return there && dos::io_status() == 0;
}

}  // namespace

Answer<Still> card_is_still(Pair& pair, std::int32_t k, const std::uint8_t* shown) {
    Bytes card(static_cast<std::size_t>(pair.edition->record_size));
    bool read = false;
    std::uint16_t failed = dos::code_of([&] { read = card_now(pair, k, card); });
    // No card k is a card moved, not a failure.
    if (failed == dos::code::short_read || failed == dos::code::file_not_found) failed = dos::code::none;
    if (failed != dos::code::none) return {Still::unreadable, failed, dos::failure_line(failed)};
    return {read && std::equal(card.begin(), card.end(), shown) ? Still::same : Still::moved};
}

Answer<Compaction> compact_pair(Pair& pair, std::int32_t k, const std::uint8_t* shown) {
    const WriteLock lock;
    if (lock.busy()) return {Compaction::busy};
    finish_pending_deletion();
    if (shown != nullptr) {
        const Answer<Still> still = card_is_still(pair, k, shown);
        if (still.is(Still::unreadable)) return {Compaction::failed, still.code, still.line};
        if (still.is(Still::moved)) return {Compaction::moved};
    }
    Steps steps;
    // A work file or marker that is still there is not one of ours: the
    // copies are never made over it.
    for (const char* name : {work_record_name, work_index_name, begun_marker_name, renames_marker_name}) {
        bool there = false;
        if (!steps.run([&] { there = dos::file_exists(name); })) return steps.answer(Compaction::failed);
        if (there || same_name(pair.record_name, name) || same_name(pair.index_name, name))
            return {Compaction::in_the_way, dos::code::none, name};
    }
    // Past the limit no card number reaches the end of the file; adding
    // refuses such a file, and so does this, before any copy is made.
    if (card_count(pair).value > max_cards) return {Compaction::full};
    steps.run([&] { write_marker(begun_marker_name, pair, false); });
    std::int32_t cards = 0;
    Bytes gone(static_cast<std::size_t>(pair.edition->record_size));
    if (steps.ok()) copy_cards(pair, k, cards, gone, steps);
    if (steps.ok()) copy_entries(pair, k, cards, steps);
    bool renames_marked = false;
    if (steps.ok() && k < cards) {
        const Answer<Kept> kept = before_change({ChangeKind::deletion, pair, k, gone, {}});
        if (kept.is(Kept::not_history)) {
            undo_deletion();
            return {Compaction::history_in_the_way, dos::code::none, kept.line};
        }
        steps.note(kept);
    }
    if (steps.ok()) {
        renames_marked = true;
        steps.run([&] {
            write_marker(renames_marker_name, pair, true);
            dos::sync_directory();
        });
    }
    if (!steps.ok()) {
        // Without its "renames due" marker a stopped deletion is undone.
        const bool undone = undo_deletion() || !renames_marked;
        return steps.answer(undone ? Compaction::failed : Compaction::pending);
    }
    // From here on the new pair is due: a stop leaves it for the next start.
    dos::File work;
    dos::assign(work, work_record_name);
    if (!steps.run([&] { dos::replace_file(work, pair.record_name); })) {
        // A failure after the rename itself (the folder's flush) has put the
        // new card file in place already: then only forward.
        bool replaced = false;
        const std::uint16_t look = dos::code_of([&] { replaced = !dos::file_exists(work_record_name); });
        if (look == dos::code::none && !replaced)
            return steps.answer(undo_deletion() ? Compaction::failed : Compaction::pending);
    }
    // Once more, then the next start.
    if (!rename_copies(pair.record_name, pair.index_name) &&
        !rename_copies(pair.record_name, pair.index_name))
        return steps.answer(Compaction::pending);
    // Markers left by a stop here only say what is done already.
    erase_present({renames_marker_name, begun_marker_name});
    return steps.answer(Compaction::deleted);
}

}  // namespace pairstore
