// --labels as a user meets it: the PDF beside the pair with the closing
// line, the cards the search finds for --match, the bureau's order, Thai
// text read back as the card holds it, every bad input answered in one line
// with no PDF left behind, and a job on a real CUPS server's PDF queue.
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/cupsd/cupsd.h"
#include "tests/e2e/harness.h"
#include "tests/pdftext/pdf_text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr double pt_per_mm = 72.0 / 25.4;

// L7160: 3 labels across, 63.5 x 38.1 mm, the first at 7.25, 15.15 mm.
testpdf::Box l7160_place(int place) {
    const double left = (7.25 + (place % 3) * 66.04) * pt_per_mm,
                 top = (15.15 + (place / 3) * 38.1) * pt_per_mm;
    return {left, top, left + 63.5 * pt_per_mm, top + 38.1 * pt_per_mm};
}

struct CardText {
    int field;
    std::string text;  // the letter set's codes
};

class Labels : public Scenario, public ::testing::WithParamInterface<int> {
protected:
    int edition() const { return GetParam(); }
    std::string base() const { return edition() == 1 ? "GENERAL1" : "GENERAL2"; }
    // Field offsets of both editions; the call sign is field 0 in edition 2, 1 in edition 1.
    std::size_t offset(int field) const {
        static const std::size_t one[] = {0, 36, 72, 173, 274, 375, 476, 577};
        static const std::size_t two[] = {0, 36, 87, 123, 159, 260, 361, 365, 369};
        return edition() == 1 ? one[field] : two[field];
    }
    int call_field() const { return edition() == 1 ? 1 : 0; }
    std::size_t card_size() const { return edition() == 1 ? 1284 : 676; }
    std::size_t entry_size() const { return edition() == 1 ? 173 : 159; }

    Bytes card(const std::vector<CardText>& texts) const {
        Bytes b(card_size(), 0);
        for (const CardText& t : texts) {
            b[offset(t.field)] = static_cast<std::uint8_t>(t.text.size());
            std::memcpy(b.data() + offset(t.field) + 1, t.text.data(), t.text.size());
        }
        return b;
    }
    void make_pair(const std::vector<Bytes>& cards) {
        Bytes dta, idx;
        for (const Bytes& c : cards) {
            dta.insert(dta.end(), c.begin(), c.end());
            idx.insert(idx.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(entry_size()));
        }
        write(base() + ".DTA", dta);
        write(base() + ".IDX", idx);
    }
    void make_calls(const std::vector<std::string>& calls) {
        std::vector<Bytes> cards;
        for (const std::string& c : calls) cards.push_back(card({{call_field(), c}}));
        make_pair(cards);
    }
    Result labels(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--labels"};
        all.insert(all.end(), args.begin(), args.end());
        return run_converter_args(edition(), all);
    }
    std::vector<testpdf::Page> pages(const std::string& pdf) {
        std::string error;
        auto p = testpdf::pdf_words(path(pdf), &error);
        EXPECT_FALSE(p.empty()) << error;
        return p;
    }
    // The first line of each label of the first page, place by place, up to
    // the first empty place.
    std::vector<std::string> call_signs(const std::string& pdf) {
        std::vector<std::string> calls;
        const auto p = pages(pdf);
        if (p.empty()) return calls;
        for (int place = 0; place < 21; ++place) {
            const auto lines = testpdf::lines_in(p[0], l7160_place(place));
            if (lines.empty()) break;
            calls.push_back(lines[0]);
        }
        return calls;
    }
    // Nothing of a PDF in the folder but what was there before.
    bool no_pdf_made() const {
        for (const auto& entry : fs::directory_iterator(work_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".PDF") != std::string::npos || name.find(".pdf") != std::string::npos)
                return false;
        }
        return true;
    }
};

