// How a page's glyphs are put together as a PDF reader sees them: a line
// that repeats along a row of labels starts at the same place in each one,
// a word of two scripts stays one word, and a character no font has is
// still drawn inside its label with the rest of the label around it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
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
    void TearDown() override { fs::remove_all(dir_); }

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

TEST_F(LabelRuns, ACharacterNoFontHasIsDrawnInsideItsLabelWithTheRestOfIt) {
    const lb::Sheet& sheet = *lb::find_sheet("L7160");
    // A private use character: no font of ours has a glyph for it, so Pango
    // draws its box with the code in it.
    const auto pages = printed(sheet, {{{{"DL1ABC", true}, {"Hans \uE000 Berg"}, {"Koeln"}}},
                                       {{{"DL2XYZ", true}, {"Anna"}, {"Bonn"}}}});
    ASSERT_EQ(pages.size(), 1u);
    for (int place = 0; place < 2; ++place) {
        const double left = label_left(sheet, place), top = label_top(sheet, place);
        const testpdf::Box box{left, top, left + sheet.label_width * pt_per_mm,
                               top + sheet.label_height * pt_per_mm};
        const auto lines = testpdf::lines_in(pages[0], box);
        ASSERT_EQ(lines.size(), 3u) << place;
        EXPECT_EQ(lines[0], place == 0 ? "DL1ABC" : "DL2XYZ");
        EXPECT_EQ(lines[2], place == 0 ? "Koeln" : "Bonn");
        if (place == 0) {
            EXPECT_EQ(lines[1].rfind("Hans", 0), 0u) << lines[1];
            EXPECT_NE(lines[1].find("Berg"), std::string::npos) << lines[1];
        }
    }
    for (const testpdf::Word& w : pages[0].words) {
        bool inside = false;
        for (int place = 0; place < 2; ++place) {
            const double left = label_left(sheet, place), top = label_top(sheet, place);
            inside =
                inside || (w.x_min >= left - 0.05 && w.x_max <= left + sheet.label_width * pt_per_mm + 0.05 &&
                           w.y_min >= top - 0.05 && w.y_max <= top + sheet.label_height * pt_per_mm + 0.05);
        }
        EXPECT_TRUE(inside) << w.text;
    }
}

}  // namespace
