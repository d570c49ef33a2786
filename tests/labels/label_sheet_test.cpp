// The label sheets as a PDF reader sees them: the paper's true size, every
// label's words inside its label, as many labels a page as the sheet has,
// the first places of a part-used sheet left empty, and lines too long for
// their label shrunk and cut, never over its edge.
#include "platform/labels/label_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/pdftext/pdf_text.h"

namespace plat::labels {
// The sheet by its name in the tests' names and messages.
void PrintTo(const Sheet& sheet, std::ostream* out) { *out << sheet.name; }
}  // namespace plat::labels

namespace {

namespace fs = std::filesystem;
namespace lb = plat::labels;

// The sheets give millimetres and a PDF counts in points, 72 to the inch of 25.4 mm, so A4's width
// of 210 mm is about 595.28 points.
constexpr double pt_per_mm = 72.0 / 25.4;
// pdftotext rounds its boxes a little.
constexpr double slack = 0.05;

struct Rect {
    double left, top, right, bottom;
};

// Places count from 0, left to right and then down: with three columns, place 4 is column 1 of row
// 1. The box is in points from the page's top left corner with y growing downwards, as pdftotext
// gives its words. The steps across and down run from one label's edge to the next one's, so they
// take in any gap between labels.
Rect label_rect(const lb::Sheet& sheet, int place) {
    const int column = place % sheet.columns, row = place / sheet.columns;
    const double left = (sheet.left_margin + column * sheet.across) * pt_per_mm;
    const double top = (sheet.top_margin + row * sheet.down) * pt_per_mm;
    return {left, top, left + sheet.label_width * pt_per_mm, top + sheet.label_height * pt_per_mm};
}

bool inside(const testpdf::Word& w, const Rect& r) {
    return w.x_min >= r.left - slack && w.x_max <= r.right + slack && w.y_min >= r.top - slack &&
           w.y_max <= r.bottom + slack;
}

// Always four digits for the counts used here, so that a letter and its number make a word of five
// characters, which the first test checks before it reads the number back.
std::string number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}

// The writer gets this object's address as its context, so a sink must stay in place for as long
// as its writer lives. With the default limit no write is refused for its size.
struct FileSink {
    std::ofstream out;
    std::size_t written = 0;
    std::size_t fail_after = SIZE_MAX;
    static bool write(void* context, const char* data, std::size_t size) {
        auto& self = *static_cast<FileSink*>(context);
        // A piece that would pass the limit is refused whole and not counted: with a limit of 1000
        // and 900 written, 200 more bytes fail, yet 50 after them would still be taken.
        if (self.written + size > self.fail_after) return false;
        self.written += size;
        self.out.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(self.out);
    }
};

class LabelSheet : public ::testing::TestWithParam<lb::Sheet> {
protected:
    // The process number keeps test programs that run at the same time out of each other's
    // directory. Tests of one process use the same name one after another.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cblabels-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With KEEPPDF set, to whatever value, the last PDF stays there to be looked at; each call
        // of printed() writes over the one before.
        if (!std::getenv("KEEPPDF")) fs::remove_all(dir_);
    }

    // The labels as a PDF file, read back word by word.
    std::vector<testpdf::Page> printed(const std::vector<lb::Label>& labels, int start,
                                       int* sheets = nullptr) {
        const fs::path pdf = dir_ / "labels.pdf";
        FileSink sink{std::ofstream(pdf, std::ios::binary)};
        const lb::Job job{&GetParam(), start, "test labels", "labels_tests"};
        std::string error;
        auto writer = lb::make_writer(job, {&sink, &FileSink::write}, &error);
        EXPECT_NE(writer, nullptr) << error;
        // EXPECT_NE only notes the failure and goes on, so a missing writer must be caught here
        // before it is used.
        if (!writer) return {};
        for (const lb::Label& l : labels) EXPECT_TRUE(writer->add(l));
        EXPECT_TRUE(writer->finish());
        if (sheets) *sheets = writer->sheets();
        // The writer holds the sink's address, so it goes first. Closing the stream then flushes
        // its buffer; without that pdftotext could read a file that lacks its end.
        writer.reset();
        sink.out.close();
        const auto pages = testpdf::pdf_words(pdf, &error);
        EXPECT_FALSE(pages.empty()) << error;
        return pages;
    }

    fs::path dir_;
};

