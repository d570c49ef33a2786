// The words of a PDF with their boxes, as poppler's pdftotext reads them
// back (-bbox): the tests look at what the labels show through a reader
// that we did not write.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testpdf {

struct Word {
    double x_min, y_min, x_max, y_max;  // points from the page's top left corner
    std::string text;                   // UTF-8
};

struct Page {
    double width = 0;
    double height = 0;
    std::vector<Word> words;
};

// Every page; empty with the reason in `error` when pdftotext fails.
std::vector<Page> pdf_words(const std::filesystem::path& pdf, std::string* error);

struct Box {
    double left, top, right, bottom;
};
// The text of the words inside the box, as lines from the top. pdftotext
// splits Thai where a mark is placed back over its letter: words that touch
// are joined as they stand, words with a gap as wide as a blank get one.
std::vector<std::string> lines_in(const Page& page, const Box& box);

}  // namespace testpdf
