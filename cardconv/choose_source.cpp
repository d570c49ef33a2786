/*
 * Lets the user type one base name, from which both the card file to read and the text file to
 * write are named. The screen is drawn once with a list of the card files; then a loop edits the
 * name, tests it and either stores both names in the shared state or shows a notice and asks
 * again. The conversion itself runs elsewhere and takes its names from that state.
 */
#include "cardconv/choose_source.h"

#include <string>

#include "cardconv/convert.h"
#include "cardconv/screens.h"
#include "cardconv/state.h"
#include "cardconv/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/dos/critical_error.h"
#include "common/dos/file_list.h"
#include "common/pairstore/names.h"
#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/line_editor.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardconv {

namespace t = texts::cardconv;
using namespace screen;

namespace {

plat::Framebuffer& fb() { return plat::screen(); }

// Draws on the page chosen by the toggle and makes it visible only at the end, after the file list
// is complete.
void draw_source_screen() {
    toggle_page(state.active_page);
    fb().set_active_page(state.active_page);
    set_background(1);
    set_ink(colour::white);
    dialogs::clear_to_border(347);
    set_ink(colour::yellow);
    draw_heading_bar(t::source_heading, state.record_name);
    set_ink(colour::light_cyan);
    draw_text(10, 55, t::source_instruction);
    filled_frame(5, 105, 120, 135);
    ink_black();
    draw_text(28, 115, t::name_caption);
    ink_white();
    set_ink(colour::light_grey);
    if (mono_display) {
        double_frame(4, 140, 635, 173);
    } else {
        filled_frame(4, 138, 635, 345);
        ink_black();
        outline(6, 140, 633, 170);
    }
    draw_text(centre_x_for_length(t::list_heading.cells), 152, t::list_heading);
    // Pairs of the other edition are left out where the rule can tell.
    dosui::list_files(".DTA", true, GlyphSet::converter, [](const std::string& name) {
        // For "LOG.DTA" the base is "LOG", from which the index name is built for the edition
        // test.
        const std::string base = name.substr(0, name.find('.'));
        return !of_other_edition(name, pairstore::index_name_of(base));
    });
    fb().set_visual_page(state.active_page);
}

void not_found_notice(const std::string& rejected, const texts::ScreenText& why) {
    fb().get_image(180, 120, 460, 225, state.highlight_image.data());
    beep();
    panel(180, 120, 460, 225, 8, 7, 0, 2);
    set_ink(colour::blue);
    draw_text(centre_x_for_length(why.cells), 145, why);
    key_cap(230, 171, t::enter_key, 50, 2);
    set_ink(colour::white);
    draw_text(283, 175, t::go_on);
    read_until({keys::enter});
    // The background must come back before the name is blanked: the saved area may hold part of
    // the rejected name and would bring it back.
    fb().put_image(180, 120, state.highlight_image.data(), state.highlight_image.size(), plat::PutMode::copy);
    // Drawn in the background colour, the rejected name leaves the field.
    set_ink(colour::blue);
    draw_text(130, 115, rejected);
}

}  // namespace

void draw_heading_bar(std::string_view heading, std::string_view name) {
    std::string line(t::file_label.text);
    line += name;
    dialogs::heading_bar(heading, line);
}

void choose_source() {
    if (!dosui::write_probe()) return;
    draw_source_screen();
    // A failed try overwrites the record name, so the one in force on entry is kept for putting
    // back.
    const std::string kept = state.record_name;
    for (;;) {
        std::string typed;
        do {
            set_ink(colour::light_cyan);
            typed.clear();
            edit_line(2, 130, 115, 194, typed, text_limit, EditorSounds::converter);
        } while (typed.empty());
        if (typed == "0") {
            // An earlier failed try may have left record_file assigned to the rejected name; this
            // ties it to the kept one again.
            dos::assign(state.record_file, state.record_name);
            return;
        }
        // The name rule of every program: TEMP is the deletion's work name.
        if (pairstore::pair_base(typed).rule == pairstore::NameRule::reserved) {
            not_found_notice(typed, t::work_name_refused);
            continue;
        }
        // Typing "log" gives the card file "LOG.DTA", while the text file below is named "log", as
        // typed and without an extension.
        state.record_name = record_name_for(typed);
        dos::assign(state.record_file, state.record_name);
        const bool other = of_other_edition(state.record_name, pairstore::index_name_of(typed));
        // A pair of the other edition is refused without trying to open it.
        if (!other && can_open_record_file(state.record_file)) {
            state.text_name = typed;
            dos::assign(state.text_file, state.text_name);
            // Not guarded: a text file that cannot be made shows when it is written.
            dos::create_text(state.text_file);
            dos::close_file(state.text_file);
            return;
        }
        not_found_notice(typed, other ? t::other_edition : t::not_found);
        state.record_name = kept;
    }
}

}  // namespace cardconv
