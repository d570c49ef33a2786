/*
 * Reads the text form of a picture and turns it into the bytes of a screen-image file.
 * parse_source walks the text line by line through three states, header, picture and after, and
 * fills a Source; the legend it collects in the header translates the picture's characters into
 * colours. build then settles the strip size, compares the result with any size asked for and
 * leaves the byte layout to encode. Errors tied to a line carry its number, while those about the
 * whole picture do not.
 */
#include "tools/support/fig_source.h"

#include <charconv>
#include <string>

#include "tools/support/tool_error.h"

namespace tools::fig {

namespace {

// Being noreturn, this lets callers use a value right after the check that would have refused it.
[[noreturn]] void refuse(int line, const std::string& message) {
    throw ToolError("line " + std::to_string(line) + ": " + message);
}

// Blanks are spaces and tabs. The result is a view into the caller's text, not a copy.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits off the first blank-separated word.
std::string_view next_word(std::string_view& rest) {
    rest = trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    std::string_view word = rest.substr(0, end);
    // What remains is trimmed as well, so callers can test rest.empty() to learn whether something
    // follows. From "strip 118" the first call leaves "118" and the second leaves nothing.
    rest = trim(rest.substr(end));
    return word;
}

long long number(std::string_view word, int line, std::string_view what) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up, so "12x" fails, as do an empty word and a value too large
    // for long long. A minus sign passes and is left to the callers' range checks.
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size())
        refuse(line, std::string(what) + " must be a whole number, not '" + std::string(word) + "'");
    return value;
}

std::string shown(char c) {
    if (c >= 33 && c <= 126) return std::string("'") + c + "'";
    return "the byte " + std::to_string(static_cast<unsigned char>(c));
}

}  // namespace

Source parse_source(std::string_view text) {
    Source source;
    enum class Where { header, picture, after } where = Where::header;
    std::size_t width = 0;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        std::size_t eol = text.find('\n');
        // A last line without a newline works too: find gives npos, and substr then takes
        // everything that is left.
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Picture rows are handled before trimming and comment skipping, so '#' can be a legend
        // character and a blank in a row is an error rather than ignored.
        if (where == Where::picture) {
            // This test comes before the legend, so a row spelled "end" closes the picture even if
            // its three characters have colours.
            if (line == "end") {
                where = Where::after;
                continue;
            }
            if (line.empty()) refuse(line_no, "empty row inside the picture (the picture ends with 'end')");
            std::vector<std::uint8_t> row;
            row.reserve(line.size());
            for (std::size_t col = 0; col < line.size(); ++col) {
                const unsigned char c = static_cast<unsigned char>(line[col]);
                // Bytes from 128 up must not index the legend, which has 128 entries.
                const int colour = c < 128 ? source.legend[c] : -1;
                if (colour < 0)
                    refuse(line_no, "column " + std::to_string(col + 1) + ": " + shown(line[col]) +
                                        " is not in the legend");
                row.push_back(static_cast<std::uint8_t>(colour));
            }
            // The first row sets the width that later rows must match.
            if (source.picture.rows.empty()) {
                width = row.size();
                source.first_picture_line = line_no;
            } else if (row.size() != width) {
                refuse(line_no, "the row is " + std::to_string(row.size()) +
                                    " pixels wide; the picture's first row is " + std::to_string(width));
            }
            source.picture.rows.push_back(std::move(row));
            continue;
        }

        std::string_view rest = trim(line);
        if (rest.empty() || rest.front() == '#') continue;
        if (where == Where::after) refuse(line_no, "only comments may follow the picture's 'end'");
        const std::string_view word = next_word(rest);
        if (word == "picture") {
            if (!rest.empty()) refuse(line_no, "'picture' stands alone on its line");
            where = Where::picture;
        } else if (word == "size") {
            const long long value = number(next_word(rest), line_no, "the file size");
            if (!rest.empty()) refuse(line_no, "'size' takes one number");
            // The lower bound lets build subtract the header size from this value without wrapping
            // below zero.
            if (value < static_cast<long long>(header_size))
                refuse(line_no, "a file is at least " + std::to_string(header_size) + " bytes");
            if (value > 1 << 30) refuse(line_no, "the file size is too large");
            // A repeated size or strip line replaces the earlier one, unlike a repeated legend
            // character, which is refused.
            source.file_size = static_cast<std::size_t>(value);
        } else if (word == "strip") {
            const long long value = number(next_word(rest), line_no, "the strip size");
            if (!rest.empty()) refuse(line_no, "'strip' takes one number");
            if (value < min_strip_size(1) || value > max_strip_size)
                refuse(line_no, "the strip size must lie in " + std::to_string(min_strip_size(1)) + " to " +
                                    std::to_string(max_strip_size));
            source.strip_size = static_cast<int>(value);
        } else if (word == "colour") {
            const std::string_view key = next_word(rest);
            // Blanks cannot be keys because next_word splits on them. The range test also turns
            // away non-ASCII bytes, whether char is signed or not.
            if (key.size() != 1 || key[0] < 33 || key[0] > 126)
                refuse(line_no,
                       "a colour is given to one visible ASCII character, not '" + std::string(key) + "'");
            const long long value = number(next_word(rest), line_no, "a colour");
            if (value < 0 || value > 15)
                refuse(line_no, "colour " + std::to_string(value) + " is not one of 0 to 15");
            if (source.legend[static_cast<unsigned char>(key[0])] >= 0)
                refuse(line_no, shown(key[0]) + " is in the legend twice");
            source.legend[static_cast<unsigned char>(key[0])] = static_cast<int>(value);
            // The rest of the line names the colour for the reader.
        } else {
            refuse(line_no, "unknown line '" + std::string(word) +
                                "' (the header takes size, strip, colour and picture lines, and # comments)");
        }
    }
    // The text ran out, and the state reached tells which part is absent.
    if (where == Where::header) throw ToolError("there is no 'picture' line");
    if (where == Where::picture)
        throw ToolError("the picture has no closing 'end' line (is the file cut short?)");
    if (source.picture.rows.empty()) throw ToolError("the picture has no rows");
    return source;
}

