// Thai typed on the Thai keys lands in the card file as the letter set's
// codes, in the order it was typed, looks as a Thai reader expects, and
// leaves the converter in UTF-8 as Unicode writes it (SARA AM after the
// tone mark typed behind it).
//
// The card pictures are compared with tests/e2e/golden/*.png. After a
// deliberate change of the font or the card screen, rewrite them with
//   CARDBASE_UPDATE_GOLDEN=1 <build>/tests/e2e/e2e_tests --gtest_filter='*ThaiTyping*'
// and look at them before keeping them.
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The words as the letter set stores them (typed order) and as Unicode
// writes them.
struct Word {
    std::string keys;
    std::string codes;
    std::string utf8;
};
const Word thai = {"wmp", "\xD4\xB5\xC0", "\u0E44\u0E17\u0E22"};
const Word chiang_mai = {"g=up'.s,j", "\xD0\xA8\xDA\xC0\xA5\xD3\xC8\xBF\xE0",
                         "\u0E40\u0E0A\u0E35\u0E22\u0E07\u0E43\u0E2B\u0E21\u0E48"};
const Word chue = {"=njv", "\xA8\xDC\xE0\xCA", "\u0E0A\u0E37\u0E48\u0E2D"};
const Word nam = {"oeh", "\xB7\xCF\xE1", "\u0E19\u0E49\u0E33"};

class ThaiTyping : public Scenario {
protected:
    // The converter's text file in UTF-8 gives every word back whole, each
    // ending its line.
    void exported_in_utf8(int edition) {
        const Result r = run_converter_args(edition, {"--convert", "--encoding=utf-8"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string text = this->text(edition == 1 ? "GENERAL1" : "GENERAL2");
        for (const Word* w : {&thai, &chiang_mai, &chue, &nam})
            EXPECT_NE(text.find(w->utf8 + "\r\n"), std::string::npos) << w->keys;
        EXPECT_EQ(text.find(nam.codes), std::string::npos);
    }

    void matches_golden(const std::string& name) {
        const std::filesystem::path golden = std::filesystem::path(CARDBASE_SOURCE_DIR) / "tests/e2e/golden";
        const std::filesystem::path expected = golden / (name + ".png");
        const std::filesystem::path actual = golden / (name + ".actual.png");
        const char* update = std::getenv("CARDBASE_UPDATE_GOLDEN");
        if (update != nullptr && *update != '\0' && *update != '0') {
            std::filesystem::create_directories(golden);
            std::filesystem::copy_file(dir_ / "thai_card.png", expected,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove(actual);
            return;
        }
        const tools::RgbImage shot = screenshot("thai_card.png");
        ASSERT_TRUE(std::filesystem::exists(expected)) << expected << " is missing";
        const tools::RgbImage want = tools::read_png(expected.string());
        std::string where;
        if (want.width != shot.width || want.height != shot.height) where = "the sizes differ";
        for (int y = 0; where.empty() && y < shot.height; ++y)
            for (int x = 0; where.empty() && x < shot.width; ++x)
                if (want.at(x, y) != shot.at(x, y))
                    where = "first difference at pixel " + std::to_string(x) + "," + std::to_string(y);
        if (where.empty()) {
            std::filesystem::remove(actual);
            return;
        }
        std::filesystem::copy_file(dir_ / "thai_card.png", actual,
                                   std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << name << " differs from " << expected << ": " << where << "; the picture is "
                      << actual;
    }
};

// Where each edition keeps the call sign, the operator, the QTH and the
// first two remarks.
struct Edition {
    int number;
    std::size_t card_size;
    std::size_t call, name, qth, remark1, remark2;
};

class ThaiTypingIn : public ThaiTyping, public ::testing::WithParamInterface<Edition> {};

TEST_P(ThaiTypingIn, WordsTypedOnTheThaiKeysAreStoredAsTyped) {
    const Edition& e = GetParam();
    const std::string n = std::to_string(e.number);
    const Result r = run(e.number, "add_thai_words_" + n);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL" + n + ".DTA");
    ASSERT_EQ(dta.size(), e.card_size);
    EXPECT_EQ(field(dta, e.call), "HS1ABC");
    EXPECT_EQ(field(dta, e.name), thai.codes);
    EXPECT_EQ(field(dta, e.qth), chiang_mai.codes);
    EXPECT_EQ(field(dta, e.remark1), chue.codes);
    EXPECT_EQ(field(dta, e.remark2), nam.codes);
    matches_golden("thai_card_" + n);
    exported_in_utf8(e.number);
}

INSTANTIATE_TEST_SUITE_P(BothEditions, ThaiTypingIn,
                         ::testing::Values(Edition{2, edition2_card, 0, 36, 159, 373, 474},
                                           Edition{1, 1284, 36, 72, 173, 678, 779}),
                         [](const auto& info) { return "edition" + std::to_string(info.param.number); });

}  // namespace
}  // namespace e2e
