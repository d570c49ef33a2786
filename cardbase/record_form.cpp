/*
 * Draws a card as a form of captioned rows and corrects it in place. Rows count from 1 and index
 * the edition's tables, which give each row its text position, caption width and editing limits.
 * Showing, adding and printing share draw_field_label, whose look depends on the ink in force.
 * correct_record expects the card to be on the screen already: it walks down the rows, edit_field
 * changes the record and its index entry in memory, and only after the last row does correct_card
 * take them to the files.
 */
#include "cardbase/record_form.h"

#include "cardbase/enter_key.h"
#include "cardbase/state.h"
#include "cardbase/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/pairstore/correct.h"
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

// label_box centres a caption by the table's cell count, so a caption changed without its count
// would stand off centre; this stops the build instead.
constexpr bool captions_fit_rows() {
    for (int i = 0; i < ed::field_count; ++i)
        if (counted_cells(t::field_captions[i].text) != ed::rows[i].caption_cells) return false;
    return true;
}
static_assert(captions_fit_rows(), "a field caption misses its row's cell count");

// The value is drawn over the sentence, so its characters 16 to 19 must be spaces. A sentence
// shorter than 20 characters fails as well.
constexpr bool sentences_leave_value_cells_blank() {
    for (const auto& s : t::number_sentences)
        for (std::size_t i = 16; i < 20; ++i)
            if (i >= s.text.size() || s.text[i] != ' ') return false;
    return true;
}
static_assert(sentences_leave_value_cells_blank(), "a number sentence covers its value");

bool valid_row(int row) { return row >= 1 && row <= ed::field_count; }
// Does no range check: row 0 would read before the table. draw_field_label tests valid_row first,
// the loops stay in range.
const records::FormRow& row_of(int row) { return ed::rows[row - 1]; }
// Rows stand 28 pixels apart: row 1 starts at 36, row 3 at 92.
int row_top(int row) { return 36 + 28 * (row - 1); }
// The cursor column of a row when correcting: before its text.
int correction_cursor_x(int row) { return row_of(row).number_sentence ? 232 : 102; }

}  // namespace

void record_header(std::string_view caption, std::string_view name, int number) {
    std::string file_line(t::file_label.text);
    file_line += ' ';
    file_line += name;
    std::string label;
    // number counts from 0 and is shown plus one; -1 leaves the record label empty.
    if (number > -1) {
        label = t::record_label.text;
        label += std::to_string(number + 1);
    }
    dialogs::heading_bar(caption, file_line, label);
}

// The ink on entry picks the form. Any colour gives a grey box with a black caption, and that ink
// is restored. Black gives the print form, filled one pixel inside the edges, and leaves the ink
// white, so a caller must set black again before the next box.
void label_box(int cells, int x1, int y1, int x2, int y2, std::string_view caption) {
    const int before = ink();
    const int caption_x = centred_offset(x1, x2, cells);
    if (before != 0) {
        set_ink(colour::light_grey);
        for (int y = y1; y <= y2; ++y) hline(x1, x2, y);
        ink_black();
        draw_text(caption_x, y1 + 9, caption);
        set_ink(before);
    } else {
        ink_black();
        for (int y = y1 + 1; y <= y2 - 1; ++y) hline(x1 + 1, x2 - 1, y);
        ink_white();
        draw_text(caption_x, y1 + 9, caption);
    }
}

void draw_field_label(int row) {
    if (!valid_row(row)) return;
    const auto& r = row_of(row);
    label_box(r.caption_cells, 5, row_top(row), 100, row_top(row) + 26, t::field_captions[row - 1]);
    if (r.number_sentence) {
        set_ink(colour::yellow);
        // The first sentence belongs to row 7, so no earlier row may have number_sentence set.
        draw_text(110, 45 + 28 * (row - 1), t::number_sentences[row - 7]);
    }
}

