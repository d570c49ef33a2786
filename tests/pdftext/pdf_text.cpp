/*
 * Runs pdftotext over a PDF and turns its listing of words and their boxes into pages, then puts
 * the words inside a chosen box together again as lines of text. The listing is written beside the
 * PDF and read tag by tag, with small helpers that take out the attributes and undo the escapes.
 * Boxes are in points from the page's top left corner, so a caller must give its own box in the
 * same measure.
 */
#include "tests/pdftext/pdf_text.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testpdf {

namespace {

// The space before the name keeps it from matching the end of a longer one. A missing attribute
// gives an empty string, on which the std::stod of pdf_words throws.
std::string attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        const std::string entity = text.substr(i + 1, end - i - 1);
        out += entity == "amp"    ? "&"
               : entity == "lt"   ? "<"
               : entity == "gt"   ? ">"
               : entity == "quot" ? "\""
                                  : "'";
        // Goes to the semicolon, and the loop steps past it: in "R&amp;D" the index moves from 1
        // to 5, and D is read next.
        i = end;
    }
    return out;
}

}  // namespace

// An empty result means failure, and only then is the error text set, so the pointer must not be
// null.
std::vector<Page> pdf_words(const std::filesystem::path& pdf, std::string* error) {
    const std::filesystem::path html = pdf.string() + ".bbox.html";
    const std::string command = "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "pdftotext -bbox failed on " + pdf.string();
        return {};
    }
    std::ifstream in(html);
    std::vector<Page> pages;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t open = line.find('<');
        if (open == std::string::npos) continue;
        if (line.compare(open, 6, "<page ") == 0) {
            // Words go to the page opened last, so this relies on each page's tag coming before
            // its words, and on each tag having a line of its own.
            pages.push_back({std::stod(attribute(line, "width")), std::stod(attribute(line, "height")), {}});
        } else if (line.compare(open, 6, "<word ") == 0 && !pages.empty()) {
            const std::size_t text_at = line.find('>', open) + 1;
            const std::size_t text_end = line.rfind("</word>");
            pages.back().words.push_back(
                {std::stod(attribute(line, "xMin")), std::stod(attribute(line, "yMin")),
                 std::stod(attribute(line, "xMax")), std::stod(attribute(line, "yMax")),
                 unescaped(line.substr(text_at, text_end - text_at))});
        }
    }
    if (pages.empty()) *error = "pdftotext found no page in " + pdf.string();
    return pages;
}

std::vector<std::string> lines_in(const Page& page, const Box& box) {
    std::vector<Word> words;
    for (const Word& w : page.words) {
        // The word's middle decides, so one that sticks out a little over the box's edge still
        // counts.
        const double x = (w.x_min + w.x_max) / 2, y = (w.y_min + w.y_max) / 2;
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) words.push_back(w);
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.y_min < b.y_min; });
    std::vector<std::vector<Word>> rows;
    for (const Word& w : words) {
        const double y = (w.y_min + w.y_max) / 2;
        // A new row starts when a word's middle lies below the bottom of the row's first word. If
        // that one spans 10 to 20, a word from 12 to 22 stays with it, and one from 21 to 31 does
        // not.
        if (rows.empty() || y > rows.back().front().y_max) rows.emplace_back();
        rows.back().push_back(w);
    }
    std::vector<std::string> lines;
    for (auto& row : rows) {
        std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.x_min < b.x_min; });
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const double height = row[i].y_max - row[i].y_min;
            // Pieces of a line with hardly any gap are joined without a space: at a height of 10,
            // a gap of 1 joins and a gap of 2 gives a space.
            if (i > 0 && row[i].x_min - row[i - 1].x_max > 0.15 * height) line += ' ';
            line += row[i].text;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testpdf