std::vector<std::uint8_t> build(const Source& source) {
    const auto& rows = source.picture.rows;
    // Needs at least one row, which parse_source guarantees; it also makes the rows equally wide,
    // so the first stands for the rest.
    const int width = static_cast<int>(rows.front().size());
    const int rows_count = static_cast<int>(rows.size());
    if (width > max_width)
        throw ToolError("the picture is " + std::to_string(width) + " pixels wide; the screen has " +
                        std::to_string(max_width));
    // For 224 pixels the default is 4 + 4 * 28 + 2 = 118 bytes.
    const int strip = source.strip_size.value_or(default_strip_size(width));
    // The message works backwards to the widest row that fits: 118 bytes give (118 - 4) / 4 = 28
    // bytes per plane, or 224 pixels.
    if (min_strip_size(width) > strip)
        throw ToolError("rows of " + std::to_string(width) + " pixels need strips of at least " +
                        std::to_string(min_strip_size(width)) + " bytes; the strip size is " +
                        std::to_string(strip) + " (at most " + std::to_string((strip - 4) / 4 * 8) +
                        " pixels)");
    if (source.file_size) {
        const std::size_t made = file_size(strip, rows_count);
        if (made != *source.file_size) {
            std::string message = "the file would be " + std::to_string(made) + " bytes (" +
                                  std::to_string(rows_count) + " rows of " + std::to_string(strip) +
                                  " bytes), not " + std::to_string(*source.file_size);
            // On a mismatch, work out which row count would fit. Size 13848 with 118-byte strips
            // leaves 13806 bytes after the header, exactly 117 rows; a remainder means the strip
            // size itself cannot match.
            const std::size_t body = *source.file_size - header_size;
            if (body % static_cast<std::size_t>(strip) == 0)
                message += "; that size takes " + std::to_string(body / strip) + " rows";
            else
                message += "; no whole number of " + std::to_string(strip) + "-byte strips makes that size";
            throw ToolError(message);
        }
    }
    return encode(source.picture, strip);
}

}  // namespace tools::fig