TEST_P(Labels, APdfBesideThePairInBureauOrderWithTheClosingLine) {
    make_calls({"G3XYZ", "DL2AAA", "9A1AA", "DL/G3ABC", "DL1ABC/P", "K1ABC", ""});
    write(base() + ".PDF", {'o', 'l', 'd'});
    const Result r = labels({});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "7 labels on 1 sheet of L7160 in " + base() + ".PDF\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(base() + ".PDF.$$$"));
    const auto p = pages(base() + ".PDF");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].width, 595.28, 0.01) << "A4";
    EXPECT_NEAR(p[0].height, 841.89, 0.01);
    EXPECT_EQ(call_signs(base() + ".PDF"),
              (std::vector<std::string>{"9A1AA", "DL/G3ABC", "DL1ABC/P", "DL2AAA", "G3XYZ", "K1ABC"}))
        << "by prefix, then call sign; the card without one last, on a label without words";

    const Result file_order = labels({"--order=file", "--output=calls.pdf", "--start=2"});
    ASSERT_EQ(file_order.exit_code, 0) << file_order.err;
    EXPECT_EQ(file_order.out, "7 labels on 1 sheet of L7160 in calls.pdf\n");
    const auto q = pages("calls.pdf");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_TRUE(testpdf::lines_in(q[0], l7160_place(0)).empty()) << "--start=2 leaves the first place free";
    EXPECT_EQ(testpdf::lines_in(q[0], l7160_place(1)), std::vector<std::string>{"G3XYZ"});
    EXPECT_EQ(testpdf::lines_in(q[0], l7160_place(6)), std::vector<std::string>{"K1ABC"});
}

TEST_P(Labels, ThaiTextReadsBackAsTheCardHoldsItInUnicode) {
    // Operator and QTH: ko kai, sara i, mai ek, ngo ngu (a vowel and a tone
    // stacked); no nu, sara am, mai tho as typed (the tone goes before
    // SARA AM in Unicode); sara e, po pla, sara uu.
    const std::string name = "\xA1\xD9\xE0\xA5", town = "\xB7\xCF\xE1\xD0\xB9\xD8";
    const std::string name_utf8 = "\u0E01\u0E34\u0E48\u0E07",
                      town_utf8 = "\u0E19\u0E49\u0E33\u0E40\u0E1B\u0E39";
    const int operator_field = edition() == 1 ? 2 : 1, qth_field = edition() == 1 ? 3 : 4;
    make_pair({card({{call_field(), "HS0ZAA"}, {operator_field, name}, {qth_field, town}})});
    const Result r = labels({});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto p = pages(base() + ".PDF");
    ASSERT_EQ(p.size(), 1u);
    const auto lines = testpdf::lines_in(p[0], l7160_place(0));
    EXPECT_EQ(lines, (std::vector<std::string>{"HS0ZAA", name_utf8, town_utf8}));
}

