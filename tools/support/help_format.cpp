/*
 * Turns the text source of a help into fixed-size pages, and reads such pages back to check them.
 * build decodes and measures line after line, groups the lines into pages, and lays out the bytes
 * only when the whole source has been read; its first mistake throws. check sees the bytes alone
 * and gathers problems instead of throwing, taking its lines from line_codes. Both measure against
 * max_cells, so a file has to be checked with the left_x it was built for.
 */
#include "tools/support/help_format.h"

#include <algorithm>

#include "common/screen/text.h"
#include "tools/support/tool_error.h"

namespace tools::help {

namespace {

bool has_glyph(std::uint8_t code) {
    return screen::glyph_kind(screen::GlyphSet::record_manager, code) != screen::GlyphKind::none;
}

std::string where(const std::string& name, std::size_t line) {
    return name + ":" + std::to_string(line) + ": ";
}

// The codes of one source line.
std::string decode_line(std::string_view text, const std::string& at) {
    std::string codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '}') {
            // A doubled brace gives one brace. This is tested first so that "{{" is not taken for
            // the start of a numbered code; the extra step skips the second brace.
            if (i + 1 < text.size() && text[i + 1] == c) {
                codes += c;
                ++i;
                continue;
            }
            if (c == '}') throw ToolError(at + "a lone } (write }} for the brace itself)");
            const std::size_t close = text.find('}', i);
            // A brace that is never closed gives an empty number, which the next test refuses just
            // as it refuses {}.
            const std::string_view number =
                close == std::string_view::npos ? std::string_view{} : text.substr(i + 1, close - i - 1);
            // Three digits at most also keep stoi from overflowing: {999} gets as far as the range
            // test, {1000} stops here.
            if (number.empty() || number.size() > 3 ||
                !std::all_of(number.begin(), number.end(), [](char d) { return d >= '0' && d <= '9'; }))
                throw ToolError(at + "{ must start a code such as {161}, or be doubled as {{");
            const int code = std::stoi(std::string(number));
            if (code > 255 || !has_glyph(static_cast<std::uint8_t>(code)))
                throw ToolError(at + "{" + std::string(number) + "} is not a code of the letter set");
            codes += static_cast<char>(code);
            // Stops on the closing brace, and the loop's own step moves past it. For {161} at 0,
            // close is 4, one code is added and reading goes on at 5.
            i = close;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        // Backslash (92) and backquote (96) lie inside the 32 to 126 range accepted below, so they
        // need tests of their own. A tab would fail there anyway but gets a clearer message.
        if (c == '\\') throw ToolError(at + "a backslash shows as an underline mark; write {92} for that");
        if (c == '`') throw ToolError(at + "a backquote shows nothing on the screen");
        if (u == '\t') throw ToolError(at + "a tab (use blanks)");
        if (u < 32 || u > 126) throw ToolError(at + "a byte outside ASCII; write letter-set codes as {N}");
        codes += c;
    }
    return codes;
}

// A decoded line with its source line number, counted from 1, so that a page found too long after
// reading can still name the line.
struct SourceLine {
    std::string codes;
    std::size_t number;
};

}  // namespace

// A cell is 8 pixels wide and a partial cell is dropped: from x 14, 618 / 8 gives 77.
int max_cells(int left_x) { return (right_limit - left_x) / 8; }

