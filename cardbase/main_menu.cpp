/*
 * Runs the main menu and the ways out of the program. main_menu draws the screen, moves a
 * highlight over five buttons while the clock runs, and returns the choice as a character; the
 * highlighted item goes back into state.menu_item, so the menu reopens on the same button.
 * highlight and remove_highlight work as a pair, on the monochrome display through the one image
 * in state, so a highlight has to be removed before another is set. leave_on_close is the other
 * path: it asks, closes the pair's open files, shows the closing screen and ends the program.
 */
#include "cardbase/main_menu.h"

#include "cardbase/clock.h"
#include "cardbase/enter_key.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "cardbase/tune.h"
#include "common/dialogs/dialogs.h"
#include "common/dialogs/over_screen.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardbase {

namespace t = texts::cardbase;
using namespace screen;

namespace {

plat::Framebuffer& fb() { return plat::screen(); }

constexpr int menu_top = 37;

void draw_captions() { draw_text(2, 46, t::menu_captions); }

// On the monochrome display the button's pixels are saved first and then put back complemented;
// remove_highlight needs that saved copy. In colour the button is drawn with its last two colours
// swapped, and the captions go on after it.
void highlight(int item) {
    if (mono_display) {
        fb().get_image(button_left[item], menu_top, button_right[item], 64, state.highlight_image.data());
        fb().put_image(button_left[item], menu_top, state.highlight_image.data(),
                       state.highlight_image.size(), plat::PutMode::complement);
    } else {
        button(button_left[item], menu_top, button_right[item], 65, 7, 8, 15);
        draw_captions();
    }
}

// In colour this draws the button without its caption. The highlight call that follows in
// main_menu draws all captions again.
void remove_highlight(int item) {
    if (mono_display) {
        fb().put_image(button_left[item], menu_top, state.highlight_image.data(),
                       state.highlight_image.size(), plat::PutMode::copy);
    } else {
        button(button_left[item], menu_top, button_right[item], 65, 7, 15, 8);
    }
}

}  // namespace

// Counts the bytes that take a cell of their own, 32 to 126 and 160 to 214; other bytes add no
// width, so centring by size() would be off for texts that hold them.
int hint_cells(std::string_view text) {
    int n = 0;
    for (char ch : text) {
        // Where char is signed, byte 160 would read as -96 and miss its range.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 32 && c <= 126) || (c >= 160 && c <= 214)) ++n;
    }
    return n;
}

void show_menu_hint(int item) {
    ink_white();
    set_ink(colour::light_grey);
    filled_frame(4, 447, 635, 477);
    ink_black();
    // Any other item leaves the hint bar empty.
    if (item >= 1 && item <= 5) {
        const std::string_view hint = t::menu_hints[item - 1];
        draw_text(centre_x_for_length(hint_cells(hint)), 457, hint);
    }
    ink_white();
}

// month counts from 1 and weekday from 0. A month out of range leaves its name out but keeps both
// spaces; a weekday out of range gives an empty text.
DateTexts format_date(int year, int month, int day, int weekday) {
    DateTexts out;
    out.date = std::to_string(day);
    out.date += ' ';
    if (month >= 1 && month <= 12) out.date += t::month_names[month - 1];
    out.date += ' ';
    // The year is given in the Buddhist Era: 2024 becomes 2567.
    out.date += std::to_string(year + 543);
    if (weekday >= 0 && weekday <= 6) out.weekday = t::weekday_names[weekday];
    return out;
}

// Leaves fill 3 and colour 3 behind, so a caller that draws next must set its own ink.
void blank_area(int x1, int y1, int x2, int y2) {
    fb().set_fill(0);
    fb().bar(x1, y1, x2, y2);
    fb().set_fill(3);
    fb().set_colour(3);
}

void draw_main_screen() {
    clear_screen();
    set_ink(colour::light_grey);
    double_frame(0, 0, 639, 35);
    filled_frame(4, 2, 635, 33);
    ink_black();
    draw_text(15, 14, t::file_label);
    draw_text(96, 14, state.pair.record_name);
    draw_text(496, 14, t::title);
    set_ink(colour::yellow);
    for (int item = 1; item <= 5; ++item)
        button(button_left[item], menu_top, button_right[item], 65, 7, 15, 8);
    draw_captions();
    set_ink(colour::light_grey);
    double_frame(0, 66, 639, 479);
    const plat::DateTime now = plat::date_time();
    const DateTexts date = format_date(now.year, now.month, now.day, now.weekday);
    set_ink(colour::light_green);
    draw_text(10, 407, date.weekday);
    set_ink(colour::light_magenta);
    draw_text(10, 425, date.date);
    set_ink(colour::light_cyan);
    button(528, 392, 564, 417, 7, 15, 8);
    draw_text(530, 397, t::f1_key);
    set_ink(colour::light_cyan);
    draw_text(566, 397, t::f1_text);
    button(528, 420, 564, 445, 7, 15, 8);
    draw_text(530, 425, t::f3_key);
    set_ink(colour::light_cyan);
    draw_text(566, 425, t::f3_text);
    show_menu_hint(state.menu_item);
}