void show_record(const records::DataRecord& record) {
    // Stays in force for the values too: label_box restores it, and the number sentences use the
    // same yellow.
    set_ink(colour::yellow);
    for (int row = 1; row <= ed::field_count; ++row) {
        draw_field_label(row);
        const auto& r = row_of(row);
        draw_text(r.text_x, r.text_y, records::field_text(record, ed::fields[row - 1]));
    }
}

void new_record_screen(std::string& key1, std::string_view name, int number) {
    auto& s = plat::screen();
    s.set_active_page(state.display_page);
    clear_screen();
    set_ink(colour::light_grey);
    double_frame(0, 0, 639, 479);
    record_header(t::adding_caption, name, number);
    for (int row = 1; row <= ed::field_count; ++row) draw_field_label(row);
    set_ink(colour::light_grey);
    dialogs::bottom_line_box(t::adding_instruction.cells, t::adding_instruction);
    set_background(1);
    s.set_visual_page(state.display_page);
    ink_white();
    // Asks again until something is typed, so key1 is not empty on return. The other fields are
    // only shown as labels here.
    do {
        edit_line(0, 110, 45, 340, key1, ed::fields[0].capacity);
    } while (key1.empty());
}

// The old text is painted out in black before typing starts. An empty input keeps the old value,
// which is then drawn again, so a field cannot be emptied here.
void edit_field(records::DataRecord& record, records::IndexEntry& entry, int row, int cursor_x, int y) {
    const auto& r = row_of(row);
    const records::Field& field = ed::fields[row - 1];
    std::string work = records::field_text(record, field);
    ink_black();
    draw_text(cursor_x + 8, y, work);
    ink_white();
    std::string typed;
    edit_line(r.mode, cursor_x + 8, y, r.limit_correcting, typed, field.capacity);
    if (!typed.empty())
        work = typed;
    else
        draw_text(cursor_x + 8, y, work);
    records::set_field_text(record, field, work);
    // The first key_count fields are held in the index entry as well, and both copies must change
    // together.
    if (row <= ed::key_count) records::set_field_text(entry, field, work);
}

bool correct_record(records::DataRecord& record, int n, records::RecordFiles& pair,
                    records::IndexEntry& entry) {
    // Taken before any editing: correct_card gets the card as it was shown beside the corrected
    // one.
    const records::DataRecord shown = record;
    for (int row = 1; row <= ed::field_count; ++row) {
        const int y = row_of(row).text_y;
        const int cursor_x = correction_cursor_x(row);
        ink_white();
        draw_cursor(cursor_x, y, true);
        const std::uint8_t key = read_until({keys::enter, ' '});
        ink_black();
        // The same cursor in black wipes the white one before the next row's is drawn.
        draw_cursor(cursor_x, y, true);
        ink_white();
        // Enter leaves the row as it is; only the space opens it for typing.
        if (key == ' ') edit_field(record, entry, row, cursor_x, y);
    }
    // Every step is guarded: a card that cannot be written back ends the program.
    const auto result = pairstore::correct_card(pair, n - 1, shown.data(), record.data(), entry.data());
    const std::string& blocking = result.line;
    switch (result.outcome) {
        case pairstore::Correction::corrected:
            return true;
        case pairstore::Correction::history_in_the_way:
            history_in_way_notice(t::not_corrected_head, blocking);
            break;
        case pairstore::Correction::journal_in_the_way:
            bottom_notice(t::journal_in_way);
            break;
        case pairstore::Correction::moved:
            bottom_notice(t::card_changed);
            break;
        case pairstore::Correction::busy:
            bottom_notice(t::card_file_busy);
            break;
    }
    // record and entry still hold the typed text here, so after false the caller must not take
    // them for what the files contain.
    return false;
}

void no_records_notice() {
    beep();
    panel(180, 120, 460, 225, 8, 7, 0, 2);
    set_ink(colour::blue);
    // Centred by the text's cell count, not by its length in bytes.
    draw_text(centre_x_for_length(t::no_records.cells), 145, t::no_records);
    enter_key_notice(230, 171, 2, 6, t::back_to_menu);
}

}  // namespace cardbase
