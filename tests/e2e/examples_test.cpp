// The key scripts the README shows, run as written, do what it says.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Reads the example key scripts and the documents that quote them, compares the quotes with the
// scripts, then runs the scripts and checks the card, index, printer file and screen they leave.
// example() fetches a text and words() removes what layout may change, so quotes may be wrapped or
// commented differently. The printing test runs the adding script first, because it needs a card
// to print.
constexpr std::size_t R2 = 676;

std::string example(const std::string& name) {
    // A file that cannot be opened gives an empty string and no error, so callers check for
    // content or for a phrase they expect.
    std::ifstream in(std::string(E2E_EXAMPLE_DIR) + "/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script's words without its comments, one blank between them.
std::string words(const std::string& script) {
    std::istringstream in(script);
    std::string out, line, word;
    while (std::getline(in, line)) {
        // Without a '#' find returns npos and substr keeps the whole line.
        std::istringstream l(line.substr(0, line.find('#')));
        while (l >> word) out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

TEST(Readme, ShowsTheAddingExampleAsItStandsInItsFile) {
    const std::string readme = example("../README.md");
    const std::size_t intro = readme.find("The first reads:");
    ASSERT_NE(intro, std::string::npos);
    // The 4 skips the opening fence, three backquotes and the line end.
    const std::size_t from = readme.find("```\n", intro) + 4;
    const std::size_t to = readme.find("```", from);
    EXPECT_EQ(words(readme.substr(from, to - from)), words(example("add_one_card.keys")));
}

// The manual page shows the same script, in roff: its escapes stand for the
// backquote and the minus signs.
TEST(ManPage, ShowsTheAddingExampleAsItStandsInItsFile) {
    const std::string page = example("../packaging/man/cardbase2.1");
    const std::size_t from = page.find("$ cat add.keys\n");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = page.find("$ cardbase2", from);
    ASSERT_NE(to, std::string::npos);
    // The 15 is the length of "$ cat add.keys" with its line end, so the script starts on the next
    // line.
    std::string script = page.substr(from + 15, to - from - 15);
    for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\(ga", "`"}, {"\\-", "-"}}) {
        // The search may resume at the replaced place, because neither replacement holds a
        // backslash and so cannot match again.
        for (std::size_t at = script.find(escape); at != std::string::npos; at = script.find(escape, at))
            script.replace(at, escape.size(), plain);
    }
    EXPECT_EQ(words(script), words(example("add_one_card.keys")));
    const std::size_t keys_part = page.find(".so keys.roff");
    ASSERT_NE(keys_part, std::string::npos);
    EXPECT_NE(example("../packaging/man/keys.roff").find("first key stops it"), std::string::npos)
        << "KEY SCRIPTS tells of the tune";
}

TEST_F(Scenario, TheReadmesAddingExampleStoresOneCardAndLeaves) {
    const std::string keys = example("add_one_card.keys");
    ASSERT_FALSE(keys.empty());
    const Result r = run_keys(2, keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto cards = bytes("GENERAL2.DTA");
    ASSERT_EQ(cards.size(), R2);
    // The first field takes a length byte and 35 of text, so the next one starts at 36.
    EXPECT_EQ(field(cards, 0), "DL1ABC");
    EXPECT_EQ(field(cards, 36), "Anna");
    // One index entry holds the card's first four fields: 36 + 51 + 36 + 36 = 159 bytes.
    EXPECT_EQ(bytes("GENERAL2.IDX").size(), 159u);
    EXPECT_EQ(screenshot().at(151, 150), 0xAA00AAu) << "the closing screen";
}

TEST_F(Scenario, TheReadmesPrintingExamplePrintsTheFirstCard) {
    const std::string add = example("add_one_card.keys");
    ASSERT_EQ(run_keys(2, add).exit_code, 0);
    const Result r = run_keys(2, example("print_first_card.keys"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto page = bytes("LPT1.PRN");
    // Has to stop the test on a short file, as the next check reads three bytes.
    ASSERT_GT(page.size(), 1000u) << "a page of bit image";
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 3, "\x1B\x6C\x08")) << "the page's margin first";
    EXPECT_EQ(screenshot("first-card.png").at(5, 36), 0xAAAAAAu) << "the card on the screen";
}

}  // namespace
}  // namespace e2e