std::vector<std::uint8_t> build(std::string_view source, const std::string& source_name, int left_x) {
    // The first page exists from the start, so a source without @page still builds. page_starts
    // grows in step with pages and holds the source line where each page begins, for the messages
    // below.
    std::vector<std::vector<SourceLine>> pages(1);
    std::vector<std::size_t> page_starts{1};
    std::size_t number = 0;
    while (!source.empty()) {
        const std::size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        // A newline at the very end leaves nothing behind, so it does not add an empty line.
        source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Tested before decoding, so a line written with {64} in front is text even though it
        // decodes to an @.
        if (!line.empty() && line.front() == '@') {
            if (line == "@page") {
                pages.emplace_back();
                page_starts.push_back(number + 1);
            } else if (line.substr(0, 8) != "@comment") {
                throw ToolError(where(source_name, number) + "unknown line " + std::string(line) +
                                " (only @page and @comment; write {64} for an @ at the start)");
            }
            continue;
        }
        const std::string at = where(source_name, number);
        std::string codes = decode_line(line, at);
        // Codes and cells are limited separately: the codes must fit the 135 bytes of a line's
        // slot, the cells the width of the screen.
        if (codes.size() > static_cast<std::size_t>(line_limit))
            throw ToolError(at + "the line holds " + std::to_string(codes.size()) + " codes, more than " +
                            std::to_string(line_limit));
        const int cells = screen::counted_cells(codes);
        if (cells > max_cells(left_x))
            throw ToolError(at + "the line takes " + std::to_string(cells) + " cells; from x " +
                            std::to_string(left_x) + " a line may take " + std::to_string(max_cells(left_x)));
        pages.back().push_back({std::move(codes), number});
    }
    std::vector<std::uint8_t> file;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto& lines = pages[p];
        // Blank lines at the foot of a page show nothing.
        while (!lines.empty() && lines.back().codes.empty()) lines.pop_back();
        const std::string at = where(source_name, page_starts[p]);
        // Trimming came first, so a page of blank lines alone counts as empty, as does the page
        // after an @page that ends the source. Blank lines above some text are kept.
        if (lines.empty()) throw ToolError(at + "page " + std::to_string(p + 1) + " has no text");
        // The index lines_per_page is the fifteenth line, the first one that does not fit, and the
        // message points there.
        if (lines.size() > static_cast<std::size_t>(lines_per_page))
            throw ToolError(where(source_name, lines[lines_per_page].number) + "page " +
                            std::to_string(p + 1) + " has more than " + std::to_string(lines_per_page) +
                            " lines");
        for (int k = 0; k < lines_per_page; ++k) {
            // Zeroed for each line, so a missing line is written with length 0 and the bytes after
            // a short line are 0.
            std::uint8_t line[line_size] = {};
            if (k < static_cast<int>(lines.size())) {
                const std::string& codes = lines[static_cast<std::size_t>(k)].codes;
                line[0] = static_cast<std::uint8_t>(codes.size());
                std::copy(codes.begin(), codes.end(), line + 1);
            }
            file.insert(file.end(), line, line + line_size);
        }
    }
    return file;
}

std::string line_codes(std::span<const std::uint8_t> file, int page, int line) {
    const std::size_t at =
        static_cast<std::size_t>(page) * page_size + static_cast<std::size_t>(line) * line_size;
    if (at >= file.size()) return {};
    const std::size_t length = std::min<std::size_t>(file[at], line_limit);
    const std::size_t end = std::min(file.size(), at + 1 + length);
    return std::string(file.begin() + static_cast<long>(at) + 1, file.begin() + static_cast<long>(end));
}

std::vector<std::string> check(std::span<const std::uint8_t> file, int left_x) {
    std::vector<std::string> problems;
    if (file.empty()) problems.push_back("the file is empty");
    if (file.size() % page_size != 0)
        problems.push_back("the file is " + std::to_string(file.size()) + " bytes, not a whole number of " +
                           std::to_string(page_size) + "-byte pages");
    // The division leaves a partial last page out, which keeps the index of the length byte below
    // inside the file. Such a tail is reported only through the size problem above.
    const int pages = static_cast<int>(file.size() / page_size);
    for (int p = 0; p < pages; ++p) {
        for (int k = 0; k < lines_per_page; ++k) {
            const std::string at = "page " + std::to_string(p + 1) + " line " + std::to_string(k + 1) + ": ";
            const std::uint8_t length = file[static_cast<std::size_t>(p) * page_size + k * line_size];
            if (length > line_limit)
                problems.push_back(at + "length " + std::to_string(length) + " above " +
                                   std::to_string(line_limit));
            // Already cut at 135, so a line with too large a length is still measured, on the
            // codes of its own slot.
            const std::string codes = line_codes(file, p, k);
            const int cells = screen::counted_cells(codes);
            if (cells > max_cells(left_x))
                problems.push_back(at + std::to_string(cells) + " cells, beyond the screen's frame from x " +
                                   std::to_string(left_x));
            for (char c : codes)
                if (!has_glyph(static_cast<std::uint8_t>(c))) {
                    problems.push_back(at + "code " + std::to_string(static_cast<unsigned char>(c)) +
                                       " has no glyph");
                    // One missing glyph is enough to report a line.
                    break;
                }
        }
    }
    return problems;
}

}  // namespace tools::help
