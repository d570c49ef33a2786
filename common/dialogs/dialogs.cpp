/*
 * Draws one-line boxes, bars and questions, and waits for the keys that answer them. One-line
 * boxes all end in message_box, which bottom_line_box calls with the fixed strip at the foot. The
 * ink is shared state: a box takes its colour from it, so callers set it first and the box helpers
 * put it back. ask_leave differs and ends on white.
 */
#include "common/dialogs/dialogs.h"

#include "common/screen/ink.h"
#include "common/screen/keys.h"
#include "common/screen/printer.h"
#include "common/screen/text.h"
#include "common/texts/shared_texts.h"
#include "platform/core/runtime.h"

namespace dialogs {

void message_box(int cells, int x1, int y1, int x2, int y2, std::string_view text) {
    const int remembered = screen::ink();
    screen::set_ink(remembered);
    screen::filled_frame(x1, y1, x2, y2);
    screen::ink_black();
    // Centred by the caller's count of cells, 8 pixels each, not by the text's own length: 20
    // cells start at (640 - 160) / 2 = 240.
    screen::draw_text((640 - 8 * cells) / 2, y1 + 11, text.substr(0, screen::text_limit));
    screen::set_ink(remembered);
}

void bottom_line_box(int cells, std::string_view text) {
    message_box(cells, bottom_line_left, bottom_line_top, bottom_line_right, bottom_line_bottom, text);
}

void bottom_notice(std::string_view text) {
    const int noted = screen::ink();
    screen::set_ink(screen::colour::light_grey);
    bottom_line_box(screen::counted_cells(text), text);
    screen::beep();
    screen::read_until({screen::keys::enter});
    screen::set_ink(noted);
}

void heading_bar(std::string_view caption, std::string_view centre, std::string_view right) {
    const int remembered = screen::ink();
    screen::set_ink(remembered);
    screen::filled_frame(4, 2, 635, 34);
    screen::ink_black();
    screen::draw_text(14, 14, caption);
    screen::draw_text(screen::centre_x(centre), 14, centre);
    if (!right.empty()) screen::draw_text(550, 14, right);
    screen::set_ink(remembered);
}

void clear_to_border(int bottom) {
    screen::clear_screen();
    screen::double_frame(0, 0, 639, bottom);
}

void show_correction_prompt() {
    const int remembered = screen::ink();
    plat::screen().bar(10, 5, 150, 31);
    screen::ink_black();
    screen::draw_text(14, 14, texts::shared::correction_caption);
    // The caller's ink must be back before the box is drawn, or the instruction would be black
    // text on a black block.
    screen::set_ink(remembered);
    bottom_line_box(texts::shared::correction_instruction.cells, texts::shared::correction_instruction);
}

namespace {

void notice(const texts::ScreenText& text) {
    for (int i = 0; i < 3; ++i) screen::beep();
    screen::cleared_frame(6, 449, 633, 475);
    bottom_line_box(text.cells, text);
}

}  // namespace

bool wait_printer_ready(int printer) {
    using screen::printer_io_error, screen::printer_selected, screen::printer_no_paper;
    bool gave_up = false;
    bool not_ready = false;
    bool no_paper = false;
    do {
        std::uint8_t status = screen::printer_port(2, printer);
        // A printer not selected or in error gets function 1 and is asked again, so one that
        // recovers raises no notice. Both flags below come from the last status read.
        if (!(status & printer_selected) || (status & printer_io_error)) {
            screen::printer_port(1, printer);
            status = screen::printer_port(2, printer);
        }
        not_ready = !(status & printer_selected) || (status & printer_io_error);
        no_paper = status & printer_no_paper;
        if (not_ready) notice(texts::shared::printer_not_ready);
        if (no_paper) notice(texts::shared::printer_no_paper);
        // Enter goes round to check the printer again, a lone Esc gives up. When both notices are
        // due, the paper one covers the other on the same strip.
        if (not_ready || no_paper) gave_up = screen::read_enter_or_lone_esc();
    } while ((not_ready || no_paper) && !gave_up);
    return !gave_up;
}

bool ask_leave(const LeaveQuestion& texts) {
    using namespace screen;
    beep();
    panel(168, 112, 472, 255, 7, 15, 0, 6);
    set_ink(colour::yellow);
    message_box(texts.question.cells, 180, 120, 460, 150, texts.question);
    set_ink(colour::light_cyan);
    key_cap(210, 171, texts.enter_key, 50, texts.key_outline);
    set_ink(colour::light_cyan);
    draw_text(263, 175, texts.enter_caption);
    key_cap(210, 201, texts.esc_key, 50, texts.key_outline);
    set_ink(colour::light_cyan);
    draw_text(263, 205, texts.esc_caption);
    ink_white();
    return read_enter_or_lone_esc();
}

void upcase_ascii_letters(std::string& text) {
    // 'a' is 97 and becomes 65, 'A'; bytes outside a to z stay as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

}  // namespace dialogs
