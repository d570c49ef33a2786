// The options every tool takes as the programs do (--help/-h, --version/-V
// and --here), and the one answer to a command line a tool cannot take.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The exit code of a bad command line, the programs' own.
inline constexpr int bad_command_line = 253;

struct ToolCommand {
    std::string_view name;   // "printout"
    std::string_view usage;  // "usage: printout STREAM OUTPREFIX", one line
    std::string_view help;   // what --help prints between the usage and the common options
};

// Takes --help, -h, --version, -V and --here out of args (args[0] is the
// tool's name). The tools work on the files they are given, where the user
// stands, so --here changes nothing. An exit code when the run ends here: 0
// after --help or --version.
std::optional<int> common_options(const ToolCommand& tool, std::vector<std::string>& args, std::ostream& out);

// One line on standard error, "name: why; usage", and bad_command_line.
int refuse(const ToolCommand& tool, std::string_view why, std::ostream& err);

// "-x" and "--x" are options; "-" alone is a name.
inline bool is_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace tools
