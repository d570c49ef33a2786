/*
 * Builds the menu screen on one of two display pages, runs the menu loop and hands the choice back
 * as a character. The menu bar and its hints follow the item kept in state between calls. The
 * title panel and help page are drawn once at start-up and saved as images, so state's image
 * buffers must be reserved and filled before converter_menu or show_help runs. The drawing
 * functions work on the active page, and converter_menu shows that page only when it is complete.
 */
#include "cardconv/screens.h"

#include "cardconv/state.h"
#include "cardconv/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardconv {

namespace t = texts::cardconv;
namespace ed = records::edition;
using namespace screen;

namespace {

plat::Framebuffer& fb() { return plat::screen(); }

#if CARDBASE_EDITION == 1
constexpr int edition_caption_x = 465;
#else
constexpr int edition_caption_x = 441;
#endif

// Each label of the menu line, drawn at x 2, lies inside its item's
// rectangle: the labels are the runs of non-blanks in that line.
constexpr bool labels_inside_items() {
    const std::string_view line = t::menu_labels;
    int item = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        // A single blank inside a label belongs to it; only two blanks in a row, or one that
        // closes the line, end the label.
        while (end < line.size() && !(line[end] == ' ' && (end + 1 >= line.size() || line[end + 1] == ' ')))
            ++end;
        ++item;
        // Tested before the rectangles are read, since their arrays stop at index 3.
        if (item > 3) return false;
        // Cells are 8 pixels wide. A label from cell 33 starts at 2 + 264 = 266, inside item 2,
        // whose left edge is 265; from cell 32 it would start at 258 and fail the build.
        const int x1 = 2 + 8 * static_cast<int>(i);
        const int x2 = 2 + 8 * static_cast<int>(end) - 1;
        if (x1 < item_left[item] || x2 > item_right[item]) return false;
        i = end;
    }
    return item == 3;
}
static_assert(labels_inside_items(), "a menu label leaves its item's highlight");

// Saves the plain pixels, then puts them back inverted. There is one buffer for all items, so
// remove_highlight must run for this item before another is highlighted.
void highlight(int item) {
    fb().get_image(item_left[item], menu_top, item_right[item], menu_bottom, state.highlight_image.data());
    fb().put_image(item_left[item], menu_top, state.highlight_image.data(), state.highlight_image.size(),
                   plat::PutMode::complement);
}

void remove_highlight(int item) {
    fb().put_image(item_left[item], menu_top, state.highlight_image.data(), state.highlight_image.size(),
                   plat::PutMode::copy);
}

}  // namespace

void wait_for_enter() {
    key_cap(230, 171, t::enter_key);
    set_ink(colour::white);
    draw_text(283, 175, t::go_on);
    read_until({keys::enter});
}

// On return the fill colour equals the ink found on entry, whatever fill was set before.
void clear_to_black(int x1, int y1, int x2, int y2) {
    const int remembered = ink();
    fb().set_fill(0);
    fb().bar(x1, y1, x2, y2);
    fb().set_fill(remembered);
    set_ink(remembered);
}

// Redraws the whole frame, which wipes the previous hint; an item outside 1..3 leaves it empty.
void show_item_hint(int item) {
    ink_white();
    set_ink(colour::light_grey);
    filled_frame(4, 315, 635, 345);
    ink_black();
    if (item >= 1 && item <= 3) {
        const auto& hint = t::menu_hints[item - 1];
        draw_text(centre_x_for_length(hint.cells), 326, hint);
    }
    ink_white();
}

