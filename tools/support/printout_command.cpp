#include "tools/support/file_io.h"
#include "tools/support/printer_stream.h"
#include "tools/support/tool_commands.h"

namespace tools {

int printout_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        out << "usage: printout STREAM OUTPREFIX\n"
               "Prints a printer byte stream on paper of 8.5 x 11 inches, one PNG per page\n"
               "(OUTPREFIX-1.png, OUTPREFIX-2.png, ...) at 180 dots to the inch.\n";
        return 0;
    }
    if (args.size() != 3) {
        err << "usage: printout STREAM OUTPREFIX\n";
        return 2;
    }
    const std::string& stream = args[1];
    const std::string& prefix = args[2];
    try {
        printer::Printout printout;
        try {
            printout = printer::print(read_file(stream));
        } catch (const printer::StreamError& e) {
            throw ToolError(stream + ": " + e.what() + "; nothing printed");
        }
        if (printout.dots_off_paper > 0)
            err << "printout: " << stream << ": " << printout.dots_off_paper
                << " dots fell past the right edge of the paper\n";
        if (printout.page_count == 0) {
            out << "printout: " << stream << " prints nothing; no page written\n";
            return 0;
        }
        for (int page = 0; page < printout.page_count; ++page) {
            const std::string name = prefix + "-" + std::to_string(page + 1) + ".png";
            write_png(name, printer::page_image(printout, page));
            out << "printout: " << name << "\n";
        }
    } catch (const ToolError& e) {
        err << "printout: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
