#include "common/pairstore/correct.h"

#include <algorithm>

#include "common/pairstore/change_point.h"
#include "common/pairstore/compact.h"
#include "common/pairstore/correction_journal.h"
#include "common/pairstore/history.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"

namespace pairstore {

namespace {

// Under the lock: a journal of this edition is finished and dropped; true
// when no TEMP.COR stands then.
bool no_journal_left(const Edition& edition) {
    if (journal_origin(edition, dos::NameCase::any) == JournalOrigin::none) return true;
    finish_pending_correction(edition);
    return journal_origin(edition, dos::NameCase::any) == JournalOrigin::none;
}

// Closes both files of a change that does not go ahead, the status as it was.
void close_untouched(Pair& pair) {
    dos::code_of([&] { close_pair(pair); });
}

}  // namespace

Answer<Correction> correct_card(Pair& pair, std::int32_t k, const std::uint8_t* shown,
                                const std::uint8_t* record, const std::uint8_t* entry) {
    const std::uint32_t R = record_unit(pair), E = entry_unit(pair);
    const WriteLock lock;
    if (lock.busy()) return Correction::busy;
    if (!finish_pending_deletion() && deletion_due_elsewhere(pair)) return Correction::busy;
    // Under the lock a journal is a dead program's: this edition's is
    // finished (its card may be this one), any other stays in the way. A
    // look that fails ends the program, as every step here, and so does one
    // of ours that could not be finished.
    if (dos::standing(correction_journal_name) != dos::Standing::missing) {
        dos::guard();
        finish_pending_correction(*pair.edition);
        const dos::Standing left = dos::standing(correction_journal_name);
        dos::guard();
        if (left != dos::Standing::missing) {
            if (journal_origin(*pair.edition, dos::NameCase::any) == JournalOrigin::own) {
                dos::set_io_status(dos::code::access_denied);
                dos::guard();
            }
            return Correction::journal_in_the_way;
        }
    }
    dos::guard();
    // Opened anew: the files under the pair's names now, whatever another
    // program renamed over them since the card was read.
    dos::open_file(pair.record_file, R);
    dos::guard();
    dos::open_file(pair.index_file, E);
    dos::guard();
    const std::int32_t cards = dos::file_size(pair.record_file);
    dos::guard();
    Bytes before(R);
    if (k < cards) {
        dos::seek_unit(pair.record_file, k);
        dos::guard();
        dos::read_unit(pair.record_file, before.data());
        dos::guard();
    }
    if (k >= cards || !std::equal(before.begin(), before.end(), shown)) {
        close_untouched(pair);
        return Correction::moved;
    }
    const Answer<Kept> kept = before_change({ChangeKind::correction, pair, k, before, {record, R}});
    if (kept.is(Kept::not_history)) {
        close_untouched(pair);
        return {Correction::history_in_the_way, dos::code::none, kept.line};
    }
    // A card that cannot be kept ends the program, as every step here.
    if (kept.is(Kept::failed)) {
        dos::set_io_status(kept.code);
        dos::guard();
    }
    // The card and its entry are two writes: the journal lets the next start
    // finish them if the program ends between the two.
    note_correction(pair, k, before.data(), record, entry);
    dos::seek_unit(pair.record_file, k);
    dos::guard();
    dos::seek_unit(pair.index_file, k);
    dos::guard();
    dos::write_unit(pair.record_file, record);
    dos::guard();
    dos::write_unit(pair.index_file, entry);
    dos::guard();
    dos::close_file(pair.record_file);
    dos::guard();
    dos::close_file(pair.index_file);
    dos::guard();
    drop_correction_journal();
    dos::open_file(pair.record_file, R);
    dos::guard();
    dos::open_file(pair.index_file, E);
    dos::guard();
    dos::seek_unit(pair.record_file, k + 1);
    dos::guard();
    dos::seek_unit(pair.index_file, k + 1);
    dos::guard();
    return Correction::corrected;
}

Answer<CorrectionBlock> correction_blocked(Pair& pair) {
    // Any case: the journal is made new, which a twin in another case would
    // refuse; better the notice before the card is typed. Another program
    // correcting now holds the lock while its journal stands.
    if (journal_origin(*pair.edition, dos::NameCase::any) != JournalOrigin::none) {
        const WriteLock lock;
        if (lock.busy()) return CorrectionBlock::busy;
        if (!no_journal_left(*pair.edition)) return CorrectionBlock::journal_in_the_way;
    }
    if (auto place = history_in_the_way(pair); place.is(HistoryPlace::in_the_way))
        return {CorrectionBlock::history_in_the_way, dos::code::none, std::move(place.line)};
    const std::int32_t cards = card_count(pair).value;
    // The correction's steps are guarded: they begin from a clear status,
    // whatever the scan left in it (told on its own line already).
    dos::io_result();
    if (cards > max_cards) return CorrectionBlock::full;
    return CorrectionBlock::none;
}

void finish_pending_correction(const Edition& edition) {
    // Looked for at every start, by the exact name: the program makes its
    // journal in capitals, and a twin in another case is not its own to
    // finish (nor a reason to list the folder).
    if (journal_origin(edition, dos::NameCase::exact) != JournalOrigin::own) return;
    // Written and dropped under the lock: one there while the lock is ours
    // was left by a program that ended.
    const WriteLock lock;
    if (lock.busy()) return;
    JournalNote note;
    Pair pair;
    Bytes card, entry;
    bool whole = false;
    const std::uint16_t unread = dos::code_of([&] {
        whole = read_correction_journal(edition, note);
        if (!whole) return;
        bind_pair(pair, edition, note.record_name, note.index_name);
        dos::open_file(pair.record_file, static_cast<std::uint32_t>(edition.record_size));
        dos::open_file(pair.index_file, static_cast<std::uint32_t>(edition.entry_size));
        card.resize(note.before.size());
        entry.resize(note.entry.size());
        dos::seek_unit(pair.record_file, note.k);
        dos::read_unit(pair.record_file, card.data());
        dos::seek_unit(pair.index_file, note.k);
        dos::read_unit(pair.index_file, entry.data());
    });
    bool done = true;  // cut short: nothing of the pair was written yet
    if (whole) {
        const bool in_progress = unread == dos::code::none && (card == note.before || card == note.after) &&
                                 (same_keys(edition, entry.data(), note.before.data()) ||
                                  same_keys(edition, entry.data(), note.after.data()));
        Steps steps;
        if (in_progress) {
            // Each step only after the one before went well: a write after a
            // failed seek would land on another card.
            steps.run([&] { dos::seek_unit(pair.record_file, note.k); });
            steps.then([&] { dos::write_unit(pair.record_file, note.after.data()); });
            steps.then([&] { dos::seek_unit(pair.index_file, note.k); });
            steps.then([&] { dos::write_unit(pair.index_file, note.entry.data()); });
        }
        steps.run([&] {
            if (pair.record_file.fd >= 0) dos::close_file(pair.record_file);
            if (pair.index_file.fd >= 0) dos::close_file(pair.index_file);
        });
        // A journal whose card is neither is stale: the pair moved on.
        done = steps.ok();
    }
    if (done) drop_correction_journal();
}

}  // namespace pairstore
