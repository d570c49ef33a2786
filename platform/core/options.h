// The platform's own command-line options. They are taken out of argv
// before the program sees its arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/framebuffer.h"

namespace plat {

// A date and time of day as the clock shows it, without a time zone.
struct CivilTime {
    int year, month, day;
    int hour, minute, second;
};

// An option a program adds to the platform's own; the parser knows it and
// --help lists it.
struct ProgramOption {
    const char* name;        // "--convert"
    const char* value_name;  // "NAME", or nullptr for a flag without a value
    bool value_optional;     // both "--convert" and "--convert=NAME"
    const char* help;        // one line for --help
    bool without_screen;     // when given, the program opens no window
};

struct Options {
    bool headless = false;
    std::string keys_file;        // empty: no key script
    std::string screenshot_file;  // empty: none at the end
    std::string printer_path = "LPT1.PRN";
    Adapter adapter = Adapter::vga;
    std::optional<CivilTime> clock;  // empty: the local time
    std::string trace_file;
    bool mute = false;
    int scale = 0;      // 0: the largest that fits
    bool here = false;  // the current folder, which a program works in anyway
    bool help = false;
    bool version = false;
    // The program's own options that were given, with their values ("" for
    // one given without a value).
    std::vector<std::pair<std::string, std::string>> program_values;
};

// Removes every option from argv (and a lone "--", which ends the options)
// and fills `options`. An option begins with "--"; "-h" is "--help" and "-V"
// "--version". Any other word that begins with "-" and is not a number is an
// unknown option. On an unknown option or a bad value returns false with a
// one-line message in `error`; argv is then left in an unspecified order.
bool parse_options(int& argc, char** argv, Options& options, std::string& error,
                   std::span<const ProgramOption> program_options = {});

// "YYYY-MM-DDTHH:MM:SS", a real date from 1980 to 2099.
std::optional<CivilTime> parse_civil_time(const std::string& text);

// What --version prints: the program's name, the version the build was
// made from, and the licence.
std::string version_line(const std::string& program);

// The text --help prints.
std::string options_help(const std::string& program, std::span<const ProgramOption> program_options = {});

}  // namespace plat
