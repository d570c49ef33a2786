/*
 * Builds a screen-image file from a text picture, draws such a file as a PNG, or does both in one
 * run. The arguments are read in one pass and their combinations checked before the work starts;
 * the number of file names then picks the path. Two names mean parse, build and write, one means
 * read a finished file, and either way the bytes end up in the same buffer, from which the PNG is
 * drawn. A ToolError from this work ends as one line on err and exit code 1.
 */
#include <charconv>
#include <string_view>

#include "tools/support/fig_format.h"
#include "tools/support/fig_preview.h"
#include "tools/support/fig_source.h"
#include "tools/support/file_io.h"
#include "tools/support/tool_commands.h"
#include "tools/support/tool_error.h"
#include "tools/support/tool_options.h"

namespace tools {

namespace {

constexpr ToolCommand tool{
    "figmaker", "usage: figmaker SOURCE.txt OUT.FIG [--png OUT.png] [--scale N | --panel 1|2 | --icon N]",
    "       figmaker --png OUT.png [--scale N] [--panel 1|2 | --icon N] IN.FIG\n"
    "Builds a screen-image file from a text picture, or draws one as a PNG.\n"
    "  --png OUT.png  draw the picture on the blue background\n"
    "  --scale N      each pixel as N x N PNG pixels (1 to 16)\n"
    "  --panel 1|2    draw it inside that edition's logo panel, at the logo's place\n"
    "  --icon N       draw it as a square desktop icon of N x N pixels (16 to 512)\n"};

// The whole text must be a number: 12x is refused because reading stops at the x, and a number too
// large for int fails through ec. A minus sign is accepted, so callers check the range themselves.
// The value may have changed even when the answer is false.
bool small_number(std::string_view text, int& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

int figmaker_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = given;
    if (const std::optional<int> ended = common_options(tool, args, out)) return *ended;
    std::vector<std::string> files;
    std::string png;
    fig::PreviewOptions options;
    int icon_size = 0;
    // Needed because --scale 1 leaves options.scale at its default, and --icon must refuse that
    // too.
    bool scaled = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--png" || a == "--scale" || a == "--panel" || a == "--icon") {
            if (i + 1 >= args.size()) return refuse(tool, a + " needs a value", err);
            const std::string& v = args[++i];
            if (a == "--png") {
                png = v;
            } else if (a == "--scale") {
                if (!small_number(v, options.scale) || options.scale < 1 || options.scale > 16)
                    return refuse(tool, "--scale takes 1 to 16, not '" + v + "'", err);
                scaled = true;
            } else if (a == "--icon") {
                if (!small_number(v, icon_size) || icon_size < 16 || icon_size > 512)
                    return refuse(tool, "--icon takes 16 to 512, not '" + v + "'", err);
            } else if (!small_number(v, options.panel_edition) ||
                       (options.panel_edition != 1 && options.panel_edition != 2)) {
                return refuse(tool, "--panel takes 1 or 2, not '" + v + "'", err);
            }
        } else if (is_option(a)) {
            return refuse(tool, "unknown option " + a, err);
        } else {
            files.push_back(a);
        }
    }
    // One file name can only be a picture to draw, so it needs --png; with two, drawing is
    // optional.
    if (files.empty() || files.size() > 2 || (files.size() == 1 && png.empty()))
        return refuse(tool, "a source and a screen-image file, or --png and a screen-image file, are needed",
                      err);
    if (icon_size != 0 && png.empty()) return refuse(tool, "--icon needs --png OUT.png to draw to", err);
    if (icon_size != 0 && (scaled || options.panel_edition != 0))
        return refuse(tool, "--icon draws the picture alone, at its own size: no --scale or --panel with it",
                      err);

    const std::string& input = files[0];
    try {
        std::vector<std::uint8_t> bytes;
        if (files.size() == 2) {
            const std::vector<std::uint8_t> text = read_file(input);
            fig::Source source;
            try {
                source = fig::parse_source(
                    std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
                bytes = fig::build(source);
            } catch (const ToolError& e) {
                throw ToolError(input + ": " + e.what());
            }
            // Comes after parsing and building, so a source that fails leaves an existing output
            // file as it was.
            write_file(files[1], bytes);
            out << "figmaker: " << files[1] << ": " << source.picture.rows.size() << " strips of "
                << source.picture.rows.front().size() << " pixels, " << bytes.size() << " bytes\n";
        } else {
            bytes = read_file(input);
        }
        if (!png.empty()) {
            fig::Picture picture;
            try {
                // Decodes the bytes even when they were just built, so the PNG shows what the file
                // holds and not the parsed source. By then the built file is already written, and
                // stays if the drawing fails.
                picture = fig::decode(bytes);
            } catch (const ToolError& e) {
                throw ToolError(input + ": " + e.what());
            }
            if (icon_size != 0) {
                write_png(png, fig::icon(picture, icon_size));
            } else {
                write_png(png, fig::preview(picture, options));
            }
            out << "figmaker: drew " << png << "\n";
        }
    } catch (const ToolError& e) {
        err << "figmaker: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