// Each word carries its label's number, so its page and its box can be worked out from the word
// alone, in whatever order the reader lists them.
TEST_P(LabelSheet, EveryLabelsWordsLieInsideItsPlaceOnPagesOfTheTruePaperSize) {
    const lb::Sheet& sheet = GetParam();
    ASSERT_TRUE(lb::fonts_ready(nullptr)) << "the label fonts are installed where the tests run";
    const int start = 3;
    const int count = sheet.per_sheet() + 2;  // two places free, so 4 go on a second sheet
    std::vector<lb::Label> labels;
    for (int i = 0; i < count; ++i)
        labels.push_back(
            {{{"K" + number(i), true}, {"O" + number(i)}, {"Q" + number(i)}, {"C" + number(i)}}});
    int sheets = 0;
    const auto pages = printed(labels, start, &sheets);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(sheets, 2);
    const double width = sheet.a4 ? 210.0 * pt_per_mm : 8.5 * 72.0;
    const double height = sheet.a4 ? 297.0 * pt_per_mm : 11.0 * 72.0;
    // Counts the words found for each label, since a label that is missing or printed twice in its
    // place would pass the checks of position.
    std::vector<int> words_of(static_cast<std::size_t>(count), 0);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_NEAR(pages[p].width, width, 0.01);
        EXPECT_NEAR(pages[p].height, height, 0.01);
        for (const testpdf::Word& w : pages[p].words) {
            // A word of another length was split or joined with its neighbour, and its number
            // could not be trusted. The test stops here, as it does below for a number that would
            // index past words_of.
            ASSERT_EQ(w.text.size(), 5u) << w.text;
            const int i = std::stoi(w.text.substr(1));
            ASSERT_LT(i, count) << w.text;
            // The start counts from 1 and the labels from 0. The place runs on over the sheets:
            // with 21 to a sheet, label 20 has place 22, which is page 1 and place 1 there.
            const int place = start - 1 + i;
            EXPECT_EQ(static_cast<int>(p), place / sheet.per_sheet()) << w.text << " on its page";
            EXPECT_TRUE(inside(w, label_rect(sheet, place % sheet.per_sheet())))
                << w.text << " at " << w.x_min << "," << w.y_min << "-" << w.x_max << "," << w.y_max;
            ++words_of[static_cast<std::size_t>(i)];
        }
    }
    for (int i = 0; i < count; ++i) EXPECT_EQ(words_of[static_cast<std::size_t>(i)], 4) << "label " << i;
    // Four words for each place that is not skipped: with 21 places and a start of 3, that is 4 *
    // 19 = 76.
    EXPECT_EQ(pages[0].words.size(), static_cast<std::size_t>(4 * (sheet.per_sheet() - (start - 1))))
        << "the first sheet's first " << start - 1 << " places stay empty";
    EXPECT_EQ(pages[1].words.size(), 4u * 4u);
}

// Thai letters with marks above and below and tone marks over SARA AM.
const std::string thai_run = "\u0E01\u0E34\u0E48\u0E07\u0E19\u0E49\u0E33\u0E1B\u0E39\u0E48\u0E2A\u0E38\u0E02";

// Characters that belong to the cluster of the consonant before them, so no cut may come just
// ahead of one. SARA AM, 0x0E33, takes room of its own but counts too, as its ring sits over that
// consonant.
bool thai_mark(char32_t u) {
    return u == 0x0E31 || u == 0x0E33 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E);
}

