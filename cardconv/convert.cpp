/*
 * Turns the cards of one pair into a file of another form, either from the menu with panels on the
 * screen or from the command line without them. Both ways bind a record file and hand it to
 * write_export, which reports back a status, a failure line and, for the command line, counts. The
 * menu way takes its names and files from the shared state and returns to its caller unless the
 * conversion itself fails. The command-line way settles the names first, then the options, then
 * the target, and always ends the program, with 0 only after a finished export.
 */
#include "cardconv/convert.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cardconv/exchange_options.h"
#include "cardconv/export_file.h"
#include "cardconv/screens.h"
#include "cardconv/state.h"
#include "cardconv/text_layout.h"
#include "cardconv/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/names.h"
#include "common/pairstore/scan.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardconv {

namespace t = texts::cardconv;
namespace ed = records::edition;
using namespace screen;

namespace {

// Ends the program with one line on standard error, led by the program's name. Since it never
// returns, the callers go on below it as if the check had passed, with no return of their own.
[[noreturn]] void fail_line(const std::string& line, int code) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    std::fflush(stderr);
    plat::exit_program(code);
}

}  // namespace

std::string work_name(std::string_view text_name) { return pairstore::work_name(text_name); }

bool of_other_edition(const std::string& record_name, const std::string& index_name) {
    return pairstore::of_other_edition(records::own_edition(), record_name, index_name);
}

// The request carries only a target, so format and letters are the defaults of ExportRequest. The
// counts in the result are dropped here; convert_without_screen calls write_export itself because
// it reports them.
std::uint16_t write_text_file(dos::File& record_file, std::string_view text_name, std::string* failure) {
    ExportRequest request;
    request.target = std::string(text_name);
    ExportResult result;
    return write_export(record_file, request, result, failure);
}

// Names and files come from the shared state, so they must be set before the call. A card file
// that cannot be opened only brings a notice and a return to the caller, while a failed conversion
// ends the program through fail_line.
void convert_to_text() {
    dos::assign(state.record_file, state.record_name);
    if (!can_open_record_file(state.record_file)) {
        beep();
        panel(180, 100, 460, 225, 8, 7, 0, 3);
        set_ink(colour::blue);
        draw_text(centre_x(t::cannot_open_1), 125, t::cannot_open_1);
        draw_text(centre_x(t::cannot_open_2), 148, t::cannot_open_2);
        wait_for_enter();
        return;
    }
    dos::assign(state.text_file, state.text_name);
    panel(170, 100, 470, 205, 8, 7, 0, 5);
    set_ink(colour::yellow);
    draw_text(centre_x(t::working), 145, t::working);
    std::string failure;
    const std::uint16_t code = write_text_file(state.record_file, state.text_name, &failure);
    // As a guarded step: the program ends with the code. The text file is
    // still the one that was there before.
    if (code != 0) fail_line(failure, code);
    panel(190, 120, 450, 225, 7, 15, 0, 1);
    set_ink(colour::yellow);
    draw_text(centre_x(t::done), 145, t::done);
    wait_for_enter();
}

// Both tests are needed: the rule must be that of an ordinary pair, which shuts out the reserved
// TEMP, and the name must be a plain base name.
bool valid_base_name(std::string_view name) {
    return pairstore::pair_base(name).rule == pairstore::NameRule::pair && pairstore::plain_base_name(name);
}

// The extension is added before the capitals are made, so "cards" gives CARDS.DTA. A base that
// passed valid_base_name makes at most 12 characters.
std::string record_name_for(std::string_view base) {
    std::string name(base);
    name += ".DTA";
    if (name.size() > text_limit) name.resize(text_limit);
    dialogs::upcase_ascii_letters(name);
    return name;
}

namespace {

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The closing line: how many cards went to which file, and for ADIF what
// the cards lack that upload services require.
std::string closing_line(const std::string& record_name, const std::string& target,
                         const exchange::Format format, const exchange::ExportCounts& c) {
    std::string line = record_name + ": " + plural(c.cards, "card", "cards") + " to " + target;
    if ((format == exchange::Format::adi || format == exchange::Format::adx) && c.cards > 0) {
        // A card keeps no time and no mode; edition 1 keeps the date.
        const std::int64_t undated = c.cards - c.with_date;
        // With 3 cards of which 1 has a date, this adds "; 3 cards lack what upload services
        // require (QSO_DATE 2, TIME_ON 3, MODE 3)". QSO_DATE is left out when no card lacks it.
        line += "; " + plural(c.cards, "card lacks", "cards lack") + " what upload services require (";
        if (undated > 0) line += "QSO_DATE " + std::to_string(undated) + ", ";
        line += "TIME_ON " + std::to_string(c.cards) + ", MODE " + std::to_string(c.cards) + ")";
    }
    return line;
}

// Unlike fail_line this lets the run go on; it is for losses in an export that did succeed.
void note(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    std::fflush(stderr);
}

}  // namespace

