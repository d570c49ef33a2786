// The platform's own command-line options. They are taken out of argv
// before the program sees its arguments.
#pragma once

#include <optional>
#include <string>

#include "platform/core/framebuffer.h"

namespace plat {

// A date and time of day as the clock shows it, without a time zone.
struct CivilTime {
    int year, month, day;
    int hour, minute, second;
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
    int scale = 0;  // 0: the largest that fits
    bool help = false;
};

// Removes every argument that begins with "--" from argv (and a lone "--",
// which ends the options) and fills `options`. On an unknown option or a bad
// value returns false with a one-line message in `error`; argv is then left
// in an unspecified order.
bool parse_options(int& argc, char** argv, Options& options, std::string& error);

// "YYYY-MM-DDTHH:MM:SS", a real date from 1980 to 2099.
std::optional<CivilTime> parse_civil_time(const std::string& text);

// The text --help prints.
std::string options_help(const std::string& program);

}  // namespace plat
