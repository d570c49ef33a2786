// --labels: a QSL label for each card (or each card the search finds for
// --match), on a label sheet, as a PDF file beside the pair or a job on a
// CUPS queue, in the order the QSL bureau asks for or in the file's.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/edition.h"
#include "platform/core/options.h"
#include "platform/labels/label_sheet.h"

namespace cardconv {

// --labels and the options that go with it; none of them opens a window,
// so one given alone is refused in one line like a bad value.
inline constexpr std::array<plat::ProgramOption, 7> label_options{{
    {"--labels", "NAME", true,
     "without a screen: a QSL label for each card of NAME.DTA (or the default card file), as NAME.PDF", true},
    {"--sheet", "S", false,
     "with --labels: the label sheet, L7160 (the default), L7163, L7651, 5160, 5161, 5163", true},
    {"--start", "N", false, "with --labels: the first free label of the first sheet (default 1)", true},
    {"--match", "KEY", false, "with --labels: only the cards the search finds for KEY", true},
    {"--order", "file|bureau", false,
     "with --labels: bureau (by call-sign prefix, the default) or file order", true},
    {"--output", "FILE.pdf", false, "with --labels: the PDF file in the card folder (default NAME.PDF)",
     true},
    {"--printer", "cups[:QUEUE]", false, "with --labels: the labels on a CUPS printer rather than in a file",
     true},
}};

// A card's label: the call sign large, then the lines of its edition, each
// in UTF-8 through the letter table; empty fields give no line.
plat::labels::Label label_of(const records::DataRecord& card);

// --labels[=NAME] was given: prints the labels and ends the program: 0 and
// the closing line on standard output, or one line on standard error and
// 253 (a bad option), 2 (no card, or a font missing) or the DOS code of the
// step that failed. No PDF is left behind when it fails.
[[noreturn]] void print_labels(std::string_view name);

// An option of --labels given without it: one line, and 253.
void refuse_label_options_alone();

}  // namespace cardconv