namespace {

// --output names any file: never one of a pair's own, this pair's least of
// all, which the export would replace with text.
void refuse_output_over_cards(const std::string& output, const std::string& record_name) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is the leaf.
    // Taking the leaf first keeps a dot in a folder's name from passing for the extension.
    const std::string leaf = output.substr(output.rfind('/') + 1);
    const std::size_t dot = leaf.rfind('.');
    std::string extension = dot == std::string::npos ? "" : leaf.substr(dot + 1);
    dialogs::upcase_ascii_letters(extension);
    // The extension alone is enough to refuse, whether or not such a file exists: "old/cards.dta"
    // has the extension DTA and is turned down even when another pair is being converted.
    const bool pair_file = extension == "DTA" || extension == "IDX" || extension == "HIS" ||
                           extension == "IMP" || extension == "$$$";
    const bool same = replaces_the_pair(output, record_name);
    if (pair_file || same)
        fail_line("--output=" + output +
                      ": a card file's, index's or history's name, or a work file's; the cards " +
                      "are never written over (name a file of another kind)",
                  253);
}

}  // namespace

// An empty name keeps the default pair. The name is checked before the options are read, and the
// target before the record file is bound, so a refused call has written nothing.
void convert_without_screen(std::string_view name) {
    std::string record_name = ed::default_record_file;
    std::string text_name = record_name.substr(0, record_name.find('.'));
    if (!name.empty()) {
        // Asked before valid_base_name, which refuses a reserved name too but would lead to the
        // general message instead of the advice to rename the pair.
        if (pairstore::pair_base(name).rule == pairstore::NameRule::reserved)
            fail_line("--convert=" + std::string(name) +
                          ": TEMP is kept for the work files of a deletion; rename TEMP.DTA and TEMP.IDX to "
                          "convert that pair",
                      253);
        if (!valid_base_name(name))
            fail_line("--convert=" + std::string(name) +
                          ": not a card file's base name (1 to 8 letters and digits, no path, no extension)",
                      253);
        record_name = record_name_for(name);
        // Kept as typed, unlike the card file's name: for "cards" the program reads CARDS.DTA and,
        // in the text format, writes to cards.
        text_name = std::string(name);
    }
    const ExportChoice choice = export_choice();
    ExportRequest request;
    request.format = choice.format;
    request.utf8 = choice.utf8;
    // Beside the pair: the text file keeps its name as typed, the others the
    // card file's base with their extension.
    if (choice.output) {
        request.target = *choice.output;
        refuse_output_over_cards(request.target, record_name);
    } else if (choice.format == exchange::Format::text)
        request.target = text_name;
    else
        request.target =
            record_name.substr(0, record_name.rfind('.')) + exchange::extension_of(choice.format);
    const std::string& target = request.target;
    dos::io_result();
    // Looked up before the export, because afterwards nothing would tell an old file from a new
    // one. The failure line uses it to say either that the target is as it was or that none was
    // made.
    const bool target_there = target.find('/') == std::string::npos
                                  ? dos::file_exists(target)
                                  : dos::standing_at(target) != dos::Standing::missing;
    dos::io_result();
    dos::File record_file;
    dos::assign(record_file, record_name);
    std::string failure;
    ExportResult result;
    const std::uint16_t code = write_export(record_file, request, result, &failure);
    const char* made_none =
        choice.format == exchange::Format::text ? "no text file was made" : "no file was made";
    if (code != 0)
        fail_line(record_name + " was not converted to " + target + ": " + failure + "; " +
                      (target_there ? target + " is as it was" : made_none),
                  code);
    const exchange::ExportCounts& c = result.counts;
    // The notes go to standard error, so standard output holds just the closing line.
    if (c.unknown_codes > 0)
        note(result.written + ": " + plural(c.unknown_codes, "code", "codes") +
             " without a character written as U+FFFD");
    if (c.left_out_fields > 0)
        note(result.written + ": " + plural(c.left_out_fields, "field", "fields") + " of " +
             plural(c.left_out_cards, "card", "cards") +
             " left out: their letters are not ASCII, and ADI holds ASCII only; --format=adx keeps them");
    std::printf("%s\n", closing_line(record_name, result.written, choice.format, c).c_str());
    std::fflush(stdout);
    plat::exit_program(0);
}

}  // namespace cardconv
