/*
 * Handles what the tools' command lines share: common_options filters the shared options out of
 * args and may end the run, while refuse words the answer to a bad line and supplies its exit
 * code.
 */
#include "tools/support/tool_options.h"

#include <utility>

#include "platform/core/options.h"

namespace tools {

std::optional<int> common_options(const ToolCommand& tool, std::vector<std::string>& args,
                                  std::ostream& out) {
    bool help = false, version = false;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words are matched wherever they stand, even where another option expects its value:
        // "--left --help" prints the help.
        if (i > 0 && (a == "--help" || a == "-h")) {
            help = true;
        } else if (i > 0 && (a == "--version" || a == "-V")) {
            version = true;
        } else if (i == 0 || a != "--here") {
            kept.push_back(a);
        }
    }
    args = std::move(kept);
    // Help is tested first, so when both are given the version is not printed.
    if (help) {
        out << tool.usage << "\n"
            << tool.help
            << "  --here         work in the current folder (the tool always works where it is started)\n"
               "  --help, -h     print this and end\n"
               "  --version, -V  print the tool's name and version and end\n";
        return 0;
    }
    if (version) {
        out << plat::version_line(std::string(tool.name));
        return 0;
    }
    return std::nullopt;
}

int refuse(const ToolCommand& tool, std::string_view why, std::ostream& err) {
    err << tool.name << ": " << why << "; " << tool.usage << " (--help tells more)\n";
    return bad_command_line;
}

}  // namespace tools
