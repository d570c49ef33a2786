#include "cardbase/search.h"

#include "cardbase/delete_record.h"
#include "cardbase/enter_key.h"
#include "cardbase/list_records.h"
#include "cardbase/main_menu.h"
#include "cardbase/record_form.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/pairstore/correct.h"
#include "common/pairstore/scan.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
namespace ed = records::edition;
using namespace screen;

namespace {

// The number of cards, or -1 with a notice when the card file cannot be opened.
int counted_cards(records::RecordFiles& pair) {
    const auto counted = pairstore::card_count(pair);
    if (counted.is(pairstore::Counted::unreadable)) {
        unreadable_notice(counted.code);
        return -1;
    }
    // A measure or a close that failed is met by the next probe.
    pairstore::carry_failure(counted);
    return counted.value;
}

void search_prompt(std::string& key) {
    blank_area(105, 260, 629, 426);
    blank_area(528, 392, 630, 445);
    panel(140, 108, 500, 275, 2, 10, 0, 1);
    set_ink(colour::light_grey);
    dialogs::message_box(1, 152, 116, 488, 146, "");
    ink_black();
    draw_text(160, 126, t::search_caption);
    set_ink(colour::light_grey);
    label_box(t::search_key_caption.cells, 155, 150, 250, 176, t::search_key_caption);
    outline(152, 148, 253, 178);
    set_ink(colour::light_grey);
    dialogs::message_box(t::search_instruction.cells, 152, 216, 488, 266, t::search_instruction);
    ink_black();
    draw_text(centre_x(t::search_back), 246, t::search_back);
    set_ink(colour::yellow);
    do {
        key.clear();
        edit_line(0, 260, 159, 450, key);
    } while (key.empty());
}

void card_screen(const records::RecordFiles& pair, const records::DataRecord& record, int k) {
    auto& s = plat::screen();
    s.set_active_page(state.display_page);
    clear_screen();
    set_ink(colour::light_grey);
    double_frame(0, 0, 639, 479);
    record_header(t::search_caption, pair.record_name, k);
    show_record(record);
    set_ink(colour::light_grey);
    dialogs::bottom_line_box(t::browse_keys.cells, t::browse_keys);
    s.set_visual_page(state.display_page);
}

void end_notice() {
    panel(190, 185, 450, 290, 8, 7, 0, 5);
    set_ink(colour::yellow);
    draw_text(centre_x(t::search_end), 210, t::search_end);
    enter_key_notice(250, 236, 5, 15, t::search_end_enter);
}

// Corrects card k in place until the operator goes on with Ctrl-C; false
// when another window changed the card, which ends the search.
bool correct_in_place(records::RecordFiles& pair, records::DataRecord& record, records::IndexEntry& entry) {
    for (;;) {
        const int m = pairstore::card_position(pair);
        // Refused before anything is typed: the card would not be stored.
        const auto answer = pairstore::correction_blocked(pair);
        const std::string& in_way = answer.line;
        const pairstore::CorrectionBlock blocked = answer.outcome;
        if (blocked == pairstore::CorrectionBlock::history_in_the_way) {
            history_in_way_notice(t::not_corrected_head, in_way);
            // A pair that does not open again is met by the next read, as its failure.
            pairstore::carry_failure(pairstore::reopen_scan_at(pair, m));
            return true;
        }
        if (blocked != pairstore::CorrectionBlock::none) {
            bottom_notice(blocked == pairstore::CorrectionBlock::full   ? t::file_past_limit
                          : blocked == pairstore::CorrectionBlock::busy ? t::card_file_busy
                                                                        : t::journal_in_way);
            pairstore::carry_failure(pairstore::reopen_scan_at(pair, m));
            return true;
        }
        set_ink(colour::light_grey);
        dialogs::show_correction_prompt();
        if (!correct_record(record, m, pair, entry)) return false;
        set_ink(colour::light_grey);
        dialogs::bottom_line_box(t::browse_corrected.cells, t::browse_corrected);
        if (read_until({keys::ctrl_c, keys::enter}) == keys::ctrl_c) return true;
    }
}

}  // namespace

void browse_matches(records::RecordFiles& pair, std::string key) {
    if (key.size() > search_key_limit) key.resize(search_key_limit);
    const std::uint16_t earlier = dos::io_result();
    std::uint16_t failed = pairstore::open_scan(pair).code;
    std::uint8_t last = 0;
    records::IndexEntry entry{};
    records::DataRecord record{};
    while (failed == 0 && last != '0') {
        // An entry that cannot be read ends the scan: it would be read again
        // and again.
        const auto next = pairstore::next_entry(pair, entry.data());
        failed = next.code;
        if (!next.is(pairstore::Step::got)) break;
        const std::int32_t k = next.value;
        if (!key_matches(entry, key)) continue;
        // An entry without its card (an index longer than its card file) is
        // passed by: no card of another number is shown for it.
        const auto read = pairstore::read_card(pair, k, record.data());
        failed = read.code;
        const pairstore::Step card = read.outcome;
        if (card == pairstore::Step::missing) continue;
        if (card == pairstore::Step::shortened) bottom_notice(t::card_file_shortened);
        if (card != pairstore::Step::got) break;
        card_screen(pair, record, k);
        last = read_until({keys::enter, keys::ctrl_p, '0', '1', keys::ctrl_q});
        // A pair that may only be looked at: the card stays on the screen.
        while (pair.read_only && (last == keys::ctrl_q || last == '1')) {
            bottom_notice(t::read_only_pair);
            set_ink(colour::light_grey);
            dialogs::bottom_line_box(t::browse_keys.cells, t::browse_keys);
            last = read_until({keys::enter, keys::ctrl_p, '0', '1', keys::ctrl_q});
        }
        if (last == keys::ctrl_q) {
            pairstore::close_pair(pair);
            if (!delete_record(pair, k, record)) last = '0';
        } else if (last == '1') {
            if (!correct_in_place(pair, record, entry)) last = '0';
        } else if (last == keys::ctrl_p) {
            if (dialogs::wait_printer_ready(1)) print_record_screen();
        }
    }
    dos::code_of([&] { pairstore::close_pair(pair); });
    // Failures stay in the I/O status for the next probe, as every
    // unguarded one does; what the walk left on the way is not one.
    dos::set_io_status(failed != 0 ? failed : earlier);
    // A scan that a failed read stopped did not see every card: it says so.
    if (failed != 0) {
        unreadable_notice(failed);
        return;
    }
    end_notice();
}

void search_by_call_sign(records::RecordFiles& pair) {
    // A pair that may only be looked at is searched without the probe: its
    // folder may refuse the probe's file.
    if (!pair.read_only && !dosui::write_probe()) return;
    if (!pair.read_only) finish_pending_deletion();
    const int count = counted_cards(pair);
    if (count < 0) return;
    if (count == 0) {
        no_records_notice();
        return;
    }
    auto& s = plat::screen();
    s.set_active_page(state.display_page);
    s.set_visual_page(state.display_page);
    blank_area(530, 420, 627, 445);
    for (;;) {
        std::string key;
        search_prompt(key);
        dialogs::upcase_ascii_letters(key);
        if (key == "0") return;
        browse_matches(pair, key);
    }
}

}  // namespace cardbase
