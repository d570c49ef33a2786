// How a page's glyphs are put together as a PDF reader sees them: the
// lines at their stated point sizes, a line that repeats along a row of
// labels starts at the same place in each one, a word of two scripts stays
// one word, and a label whose ink reaches past its edge is cut there and
// keeps its lines.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/labels/label_sheet.h"
#include "tests/pdftext/pdf_text.h"

namespace {

namespace fs = std::filesystem;
namespace lb = plat::labels;

constexpr double pt_per_mm = 72.0 / 25.4;

double label_left(const lb::Sheet& sheet, int place) {
    return (sheet.left_margin + (place % sheet.columns) * sheet.across) * pt_per_mm;
}
double label_top(const lb::Sheet& sheet, int place) {
    return (sheet.top_margin + (place / sheet.columns) * sheet.down) * pt_per_mm;
}

bool write_to(void* context, const char* data, std::size_t size) {
    auto& out = *static_cast<std::ofstream*>(context);
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

class LabelRuns : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cblabelruns-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!std::getenv("KEEPPDF")) fs::remove_all(dir_);
    }

    std::vector<testpdf::Page> printed(const lb::Sheet& sheet, const std::vector<lb::Label>& labels) {
        const fs::path pdf = dir_ / "runs.pdf";
        std::ofstream out(pdf, std::ios::binary);
        std::string error;
        auto writer = lb::make_writer({&sheet, 1, "runs", "labels_tests"}, {&out, write_to}, &error);
        EXPECT_NE(writer, nullptr) << error;
        if (!writer) return {};
        for (const lb::Label& l : labels) EXPECT_TRUE(writer->add(l));
        EXPECT_TRUE(writer->finish());
        writer.reset();
        out.close();
        auto pages = testpdf::pdf_words(pdf, &error);
        EXPECT_FALSE(pages.empty()) << error;
        return pages;
    }

    fs::path dir_;
};

// The height of a word's box in points per point of its size, as the reader
// gives it for the sans font: a word cairo alone draws at a known size.
double box_per_point(const fs::path& pdf, bool bold) {
    constexpr double size = 10;
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, lb::sans_family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, 20, 50);
    cairo_show_text(cr, "Ruler");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::string error;
    const auto pages = testpdf::pdf_words(pdf, &error);
    if (pages.size() != 1 || pages[0].words.size() != 1) return 0;
    return (pages[0].words[0].y_max - pages[0].words[0].y_min) / size;
}

TEST_F(LabelRuns, LinesComeOutAtTheirStatedPointSizes) {
    const double regular = box_per_point(dir_ / "ruler.pdf", false);
    const double bold = box_per_point(dir_ / "ruler.pdf", true);
    ASSERT_GT(regular, 0.5) << "the ruler word was not read back";
    ASSERT_GT(bold, 0.5);
    std::string long_line;
    while (long_line.size() < 100) long_line += "Tower Avenue ";
    long_line.resize(100);
    // The call sign 18 points bold, the other lines 10; a line too wide
    // shrinks to 60% of its size, but on the small labels, whose lines all
    // shrink to fit the label's height, not under 5 points.
    const lb::Label wide{{{"DL1ABC", true}, {"Hans"}, {long_line}}};
    const lb::Label tall{{{"DL1ABC", true}, {"Hans"}, {"Koeln"}, {"Germany"}, {long_line}}};
    // Accents stacked past the label's top: its lines are drawn the other
    // way, inside the label's clip.
    std::string stacked = "Ha";
    for (int i = 0; i < 40; ++i) stacked += "\u0301";
    const lb::Label clipped{{{"DL1ABC", true}, {stacked}, {"Koeln"}}};
    const struct {
        const char* sheet;
        const lb::Label& label;
        const char* word;
        double points;
    } cases[] = {
        {"L7160", wide, "DL1ABC", 18},    {"L7160", wide, "Hans", 10},     {"L7160", wide, "Tower", 6},
        {"5163", wide, "DL1ABC", 18},     {"5163", wide, "Hans", 10},      {"L7651", tall, "Tower", 5},
        {"L7160", clipped, "DL1ABC", 18}, {"L7160", clipped, "Koeln", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.word);
        const auto pages = printed(*lb::find_sheet(c.sheet), {c.label});
        ASSERT_EQ(pages.size(), 1u);
        const testpdf::Word* found = nullptr;
        for (const testpdf::Word& w : pages[0].words)
            if (w.text == c.word && found == nullptr) found = &w;
        ASSERT_NE(found, nullptr);
        const double per_point = c.label.lines[0].text == c.word ? bold : regular;
        EXPECT_NEAR((found->y_max - found->y_min) / per_point, c.points, c.points * 0.02);
    }
}

// The place of every word relative to its label, by the label's place.
struct Placed {
    int place;
    double x, y;
};

