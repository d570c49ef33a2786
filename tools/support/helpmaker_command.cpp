/*
 * Turns a text source into a help page file, or checks a built one, as the command line asks. The
 * arguments are first rid of the common options, then sorted into flags and file names, and no
 * file is opened until they hold together. Both paths load their input whole and leave the page
 * format to the help functions; a ToolError on the way ends as one line on err and exit code 1.
 */
#include <charconv>
#include <string_view>

#include "tools/support/file_io.h"
#include "tools/support/help_format.h"
#include "tools/support/tool_commands.h"
#include "tools/support/tool_error.h"
#include "tools/support/tool_options.h"

namespace tools {

namespace {

constexpr ToolCommand tool{"helpmaker", "usage: helpmaker SOURCE.txt OUT --left X",
                           "       helpmaker --check FILE --left X\n"
                           "Builds a help page file from its text source, or checks a built one: whole\n"
                           "pages of 14 lines, every line at most 135 codes and inside the screen's frame.\n"
                           "  --left X   the x at which the viewer draws the lines (14 for HELP480.VGA,\n"
                           "             19 for ED_HELP.DAT)\n"};

// Takes a whole decimal number and nothing else: from_chars stops at the first character it cannot
// use, so "14x" leaves ptr short of the end and is refused. value may be changed even then, here
// to 14, so it counts only after true.
bool small_number(std::string_view text, int& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

int helpmaker_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = given;
    if (const std::optional<int> ended = common_options(tool, args, out)) return *ended;
    std::vector<std::string> files;
    bool check_only = false;
    // Stays -1 until --left is read; since the option accepts 0 to 600, a negative value after the
    // loop means it was not given.
    int left = -1;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--check") {
            check_only = true;
        } else if (a == "--left") {
            if (i + 1 >= args.size() || !small_number(args[i + 1], left) || left < 0 || left > 600)
                return refuse(tool, "--left takes an x from 0 to 600", err);
            // Steps over the number, which would otherwise land among the file names.
            ++i;
        } else if (is_option(a)) {
            return refuse(tool, "unknown option " + a, err);
        } else {
            files.push_back(a);
        }
    }
    if (left < 0) return refuse(tool, "--left is needed", err);
    if (files.size() != (check_only ? 1u : 2u))
        return refuse(tool, check_only ? "--check takes one file" : "a source and an output file are needed",
                      err);
    try {
        if (check_only) {
            const auto bytes = read_file(files[0]);
            const auto problems = help::check(bytes, left);
            for (const auto& p : problems) err << files[0] << ": " << p << "\n";
            return problems.empty() ? 0 : 1;
        }
        const auto text = read_file(files[0]);
        const auto bytes = help::build(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), files[0], left);
        // Reached only when build has not thrown, so a mistake in the source leaves an existing
        // output file as it was.
        write_file(files[1], bytes);
        // A page is 14 lines of 136 bytes, 1904 in all, so 3808 bytes are reported as 2 pages.
        out << files[1] << ": " << bytes.size() / help::page_size << " pages\n";
        return 0;
    } catch (const ToolError& e) {
        err << "helpmaker: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tools
