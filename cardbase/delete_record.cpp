/*
 * Asks whether the shown card is to go and, on Ctrl-C, has compact_pair write the pair again
 * without it. On both answers the scan is reopened, and after a compaction this comes before any
 * notice. The outcome then picks the notice and the result: true lets the browsing go on, false
 * ends it.
 */
#include "cardbase/delete_record.h"

#include "cardbase/enter_key.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/pairstore/scan.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"

namespace cardbase {

namespace t = texts::cardbase;
using namespace screen;

namespace {

void outlined_key(int x, int y, const texts::ScreenText& label) {
    key_cap(x, y, label);
    if (!mono_display) {
        set_ink(colour::brown);
        outline(x, y, x + 50, y + 24);
    }
    // Light cyan is left set on purpose: delete_record draws the words beside the keys without
    // choosing an ink.
    set_ink(colour::light_cyan);
}

}  // namespace

bool delete_record(records::RecordFiles& pair, int k, const records::DataRecord& shown) {
    beep();
    beep();
    panel(168, 112, 472, 255, 7, 15, 0, 6);
    set_ink(colour::yellow);
    dialogs::message_box(t::delete_question.cells, 180, 120, 460, 150, t::delete_question);
    set_ink(colour::light_cyan);
    outlined_key(210, 171, t::ctrl_key);
    outlined_key(265, 171, t::c_key);
    outlined_key(235, 201, t::esc_key);
    draw_text(318, 175, t::delete_ctrl_c);
    draw_text(293, 205, t::delete_esc);
    ink_white();
    // A pair that does not open again is not carried: the next read meets
    // the file that did not open.
    if (read_until({keys::ctrl_c, keys::esc}) == keys::esc) {
        pairstore::reopen_scan_at(pair, k + 1);
        return true;
    }
    ink_white();
    panel(162, 122, 478, 238, 5, 13, 0, 3);
    set_ink(colour::brown);
    draw_text(centre_x_for_length(t::deleting_line1.cells), 160, t::deleting_line1);
    set_ink(colour::blue);
    draw_text(centre_x_for_length(t::deleting_line2.cells), 185, t::deleting_line2);
    // The bytes of the shown card go along because the deletion holds only while card k is still
    // that card; otherwise the outcome is moved.
    const auto answer = compact_pair(pair, k, shown.data());
    const std::string& blocking = answer.line;
    // A deletion closes the gap, so the following card takes number k. With k = 4, old card 5 is
    // read next at 4 after a deletion, but at 5 when card 4 stayed.
    pairstore::reopen_scan_at(pair, answer.is(Compaction::deleted) ? k : k + 1);
    switch (answer.outcome) {
        case Compaction::deleted:
            return true;
        case Compaction::failed:
            bottom_notice(t::not_deleted);
            return true;
        case Compaction::full:
            bottom_notice(t::file_past_limit);
            return true;
        case Compaction::in_the_way: {
            std::string line(t::in_way_head.text);
            line += blocking;
            line += t::in_way_tail.text;
            bottom_notice(line);
            return true;
        }
        case Compaction::history_in_the_way:
            history_in_way_notice(t::in_way_head, blocking);
            return true;
        // From here on the cases break to the false at the end instead of returning true.
        case Compaction::pending:
            bottom_notice(t::deletion_pending);
            break;
        case Compaction::moved:
            bottom_notice(t::card_changed);
            break;
        case Compaction::busy:
            bottom_notice(t::card_file_busy);
            break;
    }
    return false;
}

}  // namespace cardbase