TEST_F(LabelRuns, ALineRepeatedAlongARowStartsAtTheSamePlaceInEveryLabel) {
    // The sheets with most labels across; lines at their size, one shrunk
    // to fit and one cut, all with the same words in every label.
    for (const char* name : {"L7651", "L7160"}) {
        SCOPED_TRACE(name);
        const lb::Sheet& sheet = *lb::find_sheet(name);
        const std::string band = "20m  RST 599  rcvd 589  100 W";
        std::string long_line;
        while (long_line.size() < 100) long_line += "Tower Avenue ";
        long_line.resize(100);
        std::vector<lb::Label> labels(
            static_cast<std::size_t>(sheet.per_sheet()),
            {{{"DL1ABC", true}, {"Hans"}, {band}, {"Town of Tall Trees"}, {long_line}}});
        const auto pages = printed(sheet, labels);
        ASSERT_EQ(pages.size(), 1u);
        std::map<std::string, std::vector<Placed>> seen;
        for (const testpdf::Word& w : pages[0].words) {
            int place = -1;
            for (int p = 0; p < sheet.per_sheet() && place < 0; ++p)
                if (w.x_min >= label_left(sheet, p) &&
                    w.x_max <= label_left(sheet, p) + sheet.label_width * pt_per_mm &&
                    w.y_min >= label_top(sheet, p) &&
                    w.y_max <= label_top(sheet, p) + sheet.label_height * pt_per_mm)
                    place = p;
            ASSERT_GE(place, 0) << w.text << " lies in no label";
            seen[w.text].push_back(
                {place, w.x_min - label_left(sheet, place), w.y_min - label_top(sheet, place)});
        }
        for (const auto& [text, places] : seen) {
            // Words that come back within a label ("RST" once, "Tower" often)
            // are compared with the same word in the first label, in order.
            std::map<int, std::vector<Placed>> by_label;
            for (const Placed& p : places) by_label[p.place].push_back(p);
            ASSERT_EQ(by_label.size(), static_cast<std::size_t>(sheet.per_sheet())) << text;
            const std::vector<Placed>& first = by_label.begin()->second;
            for (const auto& [place, here] : by_label) {
                ASSERT_EQ(here.size(), first.size()) << text << " in label " << place;
                for (std::size_t i = 0; i < here.size(); ++i) {
                    EXPECT_NEAR(here[i].x, first[i].x, 0.01) << text << " in label " << place;
                    EXPECT_NEAR(here[i].y, first[i].y, 0.01) << text << " in label " << place;
                }
            }
        }
    }
}

TEST_F(LabelRuns, AWordOfLatinAndThaiLettersStaysOneWord) {
    const lb::Sheet& sheet = *lb::find_sheet("L7160");
    // Latin letters in the sans font, Thai ones (with no marks, which the
    // reader splits off) in the Thai font, no blank between.
    const std::string word = "QTH\u0E01\u0E02\u0E04BKK";
    const auto pages = printed(sheet, {{{{"HS0ZAA", true}, {word}}}, {{{"HS0ZAB", true}, {word}}}});
    ASSERT_EQ(pages.size(), 1u);
    for (int place = 0; place < 2; ++place) {
        const double left = label_left(sheet, place), top = label_top(sheet, place);
        const auto lines = testpdf::lines_in(pages[0], {left, top, left + sheet.label_width * pt_per_mm,
                                                        top + sheet.label_height * pt_per_mm});
        EXPECT_EQ(lines, (std::vector<std::string>{place == 0 ? "HS0ZAA" : "HS0ZAB", word}));
    }
    // pdftotext makes a word of glyphs that follow each other in the page.
    int whole = 0;
    for (const testpdf::Word& w : pages[0].words) whole += w.text == word;
    EXPECT_EQ(whole, 2) << "one word a label";
}

// The first page at 72 dots an inch, one byte a dot, 0 black: a point a dot.
struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> dots;
    bool dark(int x, int y) const { return dots[static_cast<std::size_t>(y * width + x)] < 128; }
};

Gray rendered(const fs::path& pdf) {
    const fs::path stem = pdf.parent_path() / "page";
    const std::string command =
        "pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + stem.string() + "' 2>&1";
    Gray g;
    if (std::system(command.c_str()) != 0) return g;
    std::ifstream in(stem.string() + ".pgm", std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> g.width >> g.height >> depth;
    in.get();
    g.dots.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    in.read(reinterpret_cast<char*>(g.dots.data()), static_cast<std::streamsize>(g.dots.size()));
    if (magic != "P5" || depth != 255 || !in) g = {};
    return g;
}

TEST_F(LabelRuns, InkPastALabelsEdgeIsCutThereAndTheLabelKeepsItsLines) {
    const lb::Sheet& sheet = *lb::find_sheet("L7160");
    // Accents stacked on a letter, far up over the call sign and past the
    // label's top.
    std::string stacked = "Ha";
    for (int i = 0; i < 40; ++i) stacked += "\u0301";
    stacked += "ns";
    const auto pages = printed(
        sheet, {{{{"DL1ABC", true}, {stacked}, {"Koeln"}}}, {{{"DL2XYZ", true}, {"Anna"}, {"Bonn"}}}});
    ASSERT_EQ(pages.size(), 1u);
    const double left = label_left(sheet, 0), top = label_top(sheet, 0);
    const auto lines = testpdf::lines_in(
        pages[0], {left, top, left + sheet.label_width * pt_per_mm, top + sheet.label_height * pt_per_mm});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Koeln");
    const double next = label_left(sheet, 1);
    EXPECT_EQ(testpdf::lines_in(pages[0], {next, top, next + sheet.label_width * pt_per_mm,
                                           top + sheet.label_height * pt_per_mm}),
              (std::vector<std::string>{"DL2XYZ", "Anna", "Bonn"}));
    // On paper: the accents up to the label's top, none above it.
    const Gray page = rendered(dir_ / "runs.pdf");
    ASSERT_GT(page.width, 0) << "pdftoppm could not draw the page";
    int above = 0, below = 0;
    for (int x = static_cast<int>(left) + 1; x < static_cast<int>(left + sheet.label_width * pt_per_mm);
         ++x) {
        for (int y = 0; y < static_cast<int>(top) - 1; ++y) above += page.dark(x, y);
        for (int y = static_cast<int>(top) + 1; y < static_cast<int>(top) + 6; ++y) below += page.dark(x, y);
    }
    EXPECT_EQ(above, 0) << "ink above the label";
    EXPECT_GT(below, 0) << "the accents are drawn up to the label's top";
}

}  // namespace
