/*
 * Brings the record manager up, runs its menu and closes it again. Start-up settles interrupted
 * file work and opens the card pair before it enters graphics, so a refused pair is reported as
 * plain text on stderr. One shared state holds the pair, the captured logo picture and the tune's
 * slowness. The loop hands a menu choice to its screen and comes back until leaving is confirmed.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cardbase/add_records.h"
#include "cardbase/change_file.h"
#include "cardbase/delete_record.h"
#include "cardbase/enter_key.h"
#include "cardbase/help_viewer.h"
#include "cardbase/list_records.h"
#include "cardbase/logo.h"
#include "cardbase/main_menu.h"
#include "cardbase/search.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/over_screen.h"
#include "common/dos/critical_error.h"
#include "common/pairstore/correct.h"
#include "common/pairstore/history.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/printer.h"
#include "common/screen/text.h"
#include "platform/core/icon_png.h"
#include "platform/core/runtime.h"

namespace cardbase {

State state;

namespace t = texts::cardbase;
namespace ed = records::edition;
using namespace screen;

namespace {

[[noreturn]] void refuse_pair(const std::string& line, int code) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    plat::exit_program(code);
}

// Neither file: a new empty pair. One of them, or files that cannot be
// opened: never empty an existing file.
void open_start_pair(records::RecordFiles& pair) {
    // A refused result brings its own message line and exit code; otherwise start-up goes on with
    // the pair.
    const auto start = pairstore::prepare_pair(pair);
    if (start.is(pairstore::Start::refused)) refuse_pair(start.line, start.code);
}

void logo_failure_screen() {
    beep();
    panel(168, 88, 472, 215, 7, 15, 0, 6);
    set_ink(colour::yellow);
    draw_text(centre_x(t::logo_failed), 110, t::logo_failed);
    draw_text(centre_x(t::logo_failed_file), 135, t::logo_failed_file);
    enter_key_notice(245, 171, 6, 10, t::logo_failed_enter);
}

void draw_logo_panel() {
    const int bottom = ed::logo_panel_bottom;
    // The inner frame keeps 9 pixels from each edge of the panel: 189 + 9 = 198, 173 + 9 = 182,
    // 456 - 9 = 447. These three are written out, so moving the panel's constants means changing
    // them too.
    button(logo_panel_left, logo_panel_top, logo_panel_right, bottom, 3, 15, 8);
    button(198, 182, 447, bottom - 9, 1, 8, 15);
    draw_logo();
}

}  // namespace

// Only a whole decimal number in the first argument counts; "3x" or 40000 leaves n at 0. The
// result is 1 plus the number held to 0..6: "3" gives 4, "-2" gives 1 and "9" gives 7, the highest
// slowness play_tune uses.
int tune_slowness_from(int argc, char** argv) {
    long n = 0;
    if (argc > 1) {
        const char* s = argv[1];
        while (*s == ' ' || *s == '\t') ++s;
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (end != s && *end == '\0' && v >= -32768 && v <= 32767) n = v;
    }
    // A negative number counts as none: the tune needs a slowness of 1 or more.
    if (n < 0) n = 0;
    if (n > 6) n = 6;
    return 1 + static_cast<int>(n);
}

int run(int argc, char** argv) {
    plat::start(
        argc, argv,
        {ed::number == 1 ? "cardbase1" : "cardbase2", 640, 480, {}, t::window_title.data(), &window_icons});
    dosui::install_critical_error_handler();
    plat::set_break_check(false);
    state.display_page = 1;
    records::bind_pair(state.pair, ed::default_record_file, ed::default_index_file);
    // A deletion that was stopped half-way is finished or undone first.
    finish_pending_deletion();
    // Both repairs come before open_start_pair, so the pair is opened only after interrupted work
    // has been dealt with.
    pairstore::finish_pending_correction(records::own_edition());
    // Kept cards carry the time the program runs on (--clock headless).
    pairstore::set_history_clock(plat::date_time);
    open_start_pair(state.pair);
    dialogs::show_card_file_in_title(t::window_title, state.pair.record_name,
                                     state.pair.read_only ? t::read_only_title : std::string_view{});
    plat::set_close_question(leave_on_close);

    open_graphics();
    auto& s = plat::screen();
    s.set_viewport(0, 0, s.max_x(), s.max_y(), true);
    clear_screen();
    state.highlight_image = plat::ImageBuffer(plat::Framebuffer::image_size(0, 0, s.max_x(), 90));
    state.logo_image = plat::ImageBuffer(plat::Framebuffer::image_size(
        logo_panel_left, logo_panel_top, logo_panel_right, ed::logo_panel_bottom));
    if (check_logo() == 9) {
        std::fprintf(stderr, "%s: %s: the logo picture has the wrong size (%ld bytes, not %ld)\n",
                     plat::program_name(), ed::logo_file, static_cast<long>(logo_file_size_found()),
                     static_cast<long>(ed::logo_file_size));
        logo_failure_screen();
        plat::leave_graphics();
        plat::exit_program(0);
    }
    state.tune_slowness = tune_slowness_from(argc, argv);

    // Page 1 is drawn on while page 0 is shown, so the panel is not seen being built. get_image
    // must use the same four bounds that sized logo_image above.
    s.set_active_page(1);
    s.set_visual_page(0);
    clear_screen();
    draw_logo_panel();
    s.set_colour(7);
    s.get_image(logo_panel_left, logo_panel_top, logo_panel_right, ed::logo_panel_bottom,
                state.logo_image.data());
    // Wipes the captured panel off page 1 before that page, which display_page names, is shown.
    clear_screen();
    s.set_active_page(state.display_page);
    s.set_visual_page(state.display_page);
    state.tune_pending = true;
    state.menu_item = 1;

    for (;;) {
        const char choice = main_menu();
        if (choice == '1') search_by_call_sign(state.pair);
        if (choice == '2') add_records(state.pair);
        if (choice == '3') list_all_records(state.pair);
        if (choice == '4') change_data_file(state.pair);
        // ';' and '=' are the keyboard scan codes of F1 and F3, 59 and 61, taken as characters.
        if (choice == ';') help_entry(f1_help);
        if (choice == '=') help_entry(f3_help);
        if (choice == '5' && confirm_leave()) break;
    }
    closing_screen();
    closing_pause();
    state.logo_image = {};
    state.highlight_image = {};
    plat::leave_graphics();
    plat::exit_program(0);
}

}  // namespace cardbase