TEST_P(Labels, MatchChoosesTheCardsTheSearchFinds) {
    // "dl" in a call sign, in capitals and not; in the other key fields
    // only; in a field the search does not look at.
    const int second_key = edition() == 1 ? 2 : 3, not_a_key = edition() == 1 ? 3 : 4;
    make_pair({card({{call_field(), "DL1ABC"}}), card({{call_field(), "dl2low"}}),
               card({{call_field(), "OE1XYZ"}, {second_key, "ODLAND"}}),
               card({{call_field(), "G3XYZ"}, {not_a_key, "DL street"}}), card({{call_field(), "PA/DL3OK"}}),
               card({{call_field(), "K1ABC"}})});
    const Result r = labels({"--match=dl", "--order=file", "--output=match.pdf"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "3 labels on 1 sheet of L7160 in match.pdf\n");
    const std::vector<std::string> chosen = call_signs("match.pdf");
    EXPECT_EQ(chosen, (std::vector<std::string>{"DL1ABC", "OE1XYZ", "PA/DL3OK"}));

    // The search itself on the same key: every card it shows is deleted,
    // so what stays is what it did not find.
    std::string keys = "Enter \"`dl\" Enter wait=50 ";
    for (int i = 0; i < 6; ++i) keys += "Ctrl-Q wait=300 Ctrl-C wait=50 ";
    keys += "Enter wait=50 \"`0\" Enter wait=50 Esc wait=50 Esc";
    const Result search = run_keys(edition(), keys);
    ASSERT_EQ(search.exit_code, 0) << search.err;
    const Bytes left = bytes(base() + ".DTA");
    std::vector<std::string> kept;
    for (std::size_t at = 0; at + card_size() <= left.size(); at += card_size())
        kept.push_back(field(left, at + offset(call_field())));
    EXPECT_EQ(kept, (std::vector<std::string>{"dl2low", "G3XYZ", "K1ABC"}))
        << "the search found the same three";
}

TEST_P(Labels, BadInputIsAnsweredInOneLineAndNoPdfIsLeftBehind) {
    make_calls({"DL1ABC"});
    const struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--labels", "--sheet=A4"}, 253, "(L7160, L7163, L7651, 5160, 5161, 5163)"},
        {{"--labels", "--start=22"}, 253, "1 to 21 on the sheet L7160"},
        {{"--labels", "--sheet=l7651", "--start=66"}, 253, "1 to 65 on the sheet L7651"},
        {{"--labels", "--start=0"}, 253, "--start=0"},
        {{"--labels", "--start=2x"}, 253, "--start=2x"},
        {{"--labels", "--order=date"}, 253, "file or bureau"},
        {{"--labels", "--printer=LPT1.PRN"}, 253, "cups or cups:QUEUE"},
        {{"--labels", "--output=../x.pdf"}, 253, "no path"},
        {{"--labels", "--output=" + base() + ".DTA"}, 253, "ending in .pdf"},
        {{"--labels", "--output=a.pdf", "--printer=cups"}, 253, "one of them"},
        {{"--labels=../" + base()}, 253, "base name"},
        {{"--sheet=L7160"}, 253, "--sheet goes with --labels"},
        {{"--labels", "--match=\u03A9"}, 253, "U+03A9"},
        {{"--labels", "--match=ZZZ"}, 2, "no card of " + base() + ".DTA matches ZZZ"},
    };
    for (const auto& c : cases) {
        const Result r = run_converter_args(edition(), c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(no_pdf_made()) << c.args.back();
    }
    // The fonts: a fontconfig that knows none.
    std::ofstream(path("fonts.conf")) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    env_.emplace_back("FONTCONFIG_FILE", path("fonts.conf").string());
    write(base() + ".PDF", {'o', 'l', 'd'});
    const Result r = labels({});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "cardconv" + std::to_string(edition()) +
                         ": the font DejaVu Sans is not installed (the package fonts-dejavu-core)\n");
    EXPECT_EQ(bytes(base() + ".PDF"), (Bytes{'o', 'l', 'd'})) << "the PDF that was there stays";
    EXPECT_FALSE(exists(base() + ".PDF.$$$"));
}

