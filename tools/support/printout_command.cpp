/*
 * Renders a printer byte stream to numbered PNG files, one for each sheet. The stream is read
 * whole, then print_sheets hands its sheets one at a time to a callback that turns each to grey,
 * writes it and reports its name. The summary it returns afterwards feeds the two closing notices.
 */
#include "tools/support/file_io.h"
#include "tools/support/printer_stream.h"
#include "tools/support/tool_commands.h"
#include "tools/support/tool_options.h"

namespace tools {

int printout_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    static constexpr ToolCommand tool{
        "printout", "usage: printout STREAM OUTPREFIX",
        "Prints a printer byte stream on paper of 8.5 x 11 inches, one PNG per page\n"
        "(OUTPREFIX-1.png, OUTPREFIX-2.png, ...) at 180 dots to the inch.\n"};
    std::vector<std::string> args = given;
    if (const std::optional<int> ended = common_options(tool, args, out)) return *ended;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (is_option(args[i])) return refuse(tool, "unknown option " + args[i], err);
    // The tool's name is still in args[0], so two operands make three.
    if (args.size() != 3) return refuse(tool, "a printer stream and an output prefix are needed", err);
    const std::string& stream = args[1];
    const std::string& prefix = args[2];
    try {
        const std::vector<std::uint8_t> bytes = read_file(stream);
        // Sheet by sheet, so that a printer file of many pages never has
        // them all in memory at once.
        printer::Printout summary;
        try {
            summary = printer::print_sheets(bytes, [&](int page, const printer::Sheet& sheet) {
                // Pages count from 0 but file names from 1: page 0 with the prefix "out" becomes
                // out-1.png.
                const std::string name = prefix + "-" + std::to_string(page + 1) + ".png";
                write_png(name, printer::sheet_image(sheet));
                out << "printout: " << name << "\n";
            });
        } catch (const printer::StreamError& e) {
            // Rethrown as a ToolError so that the message carries the stream's path and the outer
            // handler ends the run with 1.
            throw ToolError(stream + ": " + e.what() + "; nothing printed");
        }
        // Only a warning: the pages are kept and the exit code stays 0.
        if (summary.dots_off_paper > 0)
            err << "printout: " << stream << ": " << summary.dots_off_paper
                << " dots fell past the right edge of the paper\n";
        if (summary.page_count == 0) out << "printout: " << stream << " prints nothing; no page written\n";
    } catch (const ToolError& e) {
        err << "printout: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
