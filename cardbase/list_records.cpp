/*
 * Lists the cards of a record pair one at a time and prints the one on display on request.
 * list_all_records opens the listing, shows the count, then lets next_card fill a single record
 * buffer that show_card draws before a key is read. Once the listing is open, both the empty case
 * and the end of the loop close it. print_record_screen reads no record: it repaints the card
 * already on the screen, so a card must have been drawn first.
 */
#include "cardbase/list_records.h"

#include "cardbase/enter_key.h"
#include "cardbase/record_form.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/pairstore/scan.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/printer.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
namespace ed = records::edition;
using namespace screen;

namespace {

// Waits three seconds and takes no key; show_card then clears the page for the first card.
void count_panel(const records::RecordFiles& pair, int count) {
    panel(10, 13, 230, 100, 5, 13, 0, 7);
    set_ink(colour::blue);
    std::string name_line(t::count_file_label.text);
    name_line += pair.record_name;
    draw_text(30, 37, name_line);
    set_ink(colour::brown);
    std::string count_line(t::count_label.text);
    count_line += std::to_string(count);
    count_line += t::count_unit.text;
    draw_text(30, 67, count_line);
    plat::delay_ms(3000);
}

// number counts from 0, and record_header adds one: position 0 is shown as 1.
void show_card(const records::RecordFiles& pair, const records::DataRecord& record, int number) {
    auto& s = plat::screen();
    s.set_active_page(state.display_page);
    clear_screen();
    set_ink(colour::light_grey);
    double_frame(0, 0, 639, 479);
    record_header(t::listing_caption, pair.record_name, number);
    set_ink(colour::yellow);
    show_record(record);
    set_ink(colour::light_grey);
    dialogs::bottom_line_box(t::listing_keys.cells, t::listing_keys);
    s.set_visual_page(state.display_page);
}

void closing_panel() {
    panel(190, 185, 450, 290, 8, 7, 0, 5);
    set_ink(colour::yellow);
    draw_text(centre_x(t::listing_end), 210, t::listing_end);
    enter_key_notice(230, 236, 5, 15, t::back_to_menu);
}

}  // namespace

void list_all_records(records::RecordFiles& pair) {
    // A pair that may only be looked at is listed without the probe: its
    // folder may refuse the probe's file.
    if (!pair.read_only && !dosui::write_probe()) return;
    const auto listing = pairstore::open_listing(pair);
    // A card file that cannot be opened or measured is met by the next probe.
    pairstore::carry_failure(listing);
    const int count = listing.value;
    // Zero and negative counts end alike. The listing is closed here because this return passes by
    // the close after the loop.
    if (count <= 0) {
        no_records_notice();
        pairstore::close_listing(pair);
        return;
    }
    count_panel(pair, count);
    // The number 0, not the character '0', so the loop starts.
    std::uint8_t last = 0;
    records::DataRecord record{};
    std::uint16_t failed = 0;
    while (last != '0') {
        const auto next = pairstore::next_card(pair, record.data());
        // Kept from each read, so after the loop it tells a failed read from a normal end.
        failed = next.code;
        // shortened is not got, so after this notice the next line ends the loop.
        if (next.is(pairstore::Step::shortened)) bottom_notice(t::card_file_shortened);
        if (!next.is(pairstore::Step::got)) break;
        show_card(pair, record, next.value);
        last = read_until({'0', keys::enter, keys::ctrl_p});
        // Ctrl-P goes on to the next card as Enter does, whether or not the printer became ready.
        if (last == keys::ctrl_p && dialogs::wait_printer_ready(1)) print_record_screen();
    }
    pairstore::close_listing(pair);
    // A listing that a failed read stopped did not show every card.
    if (failed != 0) {
        // Set after the close, so that the status holds the read's code whatever the close left
        // there.
        dos::set_io_status(failed);
        unreadable_notice(failed);
        return;
    }
    closing_panel();
}

void print_record_screen() {
    auto& s = plat::screen();
    ink_black();
    // In black these paint out the card screen's border; the printed page gets a shorter one,
    // ending at the footer.
    double_frame(0, 0, 639, 450);
    double_frame(0, 0, 639, 478);
    double_frame(0, 0, 639, 479);
    filled_frame(4, 2, 635, 34);
    s.set_fill(0);
    s.bar(4, 447, s.max_x(), 477);
    // Every label in its print form: black inside, white caption.
    for (int row = 1; row <= ed::field_count; ++row) {
        // Set anew for every row: label_box picks its print form only while the ink is black, and
        // it leaves white behind.
        ink_black();
        draw_field_label(row);
    }
    set_ink(colour::light_grey);
    outline(4, 2, 635, 34);
    s.set_colour(13);
    draw_text(centre_x(t::print_title), 14, t::print_title);
    set_ink(colour::light_grey);
    const int footer_top = ed::print_footer_top;
    outline(4, footer_top, 635, footer_top + 30);
    s.set_colour(11);
    draw_text(centre_x(t::print_footer), footer_top + 10, t::print_footer);
    s.set_colour(7);
    double_frame(0, 0, 639, footer_top + 30);
    print_screen(479);
    // Byte 12 is the ASCII form feed, which ends the printed page.
    printer_send_byte(12);
}

}  // namespace cardbase
