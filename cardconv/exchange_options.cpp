/*
 * Holds the batch options' table, checks how the given options combine, and turns their values
 * into the choices that the export and the import work from. check_batch_options must come first:
 * it rules out options that do not belong together, and for a conversion it also runs
 * export_choice to test the values. import_choice only collects and relies on that check. A
 * refusal ends the program, so code after a check can count on it.
 */
#include "cardconv/exchange_options.h"

#include <cstdio>

#include "platform/core/runtime.h"

namespace cardconv {

namespace {

constexpr plat::ProgramOption format_option{
    "--format", "text|adi|adx|csv", false,
    "with --convert: the text file (text, the default), ADIF's ADI or ADX, or CSV", false};
constexpr plat::ProgramOption encoding_option{"--encoding", "utf-8", false,
                                              "with --convert: the text file's texts in UTF-8", false};
constexpr plat::ProgramOption output_option{
    "--output", "PATH", false,
    "with --convert: write to PATH, not beside the card file; with --labels: the PDF (FILE.pdf)", false};
constexpr plat::ProgramOption into_option{
    "--into", "NAME", false, "with --import: into NAME.DTA (default: the default card file)", false};
constexpr plat::ProgramOption dry_run_option{
    "--dry-run", nullptr, false, "with --import: say what would be stored; change nothing", false};
constexpr plat::ProgramOption strict_option{"--strict", nullptr, false,
                                            "with --import: one refused record stores nothing", false};
constexpr plat::ProgramOption keep_duplicates_option{"--keep-duplicates", nullptr, false,
                                                     "with --import: store duplicates too", false};

// Does not return, which is why the callers below go straight on after their tests.
[[noreturn]] void refuse(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    std::fflush(stderr);
    plat::exit_program(253);
}

// Only presence counts here, so it serves options with a value and bare switches alike.
bool given(const plat::ProgramOption& o) { return plat::program_option(o.name).has_value(); }

}  // namespace

// The size is also fixed in the header's declaration, so both must change together. Too many
// entries fail to compile, but too few would leave blank ones at the end.
const std::array<plat::ProgramOption, 9> batch_options{convert_option, format_option, encoding_option,
                                                       output_option,  import_option, into_option,
                                                       dry_run_option, strict_option, keep_duplicates_option};

// The three modes are tested against each other first, so that the later tests deal with one mode
// at most. With --convert and --import the sum is 2 and the program ends; with no mode it is 0,
// which passes, but any option that needs a mode is then refused.
void check_batch_options() {
    const bool converting = given(convert_option), importing = given(import_option);
    // Looked up by its bare name, since it is not among this table's options.
    const bool labelling = plat::program_option("--labels").has_value();
    if (int(converting) + int(importing) + int(labelling) > 1)
        refuse("--convert, --import and --labels go one at a time");
    for (const plat::ProgramOption* o : {&format_option, &encoding_option})
        if (given(*o) && !converting) refuse(std::string(o->name) + " goes with --convert");
    // Kept out of the loops because it fits two modes.
    if (given(output_option) && !converting && !labelling) refuse("--output goes with --convert or --labels");
    for (const plat::ProgramOption* o :
         {&into_option, &dry_run_option, &strict_option, &keep_duplicates_option})
        if (given(*o) && !importing) refuse(std::string(o->name) + " goes with --import");
    // The result is dropped; the call is made so that a bad format or encoding stops the program
    // before any work. Without --convert both options have been refused above, so there is nothing
    // to test.
    if (converting) export_choice();
}

// Reads the options anew at each call and keeps nothing, so it may be called again for the real
// work. Without --format the choice stays at text.
ExportChoice export_choice() {
    ExportChoice c;
    if (const auto f = plat::program_option(format_option.name)) {
        if (!exchange::format_from_word(*f, c.format))
            refuse("--format=" + *f + ": no such format (there are: text, adi, adx, csv)");
    }
    if (const auto e = plat::program_option(encoding_option.name)) {
        if (*e != "utf-8") refuse("--encoding=" + *e + ": no such encoding (there is: utf-8)");
        // Needs the format settled above. --format=text with --encoding=utf-8 passes, and so does
        // the encoding alone, while --format=adi with it is refused.
        if (c.format != exchange::Format::text)
            refuse("--encoding=utf-8 goes with the text file: ADX and CSV are UTF-8 always, ADI is ASCII");
        c.utf8 = true;
    }
    c.output = plat::program_option(output_option.name);
    return c;
}

// Refuses nothing. `file` is empty when --import was not given, and the name in `into` is checked
// later, by import_without_screen.
ImportChoice import_choice() {
    ImportChoice c;
    c.file = plat::program_option(import_option.name).value_or("");
    c.into = plat::program_option(into_option.name);
    c.dry_run = given(dry_run_option);
    c.strict = given(strict_option);
    c.keep_duplicates = given(keep_duplicates_option);
    return c;
}

}  // namespace cardconv
