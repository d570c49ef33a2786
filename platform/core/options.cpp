/*
 * Turns the command line into an Options record and a shortened argument list, and builds the help
 * and version texts. parse_options walks argv once, moves the arguments it does not consume to the
 * front and splits a long option at its first '='. The program's own option table is searched
 * before the built-in names. The first bad option ends the walk with a message; argc is then
 * unchanged, but options and argv may already be partly altered.
 */
#include "platform/core/options.h"

#include <cstdlib>
#include <string_view>

namespace plat {
namespace {

// Reads exactly count digits into value, without sign or spaces: "2024" builds up as 2, 20, 202,
// 2024. On a non-digit, value is left holding the digits read so far, so it counts only when the
// result is true.
bool digits_at(const std::string& text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// 2000 is a leap year through the 400 rule, while 2100 is not.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, as it indexes the table unchecked.
int days_in_month(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// A whole number made of digits only, within [low, high].
std::optional<int> whole_number(std::string_view text, int low, int high) {
    // Nine digits at most make 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow before the range is tested.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// "-5", "+3", "-0": a number, which a program may take as its argument.
bool signed_number(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The layout is fixed at 19 characters, so every field has a known offset. The length test comes
// first and makes the indexing of the separators valid.
std::optional<CivilTime> parse_civil_time(const std::string& text) {
    CivilTime t{};
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    if (!digits_at(text, 0, 4, t.year) || !digits_at(text, 5, 2, t.month) || !digits_at(text, 8, 2, t.day) ||
        !digits_at(text, 11, 2, t.hour) || !digits_at(text, 14, 2, t.minute) ||
        !digits_at(text, 17, 2, t.second))
        return std::nullopt;
    // The years the DOS clock can hold.
    if (t.year < 1980 || t.year > 2099 || t.month < 1 || t.month > 12) return std::nullopt;
    // Comes after the month test because days_in_month relies on it. 2024-02-29 passes, 2023-02-29
    // is refused.
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
    // No lower bounds are needed: digits_at takes no sign, so these values cannot be negative. A
    // leap second, 60, is refused.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

bool parse_options(int& argc, char** argv, Options& options, std::string& error,
                   std::span<const ProgramOption> program_options) {
    // Index 0, the program name, is kept as it is. From there kept never runs ahead of i, so
    // moving an argument down overwrites only entries that have been read.
    int kept = argc > 0 ? 1 : 0;
    bool options_ended = false;
    for (int i = kept; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The empty test must stand before arg[0]. An argument such as "-5" stays with the program
        // instead of being reported as an unknown option.
        if (options_ended || arg.empty() || arg[0] != '-' || signed_number(arg)) {
            argv[kept++] = argv[i];
            continue;
        }
        // The first "--" is dropped itself and makes everything after it an ordinary argument,
        // even text that looks like an option.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "-V") {
            (arg == "-h" ? options.help : options.version) = true;
            continue;
        }
        // Short options cannot be combined: "-hV" matches neither case above and ends here. Past
        // this point the argument starts with two dashes.
        if (arg.substr(0, 2) != "--") {
            error = "unknown option: " + std::string(arg) + " (--help lists the options)";
            return false;
        }
        std::string_view name = arg;
        std::string_view value;
        // Tells "--scale" from "--scale=": the value is empty in both, but only the second has an
        // equals sign.
        bool has_value = false;
        if (auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // The two lambdas share the name and value of the current argument, fill the target only
        // on success, and leave the message in error otherwise.
        auto flag = [&](bool& target) {
            if (has_value) {
                error = "option " + std::string(name) + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        auto text = [&](std::string& target) {
            if (!has_value || value.empty()) {
                error = "option " + std::string(name) + " needs a value: " + std::string(name) + "=...";
                return false;
            }
            target = std::string(value);
            return true;
        };
        bool ok = true;
        const ProgramOption* own = nullptr;
        // Names in the table must include their dashes, since name still has them. With duplicate
        // entries the last one wins, as the loop does not stop at a match.
        for (const ProgramOption& o : program_options)
            if (o.name != nullptr && name == o.name) own = &o;
        if (own != nullptr) {
            if (own->value_name == nullptr && has_value) {
                error = "option " + std::string(name) + " takes no value";
                ok = false;
            } else if (own->value_name != nullptr && has_value && value.empty()) {
                error = "option " + std::string(name) + " needs a value after '='";
                ok = false;
            } else if (own->value_name != nullptr && !own->value_optional && !has_value) {
                error = "option " + std::string(name) + " needs a value: " + std::string(name) + "=" +
                        own->value_name;
                ok = false;
            } else {
                // A repeated option replaces its earlier value, so the list holds one entry per
                // name. An empty value stored for an option that can take one means it was given
                // without '=', as "name=" was refused above.
                std::erase_if(options.program_values, [&](const auto& p) { return p.first == name; });
                options.program_values.emplace_back(std::string(name), std::string(value));
            }
        } else if (name == "--headless") {
            ok = flag(options.headless);
        } else if (name == "--mute") {
            ok = flag(options.mute);
        } else if (name == "--here") {
            // A program works in the current folder; the installed command
            // that starts it in the card folder takes --here itself.
            ok = flag(options.here);
        } else if (name == "--help") {
            ok = flag(options.help);
        } else if (name == "--version") {
            ok = flag(options.version);
        } else if (name == "--keys") {
            ok = text(options.keys_file);
        } else if (name == "--screenshot") {
            ok = text(options.screenshot_file);
        } else if (name == "--printer") {
            ok = text(options.printer_path);
            // Plain "cups" passes this test; only the prefix with nothing after the colon is
            // refused.
            if (ok && options.printer_path == "cups:") {
                error = "bad value for --printer: 'cups:' names no queue (cups for the default one)";
                ok = false;
            }
        } else if (name == "--trace") {
            ok = text(options.trace_file);
        } else if (name == "--adapter") {
            if (has_value && value == "vga") {
                options.adapter = Adapter::vga;
            } else if (has_value && value == "hercules") {
                options.adapter = Adapter::hercules;
            } else {
                error = "bad value for --adapter: '" + std::string(value) + "' (vga or hercules)";
                ok = false;
            }
        } else if (name == "--clock") {
            options.clock = parse_civil_time(std::string(value));
            // Without a value the parser gets an empty text and returns nothing, so both mistakes
            // end in the same message.
            if (!has_value || !options.clock) {
                error = "bad value for --clock: '" + std::string(value) +
                        "' (YYYY-MM-DDTHH:MM:SS, a date from 1980 to 2099)";
                ok = false;
            }
        } else if (name == "--scale") {
            // "1" and "16" are accepted; "0", "17", "2x" and "+2" all give nothing.
            auto scale = whole_number(value, 1, 16);
            if (!has_value || !scale) {
                error = "bad value for --scale: '" + std::string(value) + "' (a whole number from 1 to 16)";
                ok = false;
            } else {
                options.scale = *scale;
            }
        } else {
            error = "unknown option: " + std::string(arg) + " (--help lists the options)";
            ok = false;
        }
        if (!ok) return false;
    }
    argc = kept;
    // Restores the null that ends argv. The slot exists because kept is at most the old argc,
    // where the terminator already stood.
    argv[argc] = nullptr;
    return true;
}

namespace {

std::string program_options_help(std::span<const ProgramOption> program_options) {
    std::string out;
    for (const ProgramOption& o : program_options) {
        std::string left = "  ";
        left += o.name;
        if (o.value_name != nullptr) {
            left += o.value_optional ? "[=" : "=";
            left += o.value_name;
            if (o.value_optional) left += "]";
        }
        // Help texts start at column 26, in line with the built-in list. "  --x[=N]" is 9
        // characters long and gets 17 spaces; a left part of 26 or more puts its help on the next
        // line.
        if (left.size() < 26)
            left.append(26 - left.size(), ' ');
        else
            left += "\n" + std::string(26, ' ');
        out += left + (o.help != nullptr ? o.help : "") + "\n";
    }
    return out;
}

}  // namespace

std::string version_line(const std::string& program) {
    // The version is joined to its neighbours by the compiler, so CARDBASE_VERSION has to be
    // defined as a string literal.
    return program + " " CARDBASE_VERSION " (QSL CardBase; MIT licence)\n";
}

// This list is written by hand, apart from the names parse_options compares, so a change to an
// option has to be made in both places.
std::string options_help(const std::string& program, std::span<const ProgramOption> program_options) {
    return "usage: " + program +
           " [options] [arguments]\n"
           "  --headless              no window and no sound; the screen in memory, virtual time\n"
           "  --keys=FILE             type the key script FILE, then go on with the keyboard\n"
           "  --screenshot=FILE       write the screen to FILE (PNG) when the program ends\n"
           "  --printer=PATH          the printer: a file (appended to) or a device such as /dev/usb/lp0\n"
           "                          (default: LPT1.PRN in the folder the program works in)\n"
           "  --printer=cups          print each page on the desktop's default CUPS printer\n"
           "  --printer=cups:QUEUE    print each page on the CUPS printer QUEUE\n"
           "  --adapter=vga|hercules  the graphics adapter to report (default: vga)\n"
           "  --clock=YYYY-MM-DDTHH:MM:SS\n"
           "                          date and time at start (default: the local time)\n"
           "  --trace=FILE            write a line per speaker event to FILE\n"
           "  --mute                  a window without sound\n"
           "  --scale=N               window size as N times the screen mode\n"
           "  --here                  work in the current folder\n"
           "  --help, -h              print this and end\n"
           "  --version, -V           print the program's name and version and end\n" +
           program_options_help(program_options);
}

}  // namespace plat
