// The converter's batch options for other software: --convert with its
// format, encoding and output, --import with its own. Each is checked before
// anything is read or written; a bad one is refused with a line and 253.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "cardconv/exchange/writers.h"
#include "platform/core/options.h"

namespace cardconv {

inline constexpr plat::ProgramOption convert_option{
    "--convert", "NAME", true, "without a screen: NAME.DTA (or the default card file) to the text file NAME",
    true};
inline constexpr plat::ProgramOption import_option{
    "--import", "FILE", false, "without a screen: the records of an ADI, ADX or CSV file as new cards", true};

// Every option of the converter, for the parser and --help.
extern const std::array<plat::ProgramOption, 9> batch_options;

// What --convert writes, from --format, --encoding and --output.
struct ExportChoice {
    exchange::Format format = exchange::Format::text;
    bool utf8 = false;
    std::optional<std::string> output;
};

// Checks how the given options go together and their values; ends the
// program with 253 and one line when they do not.
void check_batch_options();
ExportChoice export_choice();

struct ImportChoice {
    std::string file;
    std::optional<std::string> into;
    bool dry_run = false;
    bool strict = false;
    bool keep_duplicates = false;
};
ImportChoice import_choice();

}  // namespace cardconv