// Reads one character of UTF-8, of one byte or of three, which is what Thai takes: E0 B8 81 gives
// 0x0E01. Other lead bytes give 0xFFFD, and an empty string gives 0, neither of which is a Thai
// mark.
char32_t first_char(const std::string& s) {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return b;
    if ((b & 0xF0) == 0xE0)
        return static_cast<char32_t>(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    return 0xFFFD;
}

TEST_P(LabelSheet, OverlongLinesShrinkThenEndInAnEllipsisAfterAWholeClusterInsideTheLabel) {
    const lb::Sheet& sheet = GetParam();
    // Fields as full as a card holds them: 100 codes.
    std::string thai;
    while (thai.size() < 300) thai += thai_run;
    // Each Thai character is three bytes, so 300 bytes are exactly 100 of them and the cut falls
    // between two characters.
    thai.resize(300);
    std::string latin;
    while (latin.size() < 100) latin += "STATION OF THE RADIO CLUB AT THE OLD LIGHTHOUSE ";
    latin.resize(100);
    lb::Label label{{{"DL1ABC/P" + std::string(30, 'W'), true}, {latin}, {thai}, {latin}, {thai}}};
    // Two equal labels in neighbouring places: a word that runs from the first over into the
    // second lies inside neither box and fails.
    const auto pages = printed({label, label}, 1);
    ASSERT_EQ(pages.size(), 1u);
    const Rect first = label_rect(sheet, 0), second = label_rect(sheet, 1);
    for (const testpdf::Word& w : pages[0].words)
        EXPECT_TRUE(inside(w, first) || inside(w, second))
            << w.text << " at " << w.x_min << "," << w.y_min << "-" << w.x_max << "," << w.y_max;
    const std::string ellipsis = "\u2026";
    int cut = 0, thai_cut = 0;
    for (const Rect& r : {first, second}) {
        const auto lines = testpdf::lines_in(pages[0], {r.left, r.top, r.right, r.bottom});
        ASSERT_EQ(lines.size(), 5u);
        for (const std::string& line : lines) {
            // The ellipsis is three bytes in UTF-8. A line without it at its end was not cut and
            // is not counted.
            if (line.size() < 3 || line.compare(line.size() - 3, 3, ellipsis) != 0) continue;
            ++cut;
            const std::string head = line.substr(0, line.size() - 3);
            // Only the Thai text starts with a byte of 0x80 or more, so this passes over the call
            // sign and the Latin lines.
            if (static_cast<unsigned char>(head[0]) < 0x80) continue;
            // The Thai line: a start of the text, cut where a cluster ends.
            ASSERT_EQ(thai.compare(0, head.size(), head), 0) << head;
            // Looks at the first character that was left out: if the line ended after U+0E01 and
            // U+0E34 came next, the vowel sign would have been torn from its consonant.
            EXPECT_FALSE(thai_mark(first_char(thai.substr(head.size())))) << "cut inside a cluster: " << head;
            ++thai_cut;
        }
    }
    // The call sign and the Latin lines never fit; the Thai ones, narrower,
    // do on labels of 2 5/8 inch and wider.
    EXPECT_GE(cut, 2 * 3);
    // 2 5/8 inch is 66.7 mm, so 65 parts the narrower sheets from those. On the narrower ones both
    // Thai lines of both labels must be cut; on the others their number is left open.
    if (sheet.label_width < 65) {
        EXPECT_EQ(thai_cut, 2 * 2);
    }
}

// Runs each TEST_P once for every sheet of the table. GoogleTest takes only letters, digits and
// underscores in these names and wants them unique, so a sheet's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Sheets, LabelSheet, ::testing::ValuesIn(lb::sheets),
                         [](const auto& info) { return "sheet_" + std::string(info.param.name); });

TEST(LabelWriter, ASinkThatFailsEndsTheDocumentAsFailed) {
    FileSink sink{std::ofstream("/dev/null")};
    // Low enough that 50 labels and the document's own parts cannot fit.
    sink.fail_after = 1000;
    const lb::Job job{&lb::sheets[0], 1, "t", "labels_tests"};
    auto writer = lb::make_writer(job, {&sink, &FileSink::write}, nullptr);
    ASSERT_NE(writer, nullptr);
    bool all = true;
    // add() stands before the && so that it is still called after a failure. The failure may show
    // in an add() or only in finish(), and either will do.
    for (int i = 0; i < 50; ++i) all = writer->add({{{"DL1ABC", true}, {"Hans"}}}) && all;
    EXPECT_FALSE(all && writer->finish());
}

TEST(LabelWriter, AStartPastTheSheetIsRefused) {
    FileSink sink{std::ofstream("/dev/null")};
    std::string error;
    // Places count from 1 here, so 22 lies past the first sheet's last place and 0 before its
    // first; both must give no writer.
    EXPECT_EQ(lb::make_writer({&lb::sheets[0], 22, "t", "t"}, {&sink, &FileSink::write}, &error), nullptr);
    EXPECT_EQ(lb::make_writer({&lb::sheets[0], 0, "t", "t"}, {&sink, &FileSink::write}, &error), nullptr);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// As in the converter: fontconfig's own few unreachable bytes, from Pango's start.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The leak checker looks this function up by its plain C name. The option keeps its list of
// matched suppressions out of the tests' output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
