#include "cardbase/help_viewer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cardbase/enter_key.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
using namespace screen;

// Line k stands at 28k + line_y0, so the lines of this help run from y = 53 to 417; those of
// f3_help, with 17, run from 45 to 409. The texts are held by reference and must outlive the
// instance.
const HelpInstance f1_help{
    "HELP480.VGA", 14, 25, 0, t::help_f1_intro_title, t::help_f1_keys, t::help_f1_title, t::help_f1_missing};
const HelpInstance f3_help{
    "ED_HELP.DAT", 19, 17, 40, t::help_f3_intro_title, t::help_f3_keys, t::help_f3_title, t::help_f3_missing};

namespace {

// The viewer's states; 0 until a key it knows comes.
enum : int { no_key = 0, leave = 1, first = 3, last = 4, previous = 5, next = 6, stay = 8 };

void missing_file_notice(const HelpInstance& help) {
    beep();
    panel(170, 100, 470, 225, 8, 7, 0, 5);
    set_ink(colour::yellow);
    draw_text(centre_x(help.missing_file), 123, help.missing_file);
    draw_text(centre_x(t::help_missing_reason), 148, t::help_missing_reason);
    enter_key_notice(230, 171, 5, 15, t::help_missing_enter);
}

// `number` counts from 0 and is shown from 1. `colour` is set again before each part because the
// titles between them are drawn in black.
void show_page(const HelpInstance& help, const HelpPage& page, int number, int colour) {
    set_ink(colour);
    dialogs::clear_to_border();
    set_background(5);
    set_ink(colour);
    filled_frame(4, 2, 635, 33);
    ink_black();
    draw_text(19, 15, help.title);
    draw_text(565, 15, std::string(t::help_page_label) + std::to_string(number + 1));
    set_ink(colour);
    draw_help_page(help, page);
    // A message box but for its text, one row higher.
    set_ink(colour);
    filled_frame(4, 447, 635, 477);
    ink_black();
    // Centred by hand at 8 pixels a cell: a text of 50 cells starts at (640 - 400) / 2 = 120.
    draw_text((640 - 8 * help.key_help.cells) / 2, 457, help.key_help);
    set_ink(colour);
}

// Returns one of leave, first, last, previous or next; any other key leaves no_key and the loop
// reads again. The scan codes are tested after the characters and win if both match.
int read_state() {
    int state = no_key;
    while (state < leave || state > next) {
        read_key_event();
        state = no_key;
        if (key_char == keys::enter) state = next;
        if (key_char == keys::esc) state = leave;
        // By scan code alone, so the keypad works whatever Num Lock says.
        if (key_scan == keys::scan_home) state = first;
        if (key_scan == keys::scan_end) state = last;
        if (key_scan == keys::scan_pgup) state = previous;
        if (key_scan == keys::scan_pgdn) state = next;
    }
    return state;
}

void closing_panel() {
    panel(190, 120, 450, 225, 3, 11, 0, 7);
    set_ink(colour::yellow);
    draw_text(centre_x(t::help_end), 145, t::help_end);
    if (mono_display) {
        key_cap(230, 171, t::enter_key);
    } else {
        button(230, 171, 280, 195, 7, 15, 8);
        set_ink(colour::light_grey);
        outline(230, 171, 280, 195);
        set_ink(colour::blue);
        draw_text(235, 175, t::enter_key);
    }
    set_ink(colour::light_blue);
    draw_text(283, 175, t::help_end_enter);
    do {
        read_key_event();
    } while (key_char != keys::enter);
}

}  // namespace

bool test_open_help(dos::File& file) {
    // Only read, as every data file the program never writes. As the DOS
    // program did, a failure left in the status counts as the open's.
    dos::open_file_reading(file, help_page_size);
    const bool opened = dos::io_result() == 0;
    if (opened) dos::code_of([&] { dos::close_file(file); });
    return opened;
}

void draw_help_page(const HelpInstance& help, const HelpPage& page) {
    for (int k = 1; k <= help_lines; ++k) {
        const std::uint8_t* line = page.data() + help_line_size * (k - 1);
        const std::size_t length = std::min<std::size_t>(line[0], help_line_limit);
        draw_text(help.line_x, 28 * k + help.line_y0,
                  std::string_view(reinterpret_cast<const char*>(line + 1), length));
    }
}

int help_intro(const HelpInstance& help) {
    beep();
    panel(170, 110, 470, 250, 7, 15, 0, 6);
    const int title_x = centre_x_for_length(help.intro_title.cells);
    set_ink(colour::light_magenta);
    // The title is drawn twice, the first time one pixel up and to the left, so that the white
    // letters get a coloured edge.
    draw_text(title_x - 1, 139, help.intro_title);
    set_ink(colour::white);
    draw_text(title_x, 140, help.intro_title);
    set_ink(colour::light_cyan);
    key_cap(230, 176, t::enter_key);
    set_ink(colour::light_cyan);
    draw_text(283, 180, t::help_intro_enter);
    key_cap(230, 206, t::esc_key);
    set_ink(colour::light_cyan);
    draw_text(283, 210, t::help_intro_esc);
    ink_white();
    return read_until({keys::esc, keys::enter}) == keys::esc ? 1 : 2;
}

void view_help_pages(const HelpInstance& help) {
    dos::File file;
    dos::assign(file, help.file);
    if (!test_open_help(file)) {
        missing_file_notice(help);
        return;
    }
    int page = 0;
    int state = no_key;
    for (;;) {
        dos::open_file_reading(file, help_page_size);
        if (dos::io_result() == 0) break;
        if (dosui::ask_retry_abort() != 'R') return;
    }
    const int colour = ink();
    HelpPage buffer{};
    // The viewer's file steps are not guarded: a page that cannot be read
    // shows empty, and what failed is not left for the next menu item.
    const auto unguarded = [](auto&& call) {
        decltype(call()) value{};
        dos::code_of([&] { value = call(); });
        return value;
    };
    // The end of the file is judged where the last read left the position,
    // not by the page asked for: that is what ends the viewing at both ends.
    while (!unguarded([&] { return dos::at_end(file); }) && state != leave) {
        if (state != stay) {
            // A page that cannot be read shows empty, not the page before.
            buffer.fill(0);
            dos::code_of([&] {
                dos::seek_unit(file, page);
                dos::read_unit(file, buffer.data());
            });
            show_page(help, buffer, page, colour);
        }
        state = read_state();
        const int last_page = unguarded([&] { return dos::file_size(file); }) - 1;
        if (state == first) {
            if (page != 0) {
                dos::code_of([&] { dos::seek_unit(file, 0); });
                page = 0;
            } else {
                state = stay;
            }
        } else if (state == last) {
            page = last_page;
        } else if (state == previous) {
            if (page == 0) {
                state = stay;
            } else if (page == last_page) {
                dos::code_of([&] { dos::seek_unit(file, 0); });
                page = page - 1;
            } else {
                page = page - 1;
            }
        } else if (state == next) {
            page = page + 1;
        }
    }
    dos::code_of([&] { dos::close_file(file); });
    closing_panel();
}

// On the monochrome display f3_help is shifted right by its 40 pixels, since all its drawing is
// relative to this viewport.
void help_entry(const HelpInstance& help) {
    auto& s = plat::screen();
    s.set_viewport(mono_display ? help.mono_origin : 0, 0, s.max_x(), s.max_y(), true);
    ink_white();
    if (help_intro(help) == 2) view_help_pages(help);
}

}  // namespace cardbase