char main_menu() {
    dialogs::show_card_file_in_title(t::window_title, state.pair.record_name,
                                     state.pair.read_only ? t::read_only_title : std::string_view{});
    // Other screens draw on state.display_page, so it is reset together with the active and visual
    // pages.
    state.display_page = 0;
    fb().set_active_page(0);
    fb().set_visual_page(0);
    fb().set_viewport(0, 0, fb().max_x(), fb().max_y(), true);
    clear_screen();
    set_background(1);
    draw_main_screen();
    // state.logo_image must have been filled before the menu is first shown.
    fb().put_image(logo_panel_left, logo_panel_top, state.logo_image.data(), state.logo_image.size(),
                   plat::PutMode::copy);
    char choice = 0;
    show_menu_hint(state.menu_item);
    set_background(1);
    fb().set_visual_page(0);
    if (state.tune_pending) {
        play_tune(state.tune_slowness);
        // Cleared so that the tune plays once and not at each return to the menu.
        state.tune_pending = false;
    }
    int item = state.menu_item;
    highlight(item);
    std::string time_text;
    for (;;) {
        set_ink(colour::light_grey);
        run_clock(time_text, 260, 10);
        read_key_event();
        if (key_scan == keys::scan_f1) choice = ';';
        if (key_scan == keys::scan_f3) choice = '=';
        if (key_scan == keys::scan_left || key_scan == keys::scan_right) {
            // Done before item changes, since the old button's columns are needed.
            remove_highlight(item);
            // The row of buttons wraps: left from 1 gives 0 and becomes 5, right from 5 gives 6
            // and becomes 1.
            item += key_scan == keys::scan_left ? -1 : 1;
            if (item == 0) item = 5;
            if (item == 6) item = 1;
            highlight(item);
            show_menu_hint(item);
        }
        if (key_char == keys::enter || key_char == keys::esc || key_scan == keys::scan_f1 ||
            key_scan == keys::scan_f3)
            break;
    }
    // Left out in colour, where it would take the button's caption away.
    if (mono_display) remove_highlight(item);
    if (choice == ';' || choice == '=') blank_area(528, 392, 630, 445);
    // Esc counts as item 5, yet the highlighted item is what is remembered: Esc on item 2 returns
    // '5' and the menu reopens on 2.
    if (key_char == keys::esc) choice = '5';
    if (key_char == keys::enter) choice = static_cast<char>('0' + item);
    state.menu_item = item;
    return choice;
}

bool confirm_leave() {
    return dialogs::ask_leave(
        {t::leave_question, t::enter_key, t::leave_enter, t::esc_key, t::leave_esc, -1});
}

// Differs from confirm_leave only in the text beside Enter.
bool confirm_close() {
    return dialogs::ask_leave(
        {t::leave_question, t::enter_key, t::close_enter, t::esc_key, t::leave_esc, -1});
}

void closing_screen() {
    beep();
    panel(150, 95, 490, 280, 5, 13, 0, 3);
    // rows, colours and closing_lines run in parallel, so a line added to one needs its partner in
    // the others and a higher loop bound.
    static constexpr int rows[6] = {125, 148, 178, 205, 225, 245};
    static constexpr int colours[6] = {15, 14, 6, 1, 1, 1};
    for (int i = 0; i < 6; ++i) {
        set_ink(colours[i]);
        const std::string_view line = t::closing_lines[i];
        draw_text(centre_x(line) + (i == 5 ? 3 : 0), rows[i], line);
    }
}

// Returns only when the operator does not confirm; otherwise exit_program ends the run here.
void leave_on_close() {
    if (!dialogs::ask_over_screen(168, 112, 472, 255, confirm_close)) return;
    // Nothing half typed is stored; a file left open by the screen is closed.
    dos::code_of([] {
        // A negative fd marks a file that is not open and is passed by.
        if (state.pair.record_file.fd >= 0) dos::close_file(state.pair.record_file);
        if (state.pair.index_file.fd >= 0) dos::close_file(state.pair.index_file);
    });
    closing_screen();
    closing_pause();
    plat::leave_graphics();
    plat::exit_program(0);
}

void closing_pause() {
    // A key that ends the pause is also read, so it does not stay waiting; without one the pause
    // ends by itself.
    if (plat::bios_key_waiting_within(19999)) plat::bios_read_key();
}

}  // namespace cardbase