TEST_P(Labels, AFullDiskEndsWithCode101AndKeepsTheOldPdf) {
    if (!mount_small("384k", false))
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    std::vector<std::string> calls;
    for (int i = 0; i < 100; ++i) calls.push_back("DL" + std::to_string(i) + "ABC");
    make_calls(calls);
    write(base() + ".PDF", {'o', 'l', 'd'});
    // The rest of the disk filled but for a few KB: the cards fit, their labels do not.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(work_.c_str(), &disk), 0);
    const std::uint64_t left = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(left, 16384u);
    write("FILLER", Bytes(left - 8192, 0));
    const Result r = labels({});
    EXPECT_EQ(r.exit_code, 101) << r.err;
    EXPECT_NE(r.err.find("disk full"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(bytes(base() + ".PDF"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(exists(base() + ".PDF.$$$"));
}

// The PDF is put in place as every file the converter writes: a file of
// another under its work name and a name that stands for the pair are
// refused with nothing written, and a new PDF keeps the old one's mode.
TEST_P(Labels, TheWorkFileAndThePairAreNeverWrittenOverAndTheModeStays) {
    make_calls({"DL1ABC"});
    const Bytes cards = bytes(base() + ".DTA");
    write(base() + ".PDF", {'o', 'l', 'd'});
    write(base() + ".PDF.$$$", {'m', 'i', 'n', 'e'});
    fs::create_symlink(base() + ".DTA", path("cards.pdf"));
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, base() + ".PDF.$$$ is in the way (a file this program did not make)"},
        {{"--output=cards.pdf"}, "cards.pdf stands for " + base() + ".DTA or its index"},
    };
    for (const auto& c : cases) {
        const Result r = labels(c.args);
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_NE(r.err.find("the labels of " + base() + ".DTA were not written: " + c.says),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(bytes(base() + ".PDF"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(bytes(base() + ".PDF.$$$"), (Bytes{'m', 'i', 'n', 'e'})) << "another's file stays";
        EXPECT_EQ(bytes(base() + ".DTA"), cards);
    }
    fs::remove(path(base() + ".PDF.$$$"));
    fs::permissions(path(base() + ".PDF"), fs::perms::owner_read | fs::perms::owner_write);
    const Result r = labels({});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(call_signs(base() + ".PDF"), (std::vector<std::string>{"DL1ABC"}));
    EXPECT_EQ(fs::status(path(base() + ".PDF")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(exists(base() + ".PDF.$$$"));
}

// A job on a CUPS server of the test's own, whose cups-pdf queue writes
// what it prints as a PDF file.
class CupsLabels : public Labels {
protected:
    void SetUp() override {
        Labels::SetUp();
        std::string why_not;
        server_ = testcups::Cupsd::start(&why_not);
        if (!server_)
            GTEST_SKIP() << "no CUPS server can be started here, so labels on CUPS are not tested: "
                         << why_not;
        ::setenv("CUPS_SERVER", server_->socket().c_str(), 1);
        if (!server_->add_pdf_queue(queue_, &why_not)) ADD_FAILURE() << why_not;
    }
    void TearDown() override {
        ::unsetenv("CUPS_SERVER");
        server_.reset();
        Labels::TearDown();
    }
    std::unique_ptr<testcups::Cupsd> server_;
    std::string queue_ = "cblabels" + std::to_string(getpid());
};

TEST_P(CupsLabels, TheJobGoesToTheQueueOnTheSheetsPaperAndTheQueuesStateIsTold) {
    make_calls({"DL1ABC", "G3XYZ"});
    Result r = labels({"--printer=cups:" + queue_, "--sheet=5160"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 labels on 1 sheet of 5160 sent to the CUPS printer " + queue_ + ", which is ready\n");
    EXPECT_TRUE(no_pdf_made()) << "nothing in the card folder";
    const auto pdf = server_->wait_for_pdf(base() + " labels", 60);
    ASSERT_TRUE(pdf) << "no PDF from cups-pdf";
    // The cups-pdf queue prints through Ghostscript, which leaves outlines
    // rather than text: the ink is looked at. US Letter at 100 dpi; 5160's
    // labels are 2 5/8 x 1 inch, the first at 3/16, 1/2 inch, 2 3/4 inch apart.
    std::string error;
    constexpr int dpi = 100;
    const testcups::GreyPage page = testcups::pdf_page(*pdf, dpi, &error);
    ASSERT_GT(page.width, 0) << error;
    EXPECT_NEAR(page.width, 850, 1) << "US Letter, the sheet's paper";
    EXPECT_NEAR(page.height, 1100, 1);
    auto place_of = [&](int x, int y) {
        const double ix = x / double(dpi) - 0.1875, iy = y / double(dpi) - 0.5;
        const int column = static_cast<int>(ix / 2.75);
        if (ix < 0 || iy < 0 || iy >= 10 || column > 2 || ix - column * 2.75 > 2.625) return -1;
        return static_cast<int>(iy) * 3 + column;
    };
    std::vector<int> ink(31, 0);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.dark(x, y)) ++ink[static_cast<std::size_t>(place_of(x, y) + 1)];
    EXPECT_EQ(ink[0], 0) << "no ink outside the labels";
    EXPECT_GT(ink[1], 0) << "the first label";
    EXPECT_GT(ink[2], 0) << "the second label";
    EXPECT_EQ(ink[3], 0) << "the third place is free";

    // A stopped queue holds the job and says so; one that takes no jobs
    // refuses it; one that is not there is a bad value.
    ASSERT_TRUE(server_->command({"cupsdisable", queue_}));
    r = labels({"--printer=cups:" + queue_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("which is off line"), std::string::npos) << r.out;
    ASSERT_TRUE(server_->command({"cupsreject", queue_}));
    r = labels({"--printer=cups:" + queue_});
    EXPECT_EQ(r.exit_code, 152);
    EXPECT_NE(r.err.find("took no job"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    r = labels({"--printer=cups:NOSUCH"});
    EXPECT_EQ(r.exit_code, 253);
    EXPECT_EQ(r.err, "cardconv" + std::to_string(edition()) +
                         ": the CUPS printer NOSUCH does not exist (lpstat -p lists the printers)\n");
}

INSTANTIATE_TEST_SUITE_P(Edition2, CupsLabels, ::testing::Values(2),
                         [](const auto& info) { return "edition" + std::to_string(info.param); });

INSTANTIATE_TEST_SUITE_P(BothEditions, Labels, ::testing::Values(1, 2),
                         [](const auto& info) { return "edition" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
