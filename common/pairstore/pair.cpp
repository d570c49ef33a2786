#include "common/pairstore/pair.h"

#include <algorithm>

#include "common/pairstore/answer.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/pair_lock.h"

namespace pairstore {

namespace {

// Closes what is open of the pair; what a close gives is not asked for.
void close_open_files(Pair& pair) {
    dos::code_of([&] {
        if (pair.record_file.fd >= 0) dos::close_file(pair.record_file);
        if (pair.index_file.fd >= 0) dos::close_file(pair.index_file);
    });
}

// The index holds only copies of the key fields, so a lost index is made
// again from the cards.
void rebuild_index(Pair& pair) {
    dos::open_file(pair.record_file, record_unit(pair));
    dos::guard();
    dos::create_file(pair.index_file, entry_unit(pair));
    dos::guard();
    const std::int32_t cards = dos::file_size(pair.record_file);
    dos::guard();
    // Beyond the limit the pair cannot be used; its index is not written.
    carry_failure(complete_index(pair, std::min(cards, max_cards), 0));
    dos::guard();
    close_pair(pair);
    dos::guard();
}

}  // namespace

// A program stopped between a card and its entry leaves the index one
// short: the entries are copies of the cards' key fields, so they are made
// again. What fails here is left for the menu items to meet.
void complete_short_index(Pair& pair) {
    // Written under the lock, as every write; a busy folder leaves it for
    // the next open. Only a start's: no lock file is made for it.
    const WriteLock lock(false);
    if (lock.busy()) return;
    std::int32_t cards = 0, entries = 0;
    const std::uint16_t measured = dos::code_of([&] {
        dos::open_file(pair.record_file, record_unit(pair));
        dos::open_file(pair.index_file, entry_unit(pair));
        cards = dos::file_size(pair.record_file);
        entries = dos::file_size(pair.index_file);
    });
    dos::code_of([&] {
        if (measured == dos::code::none && entries < cards && cards <= max_cards &&
            !complete_index(pair, cards, entries).is(Completed::completed))
            dos::truncate_units(pair.index_file, entries);
    });
    close_open_files(pair);
}

namespace {

// Both files open for reading, and closed again; the status as it was.
Answer<Opening> test_open_reading(Pair& pair) {
    Steps steps;
    steps.run([&] {
        dos::open_file_reading(pair.record_file, record_unit(pair));
        dos::open_file_reading(pair.index_file, entry_unit(pair));
    });
    close_open_files(pair);
    return steps.answer(steps.ok() ? Opening::open : Opening::failed);
}

// A close that fails ends the program, as a guarded step does; a code the
// caller left in the status is not taken for its failure.
void close_guarded(dos::File& file) {
    if (const std::uint16_t code = dos::code_of([&] { dos::close_file(file); }); code != dos::code::none) {
        dos::set_io_status(code);
        dos::guard();
    }
}

}  // namespace

void bind_pair(Pair& pair, const Edition& edition, std::string record_name, std::string index_name) {
    pair.edition = &edition;
    pair.read_only = false;
    pair.record_name = std::move(record_name);
    pair.index_name = std::move(index_name);
    set_lock_file_like(pair.record_name);
    dos::assign(pair.record_file, pair.record_name);
    dos::assign(pair.index_file, pair.index_name);
}

void close_pair(Pair& pair) {
    dos::close_file(pair.record_file);
    dos::close_file(pair.index_file);
}

Answer<Opening> test_open_pair(Pair& pair) {
    Steps steps;
    steps.run([&] {
        dos::open_file(pair.record_file, record_unit(pair));
        dos::open_file(pair.index_file, entry_unit(pair));
    });
    if (!steps.ok()) return steps.answer(Opening::failed);
    close_guarded(pair.record_file);
    close_guarded(pair.index_file);
    return {Opening::open};
}

Answer<Opening> open_as_found(Pair& pair) {
    if (test_open_pair(pair).is(Opening::open)) {
        // Files that take writes in a folder that takes no new file: a
        // deletion's copies and a correction's journal could not be made.
        pair.read_only = !dos::folder_takes_files();
        return {Opening::open};
    }
    Answer<Opening> reading = test_open_reading(pair);
    pair.read_only = reading.is(Opening::open);
    return reading;
}

Answer<Opening> test_open_file(dos::File& file, std::uint32_t unit) {
    Steps steps;
    if (!steps.run([&] { dos::open_file(file, unit); })) return steps.answer(Opening::failed);
    close_guarded(file);
    return {Opening::open};
}

void create_pair(Pair& pair) {
    dos::create_file(pair.record_file, record_unit(pair));
    dos::guard();
    dos::close_file(pair.record_file);
    dos::guard();
    dos::create_file(pair.index_file, entry_unit(pair));
    dos::guard();
    dos::close_file(pair.index_file);
    dos::guard();
    // Their names too, before the first card goes into them.
    dos::sync_directory();
    dos::guard();
}

Answer<Completed> complete_index(Pair& pair, std::int32_t cards, std::int32_t entries) {
    if (cards > max_cards) return {Completed::not_completed};
    Bytes record(record_unit(pair)), entry(entry_unit(pair));
    Steps steps;
    for (std::int32_t k = entries; k < cards; ++k) {
        if (!steps.run([&] {
                dos::seek_unit(pair.record_file, k);
                dos::read_unit(pair.record_file, record.data());
            }))
            break;
        entry_of(*pair.edition, record.data(), entry.data());
        // A write after a failed seek would land on another entry.
        if (!steps.run([&] {
                dos::seek_unit(pair.index_file, k);
                if (dos::io_status() == dos::code::none) dos::write_unit(pair.index_file, entry.data());
            }))
            break;
    }
    return steps.answer(steps.ok() ? Completed::completed : Completed::not_completed);
}

std::string other_edition_refusal(const Pair& pair, const char* program) {
    return pair.record_name + " holds cards of edition " + std::to_string(3 - pair.edition->number) +
           ": open it with " + program + std::to_string(3 - pair.edition->number) + "; nothing was changed.";
}

Answer<Start> prepare_pair(Pair& pair) {
    Answer<Start> start;
    // Taken in case the start writes: a folder only looked at gets no lock file.
    const WriteLock lock(false);
    // Before anything is written, not even an index made from its cards.
    if (of_other_edition(*pair.edition, pair.record_name, pair.index_name))
        return {Start::refused, other_edition_code, other_edition_refusal(pair, "cardbase")};
    if (open_as_found(pair).is(Opening::open)) {
        // Another program's write is done by the time it lets the lock go;
        // a short index waits for the next start.
        if (!pair.read_only && !lock.busy()) complete_short_index(pair);
        return start;
    }
    if (lock.busy())
        return {Start::refused, dos::code::access_denied,
                pair.record_name +
                    " is being written by another program that does not finish; nothing was changed."};
    const std::uint16_t record_status = test_open_file(pair.record_file, record_unit(pair)).code;
    const std::uint16_t index_status = test_open_file(pair.index_file, entry_unit(pair)).code;
    if (record_status == dos::code::file_not_found && index_status == dos::code::file_not_found) {
        create_pair(pair);
    } else if (record_status == dos::code::none && index_status == dos::code::file_not_found) {
        rebuild_index(pair);
    } else if (record_status == dos::code::file_not_found) {
        start = {Start::refused, dos::code::file_not_found,
                 pair.index_name + " is here without its card file " + pair.record_name +
                     "; nothing was changed."};
    } else {
        const bool record_bad = record_status != 0;
        const std::uint16_t code = record_bad ? record_status : index_status;
        start = {Start::refused, code,
                 (record_bad ? pair.record_name : pair.index_name) +
                     " cannot be opened for reading and writing (DOS error " + std::to_string(code) +
                     "); nothing was changed."};
    }
    return start;
}

Answer<Made> make_pair(Pair& pair) {
    const WriteLock lock;
    if (lock.busy()) return {Made::busy};
    const bool cards_there = dos::file_exists(pair.record_name);
    const bool index_there = dos::file_exists(pair.index_name);
    if (const std::uint16_t s = dos::io_result(); s != 0) return {Made::refused, s};
    if (index_there && !cards_there) return {Made::index_alone, dos::code::file_not_found};
    if (cards_there && index_there) {
        // Both are there and would not open: say why.
        std::uint16_t s = test_open_file(pair.record_file, record_unit(pair)).code;
        if (s == 0) s = test_open_file(pair.index_file, entry_unit(pair)).code;
        return {s == dos::code::none ? Made::made : Made::refused, s};
    }
    if (cards_there) {
        dos::open_file(pair.record_file, record_unit(pair));
        if (dos::io_status() == 0) dos::create_new_file(pair.index_file, entry_unit(pair));
        // Measured only once both are open: a card "file" that is a folder
        // is told by its own code, not by the measure of a file never opened.
        if (dos::io_status() == 0) {
            const std::int32_t cards = std::min(dos::file_size(pair.record_file), max_cards);
            if (dos::io_status() == 0) carry_failure(complete_index(pair, cards, 0));
        }
    } else {
        dos::create_new_file(pair.record_file, record_unit(pair));
        if (dos::io_status() == 0) dos::create_new_file(pair.index_file, entry_unit(pair));
    }
    // The new names on the disk before the screen shows the pair as made:
    // cards added to it would go with them in a power cut.
    if (dos::io_status() == 0) dos::sync_directory();
    const std::uint16_t s = dos::io_result();
    if (s != 0) {
        const bool made_cards = !cards_there && pair.record_file.fd >= 0;
        const bool made_index = pair.index_file.fd >= 0;
        close_open_files(pair);
        // What this step made goes again, so that no half pair stays.
        dos::code_of([&] {
            if (made_cards) dos::erase_file(pair.record_file);
            if (made_index) dos::erase_file(pair.index_file);
        });
        return {Made::refused, s};
    }
    // Closing the new pair is guarded: files that cannot be closed end the
    // program.
    dos::close_file(pair.record_file);
    dos::guard();
    dos::close_file(pair.index_file);
    dos::guard();
    return {Made::made};
}

void create_card_file_when_missing(Pair& pair) {
    const WriteLock lock;
    if (lock.busy()) return;
    if (test_open_file(pair.record_file, record_unit(pair)).code != dos::code::file_not_found) return;
    dos::code_of([&] {
        dos::create_file(pair.record_file, record_unit(pair));
        dos::close_file(pair.record_file);
    });
}

dos::Owner owner_like(std::string_view name) {
    dos::Owner owner;
    if (dos::code_of([&] { owner = dos::owner_of(name); }) != dos::code::none) owner = dos::Owner{0600};
    return owner;
}

Answer<Counted, std::int32_t> card_count(Pair& pair) {
    Steps steps;
    if (!steps.run([&] { dos::open_file_reading(pair.record_file, record_unit(pair)); }))
        return steps.answer(Counted::unreadable, std::int32_t{-1});
    std::int32_t count = 0;
    steps.run([&] { count = dos::file_size(pair.record_file); });
    steps.run([&] { dos::close_file(pair.record_file); });
    return steps.answer(Counted::counted, count);
}

}  // namespace pairstore