void draw_converter_screen() {
    clear_screen();
    ink_white();
    set_ink(colour::light_grey);
    double_frame(0, 0, 639, 35);
    filled_frame(4, 2, 635, 33);
    ink_black();
    draw_text(15, 14, t::file_label);
    draw_text(96, 14, state.record_name);
    draw_text(centre_x_for_length(t::title.cells), 14, t::title);
    draw_text(edition_caption_x, 14, t::edition_caption);
    set_ink(colour::light_green);
    draw_text(2, 46, t::menu_labels);
    ink_white();
    set_ink(colour::light_grey);
    double_frame(0, 66, 639, 347);
    set_ink(colour::light_magenta);
    draw_text(10, 295, t::footer);
    set_ink(colour::light_cyan);
    if (mono_display) {
        key_box(t::f1_key.cells, 550, 290, 586, 315, t::f1_key.text.data());
    } else {
        button(550, 290, 586, 315, 7, 15, 8);
        set_ink(colour::black);
        draw_text(553, 295, t::f1_key);
    }
    set_ink(colour::light_cyan);
    draw_text(588, 295, t::f1_text);
    show_item_hint(state.menu_item);
}

// The panel's corners are those of the rectangle run saves as title_image; move both together,
// along with the position in converter_menu.
void draw_title_panel() {
    panel(145, 130, 495, 245, 5, 13, 0, 3);
    set_ink(colour::brown);
    draw_text(centre_x(t::panel_title), 160, t::panel_title);
    set_ink(colour::magenta);
    draw_text(centre_x(t::panel_subtitle), 185, t::panel_subtitle);
    set_ink(colour::blue);
    draw_text(centre_x(t::panel_line), 215, t::panel_line);
}

void draw_help_screen() {
    clear_to_black(4, 74, 635, 344);
    set_ink(colour::light_magenta);
    draw_text(centre_x(t::help_heading), 80, t::help_heading);
    set_ink(colour::light_cyan);
    // The nine lines stand at y 109 to 301, clear of the Enter key at 316.
    for (int i = 0; i < 9; ++i) draw_text(10, 109 + 24 * i, t::help_lines[i]);
    set_ink(colour::light_cyan);
    key_cap(240, 316, t::enter_key, 50, 0);
    set_ink(colour::yellow);
    draw_text(293, 320, t::help_enter);
}

// The two halves meet at y 173/174. The menu is not restored here: run's loop calls converter_menu
// again, which redraws everything.
void show_help() {
    clear_to_black(4, 74, 635, 344);
    fb().put_image(4, 74, state.help_upper.data(), state.help_upper.size(), plat::PutMode::copy);
    fb().put_image(4, 174, state.help_lower.data(), state.help_lower.size(), plat::PutMode::copy);
    read_until({keys::enter});
}

char converter_menu() {
    // Turns to the page not on display, so the old screen stays visible until set_visual_page
    // below.
    toggle_page(state.active_page);
    auto& s = fb();
    s.set_active_page(state.active_page);
    // The Hercules screen is 720 pixels wide: the layout moves 40 to the right.
    s.set_viewport(mono_display ? 40 : 0, 0, s.max_x(), s.max_y(), true);
    clear_screen();
    draw_converter_screen();
    s.put_image(145, 130, state.title_image.data(), state.title_image.size(), plat::PutMode::copy);
    set_background(1);
    s.set_visual_page(state.active_page);
    int item = state.menu_item;
    highlight(item);
    ink_white();
    for (;;) {
        set_ink(colour::light_grey);
        read_key_event();
        if (key_scan == keys::scan_left || key_scan == keys::scan_right) {
            // The old item must be restored before the new one is saved, as both use the same
            // buffer.
            remove_highlight(item);
            item += key_scan == keys::scan_left ? -1 : 1;
            if (item == 0) item = 3;
            if (item == 4) item = 1;
            highlight(item);
            show_item_hint(item);
        }
        if (key_char == keys::enter || key_char == keys::esc || key_scan == keys::scan_f1) break;
    }
    remove_highlight(item);
    state.menu_item = item;
    // Esc gives the same answer as item 3, so run asks the leave question either way.
    if (key_char == keys::esc) return '3';
    if (key_char == keys::enter) return static_cast<char>('0' + item);
    return ';';
}

bool confirm_leave() {
    return dialogs::ask_leave({t::leave_question, t::enter_key, t::leave_enter, t::esc_key, t::leave_esc, 6});
}

bool confirm_close() {
    return dialogs::ask_leave({t::leave_question, t::enter_key, t::close_enter, t::esc_key, t::leave_esc, 6});
}

}  // namespace cardconv
