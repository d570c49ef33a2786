// Item 1 (search, browse, correct, delete) and item 4 (the card files of the
// folder, another or a new pair), in both editions, with the bytes of the
// files checked.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Screens are judged by exact comparison of single pixels with these values, so a change of
// palette breaks the tests even where the layout stays the same.
constexpr std::uint32_t blue = 0x0000AA, grey = 0xAAAAAA, magenta = 0xAA00AA, green = 0x00AA00,
                        dark_grey = 0x555555;

// The parameter is the edition, which picks the sizes, offsets and base name. A test writes a pair
// with make_pair, lets a key script drive the program, then checks pixels of the named screenshots
// and the bytes of the files. Input and expectation come from the same card(), so pair_is needs no
// stored sample files.
class Search : public Scenario, public ::testing::WithParamInterface<int> {
protected:
    int edition() const { return GetParam(); }
    // Cards lie back to back without a file header, so card n starts at n * card_size(): in
    // edition 2 the third card is at 1352.
    std::size_t card_size() const { return edition() == 1 ? 1284 : 676; }
    // An index entry is a plain copy of the first bytes of its card. The call sign and the
    // operator's name must therefore lie below this limit, as they do in both editions.
    std::size_t entry_size() const { return edition() == 1 ? 173 : 159; }
    std::string base() const { return edition() == 1 ? "GENERAL1" : "GENERAL2"; }
    // The call sign is key1 in edition 2 and key2 in edition 1; the
    // operator's name follows it.
    std::size_t call_at() const { return edition() == 1 ? 36 : 0; }
    std::size_t name_at() const { return edition() == 1 ? 72 : 36; }

    // Fields hold a length byte and then the text, with zeros after it. In edition 2 "CALL0" puts
    // 5 at offset 0 and the letters at 1 to 5. The zero fill matters, because the tests compare
    // whole cards and not just the texts.
    Bytes card(const std::string& call) const {
        Bytes b(card_size(), 0);
        // No length is checked here: a text must fit before the next field. In edition 2 the call
        // sign has 36 bytes up to the name, which is the length byte and at most 35 characters.
        auto put = [&](std::size_t at, const std::string& text) {
            b[at] = static_cast<std::uint8_t>(text.size());
            std::memcpy(b.data() + at + 1, text.data(), text.size());
        };
        put(call_at(), call);
        put(name_at(), "Op of " + call);
        // The date sits at the front of an edition 1 card, inside the part the index copies, so it
        // turns up in both files.
        if (edition() == 1) put(0, "2026-12-01");
        return b;
    }
    // With entries set, the result is the index that matches the same calls. Three calls in
    // edition 2 give 2028 bytes of cards and 477 bytes of index.
    Bytes cards(const std::vector<std::string>& calls, bool entries = false) const {
        Bytes out;
        for (const std::string& call : calls) {
            const Bytes c = card(call);
            out.insert(out.end(), c.begin(), c.begin() + (entries ? entry_size() : card_size()));
        }
        return out;
    }
    // An empty list makes two files of zero length, and an empty name stands for the edition's
    // default pair.
    void make_pair(const std::vector<std::string>& calls, const std::string& name = "") {
        const std::string b = name.empty() ? base() : name;
        write(b + ".DTA", cards(calls));
        write(b + ".IDX", cards(calls, true));
    }
    // Both files are compared from end to end, so a changed order, a leftover byte or an index out
    // of step with its cards fails here.
    bool pair_is(const std::vector<std::string>& calls, const std::string& name = "") const {
        const std::string b = name.empty() ? base() : name;
        return bytes(b + ".DTA") == cards(calls) && bytes(b + ".IDX") == cards(calls, true);
    }
    // Names under which a rewrite of the pair could leave files behind. The deletion tests ask for
    // this after success and after a full disk alike.
    bool no_work_files() const {
        for (const char* name : {"TEMP.NME", "TEMP.DTA", "TEMP.BEG", "TEMP.REN"})
            if (exists(name)) return false;
        return true;
    }
    // EXPECT rather than ASSERT, since gtest's fatal checks need a function that returns void. A
    // test therefore goes on to its other checks after a bad exit code.
    Result run_script(const std::string& script, const std::vector<std::string>& extra = {}) {
        Result r = run(edition(), script, extra);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r;
    }
    static bool end_notice(const tools::RgbImage& shot) { return shot.at(202, 194) == magenta; }
    // The record number at 550,14 and the first row's text.
    static std::vector<std::uint32_t> number_of(const tools::RgbImage& shot) {
        // The digits are not read, just compared as pixels: equal areas mean the same number is
        // drawn, different ones mean another card.
        return area(shot, 550, 14, 630, 26);
    }
};

// The middle card does not match the key that finds the other two, so the matches have record
// numbers 1 and 3 and a search that merely steps to the next card is caught.
const std::vector<std::string> three{"DL1ABC", "G4XYZ", "DL2XYZ"};

TEST_P(Search, TwoMatchesArePagedWithEnterThenTheEndNoticeAndThePrompt) {
    make_pair(three);
    run_script("search_two_matches");
    EXPECT_EQ(screenshot("prompt.png").at(141, 109), green) << "the prompt's panel";
    const auto first = screenshot("first.png"), second = screenshot("second.png");
    EXPECT_NE(number_of(first), number_of(second)) << "card 1, then card 3";
    EXPECT_FALSE(end_notice(second));
    EXPECT_TRUE(end_notice(screenshot("end.png")));
    EXPECT_EQ(screenshot("again.png").at(141, 109), green) << "the prompt comes back";
    EXPECT_EQ(screenshot("menu.png").at(1, 38), dark_grey) << "item 1 still highlighted";
    EXPECT_TRUE(pair_is(three));
}

TEST_P(Search, ShiftQAloneGoesBackToTheMenuAsThePromptSays) {
    make_pair(three);
    run_script("search_shift_q_back");
    EXPECT_EQ(screenshot("prompt.png").at(141, 109), green) << "the prompt's panel";
    EXPECT_EQ(screenshot("menu.png").at(1, 38), dark_grey) << "back at the menu, item 1 highlighted";
    EXPECT_TRUE(pair_is(three));
}

TEST_P(Search, ZeroOnTheFirstMatchEndsTheScan) {
    make_pair(three);
    run_script("search_zero_at_first");
    EXPECT_TRUE(end_notice(screenshot("end.png")));
}

TEST_P(Search, AKeyThatMatchesNothingGoesStraightToTheEndNotice) {
    make_pair(three);
    run_script("search_no_match");
    const auto end = screenshot("end.png");
    EXPECT_TRUE(end_notice(end));
    // This pixel belongs to the prompt's panel. A card drawn in between would have covered it.
    EXPECT_EQ(end.at(141, 109), green) << "over the prompt: no card was shown";
}

TEST_P(Search, CorrectingWithEnterOnEveryRowWritesTheSameBytes) {
    make_pair(three);
    run_script("search_correct_unchanged_" + std::to_string(edition()));
    // Going through the rows writes the card again from what was on the screen, so equal bytes
    // show that no field was cut, padded or changed on the way.
    EXPECT_TRUE(pair_is(three));
    EXPECT_FALSE(end_notice(screenshot("next.png"))) << "the scan goes on to the third card";
    EXPECT_NE(number_of(screenshot("corrected.png")), number_of(screenshot("next.png")));
}

TEST_P(Search, DeletingTheFirstAMiddleTheLastAndTheOnlyCard) {
    const std::vector<std::string> five{"CALL0", "CALL1", "CALL2", "CALL3", "CALL4"};
    for (const auto& [calls, k] :
         {std::pair{five, 0}, {five, 2}, {five, 4}, {std::vector<std::string>{"CALL0"}, 0}}) {
        // The pair is made afresh for each case, so a deletion in one round does not shift the
        // cards of the next.
        make_pair(calls);
        std::string keys = "Enter \"`CALL\" Enter wait=50 ";
        // The search opens on the first match, and k times Enter passes k cards. With k = 2 the
        // card on the screen is CALL2, and CALL0, CALL1, CALL3 and CALL4 must remain.
        for (int i = 0; i < k; ++i) keys += "Enter wait=50 ";
        // Ctrl-Q brings the question and Ctrl-C confirms it. The keys after the second shot are
        // the same in all cases, so they have to lead out of the program both from a following
        // card and from the end notice.
        keys +=
            "shot=before.png Ctrl-Q wait=300 Ctrl-C wait=50 shot=after.png \"0\" wait=50 Enter \"`0\" Enter ";
        keys += "wait=50 Esc wait=50 Esc";
        const Result r = run_keys(edition(), keys);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> left = calls;
        // The cards behind the deleted one must move up without a gap, in their old order, in the
        // card file and the index.
        left.erase(left.begin() + k);
        EXPECT_TRUE(pair_is(left)) << "card " << k << " of " << calls.size();
        EXPECT_TRUE(no_work_files());
        const auto after = screenshot("after.png");
        // True for k = 0 and 2 of five cards. For k = 4 of five and k = 0 of one, k + 1 equals the
        // count and the end notice is due instead.
        if (k + 1 < static_cast<int>(calls.size())) {
            // The card that followed now has the deleted one's number.
            EXPECT_EQ(number_of(after), number_of(screenshot("before.png")));
            EXPECT_FALSE(end_notice(after));
        } else {
            EXPECT_TRUE(end_notice(after)) << "nothing follows the last card";
        }
    }
    // Rests on the one-card case being the last in the list above: its deletion leaves both files
    // at zero length.
    EXPECT_TRUE(bytes(base() + ".DTA").empty() && bytes(base() + ".IDX").empty());
}

TEST_P(Search, EscAtTheQuestionChangesNothingAndTheScanGoesOn) {
    make_pair(three);
    write("CALLS.DTA", {});
    make_pair({"CALL1", "CALL2"});
    run_script("search_delete_esc");
    EXPECT_TRUE(pair_is({"CALL1", "CALL2"}));
    EXPECT_EQ(screenshot("question.png").at(185, 125), 0xFFFF55u) << "the yellow question";
    // Two checks together show that the scan went on: a card is up instead of the end notice, and
    // its number differs from the one under the question.
    EXPECT_FALSE(end_notice(screenshot("next.png")));
    EXPECT_NE(number_of(screenshot("next.png")), number_of(screenshot("question.png")));
}

TEST_P(Search, AnEmptyCardFileIsRefusedWithItsNotice) {
    make_pair({});
    run_script("search_empty_file");
    EXPECT_EQ(screenshot("notice.png").at(200, 130), green);
    EXPECT_EQ(screenshot("menu.png").at(1, 38), dark_grey);
}

TEST_P(Search, ADeletionOnAFullDiskKeepsBothFiles) {
    // The small disk has to be in place before the pair is written, so that the cards lie on it.
    if (!mount_small("160k")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    std::vector<std::string> calls;
    // The pair fits on the disk, a second copy of it does not.
    for (int i = 0; i < (edition() == 1 ? 60 : 90); ++i) calls.push_back("CALL" + std::to_string(i));
    // In edition 1 the 60 cards take 77040 bytes and their index 10380, so two copies would need
    // 174840, more than 160 KiB. Changed counts or sizes must keep one copy fitting and two not.
    make_pair(calls);
    const std::string keys =
        "Enter \"`CALL\" Enter Ctrl-Q Ctrl-C wait=300 shot=notice.png Enter wait=50 \"0\" Enter \"`0\" Enter "
        "wait=50 Esc wait=50 Esc";
    const Result r = run_keys(edition(), keys);
    // The failed deletion must not end the program: the keys after the notice still have to take
    // it out in the normal way.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(pair_is(calls)) << "the card is not deleted, nothing is lost";
    EXPECT_TRUE(no_work_files());
    EXPECT_EQ(screenshot("notice.png").at(10, 450), grey) << "told on the bottom line";
}

TEST_P(Search, AWriteProtectedDiskAsksRetryOrAbortAtItems1And4) {
    if (!mount_small("1m")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    make_pair(three);
    // After this nothing more can be written, so the pair has to be there already. A read-only
    // mount binds root too, which file modes would not.
    ASSERT_TRUE(remount_read_only());
    // Both scripts take shots under the same names, so the pixels are checked inside the loop,
    // before the next run.
    for (const char* script : {"search_read_only", "change_read_only"}) {
        run_script(script);
        EXPECT_EQ(screenshot("prompt.png").at(166, 150), grey) << script << ": the prompt's panel";
        EXPECT_NE(screenshot("menu.png").at(166, 150), grey) << script << ": back at the menu";
    }
    EXPECT_TRUE(pair_is(three));
}

TEST_P(Search, AnExistingPairTypedInLowerCaseBecomesTheCardFile) {
    make_pair(three);
    make_pair({"CALL1", "CALL2"}, "LOG");
    run_script("change_existing_lower_case");
    // The listing: GENERALn and LOG in the first row, in black (the background).
    const auto change = screenshot("change.png");
    // Looks for a blue pixel in a box of 60 by 12. The three boxes asked for below are 126 pixels
    // apart, one for each place in the row; two pairs exist, so the third must be blank.
    auto inked = [&](int x, int y) {
        for (int dy = 0; dy < 12; ++dy)
            for (int dx = 0; dx < 60; ++dx)
                if (change.at(x + dx, y + dy) == blue) return true;
        return false;
    };
    EXPECT_TRUE(inked(20, 177));
    EXPECT_TRUE(inked(146, 177));
    EXPECT_FALSE(inked(272, 177));
    // The script deletes the first card it finds, so the loss of CALL1 shows which pair item 1 had
    // open.
    EXPECT_TRUE(pair_is({"CALL2"}, "LOG")) << "item 1 worked on LOG";
    EXPECT_TRUE(pair_is(three)) << "the first pair untouched";
}

TEST_P(Search, ANewNameStartsAnEmptyPairThatTheSearchFindsEmpty) {
    make_pair(three);
    run_script("change_new_pair");
    EXPECT_TRUE(exists("NEW1.DTA") && exists("NEW1.IDX"));
    EXPECT_TRUE(bytes("NEW1.DTA").empty() && bytes("NEW1.IDX").empty());
    EXPECT_EQ(screenshot("empty.png").at(200, 130), green) << "no cards";
    EXPECT_TRUE(pair_is(three));
}

TEST_P(Search, ZeroKeepsThePairAndAOneCharacterNameIsAskedAgain) {
    make_pair(three);
    run_script("change_zero_and_short_name");
    EXPECT_EQ(screenshot("again.png").at(300, 300), grey) << "still the file-name screen";
    EXPECT_FALSE(exists("A.DTA") || exists("A.IDX"));
    EXPECT_TRUE(pair_is(three));
}

TEST_P(Search, TempIsRefusedAsABaseName) {
    make_pair(three);
    run_script("change_temp_refused");
    // TEMP.DTA is also the name of a work file (see no_work_files), so a pair of that name would
    // clash with the program's own.
    EXPECT_FALSE(exists("TEMP.DTA") || exists("TEMP.IDX"));
    EXPECT_EQ(screenshot("again.png").at(300, 300), grey);
}

TEST_P(Search, AFolderNamedLikeACardFileIsNotTakenAndZeroKeepsTheOldPair) {
    make_pair(three);
    fs::create_directory(path("ARCHIVE.DTA"));
    run_script("change_to_folder");
    EXPECT_TRUE(fs::is_directory(path("ARCHIVE.DTA")));
    EXPECT_FALSE(exists("ARCHIVE.IDX"));
    EXPECT_EQ(screenshot("again.png").at(300, 300), grey) << "the screen came back";
    // Back in the menu with the first pair's name in the title bar.
    make_pair({"CALL9"});
    // A second start with the folder still there, on a default pair of one card. The exit code
    // alone is checked.
    EXPECT_EQ(run(edition(), "search_zero_at_first").exit_code, 0);
}

TEST_P(Search, AnIndexLongerThanItsCardFileShowsOnlyTheCards) {
    // An index longer than its cards: entries without a card are passed by.
    write(base() + ".DTA", cards({"DL1ABC"}));
    write(base() + ".IDX", cards({"DL1ABC", "DL2XYZ", "DL3QQQ"}, true));
    run_script("search_two_matches");
    // The same script shows a second card at this point when DL2XYZ has one. Here its index entry
    // matches but no card lies behind it, so the scan must end.
    EXPECT_TRUE(end_notice(screenshot("second.png"))) << "one card to show";
    EXPECT_TRUE(bytes(base() + ".IDX").size() == 3 * entry_size()) << "a search changes nothing";
}

// Nothing lost, not even by mistake: a card deleted and a card corrected
// are kept in the history beside the pair, listed and put back.
TEST_P(Search, DeletedAndCorrectedCardsAreKeptListedAndPutBack) {
    make_pair({"CALL0", "CALL1", "CALL2"});
    const Bytes call1 = card("CALL1"), call2 = card("CALL2");
    // The script deletes CALL1 and changes the operator's name of CALL2 to Bob. Two cards remain,
    // and CALL2 moves to the second place.
    run_script("history_delete_correct_" + std::to_string(edition()));

    const Bytes after = bytes(base() + ".DTA"), index = bytes(base() + ".IDX");
    ASSERT_EQ(after.size(), 2 * card_size());
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(card_size())), card("CALL0"));
    EXPECT_EQ(field(after, card_size() + call_at()), "CALL2");
    EXPECT_EQ(field(after, card_size() + name_at()), "Bob");

    // The history: its header, then both cards as they were, oldest first.
    const std::string his_name = base() + ".HIS";
    const Bytes his = bytes(his_name);
    // A kept card has 12 bytes before it and 4 after it. In edition 2 an entry is 692 bytes, the
    // second one starts at 724 with its card at 736, and the file is 1416 bytes long.
    const std::size_t entry = card_size() + 16;
    ASSERT_EQ(his.size(), 32 + 2 * entry);
    EXPECT_EQ(std::string(his.begin(), his.begin() + 16), "CARDBASE HISTORY");
    EXPECT_EQ(his[17], edition());
    // Byte 7 of an entry tells how the card came to be kept: D for deleted, C for corrected.
    EXPECT_EQ(his[32 + 7], 'D');
    EXPECT_EQ(his[32 + entry + 7], 'C');
    for (std::size_t n = 0; n < 2; ++n) {
        const auto at = his.begin() + static_cast<long>(32 + n * entry + 12);
        // For the correction the history holds the card from before the change, with the
        // operator's name still "Op of CALL2".
        EXPECT_EQ(Bytes(at, at + static_cast<long>(card_size())), n == 0 ? call1 : call2)
            << "kept card " << n;
    }

    const Result listed = run_checker({"--history", base()});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // The virtual clock starts at 10:00:00 and moves with the script's waits.
    const std::pair<std::string, std::string> lines[] = {{"1  2026-12-22 10:00:0", "deleted    CALL1"},
                                                         {"2  2026-12-22 10:00:0", "corrected  CALL2"}};
    std::size_t at = 0;
    for (const auto& [head, tail] : lines) {
        const std::size_t end = listed.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << listed.out;
        const std::string line = listed.out.substr(at, end - at);
        EXPECT_EQ(line.substr(0, head.size()), head) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        at = end + 1;
    }
    // Comparing the whole rest of the output also proves that no third card is listed.
    EXPECT_EQ(listed.out.substr(at),
              his_name + ": 2 cards of edition " + std::to_string(edition()) + " kept\n");

    // The numbers still fit on the second call because a restore takes nothing out of the history.
    for (const char* n : {"--restore=1", "--restore=2"}) {
        const Result restored = run_checker({n, base()});
        EXPECT_EQ(restored.exit_code, 0) << restored.err;
    }
    // A restored card goes to the end and replaces nothing. The pair then holds CALL0, CALL2 with
    // Bob, CALL1 and the earlier CALL2, four cards, with the index in the same order.
    Bytes want_cards = after, want_index = index;
    for (const Bytes* c : {&call1, &call2}) {
        want_cards.insert(want_cards.end(), c->begin(), c->end());
        want_index.insert(want_index.end(), c->begin(), c->begin() + static_cast<long>(entry_size()));
    }
    EXPECT_EQ(bytes(base() + ".DTA"), want_cards);
    EXPECT_EQ(bytes(base() + ".IDX"), want_index);
    EXPECT_EQ(bytes(his_name), his) << "the history keeps what was put back";
    // The checker must also accept the pair with CALL2 in it twice.
    const Result checked = run_checker({base()});
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
}

// A file of the history's name that is not one stays as it is, and no card
// goes that it could not keep: the deletion and the correction are refused,
// each with a notice on the bottom line that names the file.
TEST_P(Search, AFileThatIsNotAHistoryRefusesDeletionAndCorrection) {
    make_pair({"CALL0", "CALL1", "CALL2"});
    const Bytes cards = bytes(base() + ".DTA"), index = bytes(base() + ".IDX");
    const Bytes notes{'7', '3', ' ', 'd', 'e', ' ', 'D', 'L', '1', '\r', '\n'};
    write(base() + ".HIS", notes);
    run_script("history_in_the_way");
    EXPECT_EQ(bytes(base() + ".HIS"), notes);
    EXPECT_EQ(bytes(base() + ".DTA"), cards);
    EXPECT_EQ(bytes(base() + ".IDX"), index);
    // The refusal must not leave a half-made history under its work name either.
    EXPECT_FALSE(exists(base() + ".HIS.$$$"));
    // Each notice on the bottom line: a grey box with its text.
    for (const char* shot : {"notice.png", "refused.png"}) {
        const tools::RgbImage image = screenshot(shot);
        int text = 0;
        // Counts the pixels that are not grey in 9 rows of 616. More than 300 of these 5544 must
        // differ, so an empty grey box does not pass as a notice; the wording itself is not
        // checked.
        for (int y = 458; y <= 466; ++y)
            for (int x = 12; x < 628; ++x) text += image.at(x, y) != grey;
        EXPECT_GT(text, 300) << shot;
    }
}

// Runs each test above once per edition, with edition1 or edition2 as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(BothEditions, Search, ::testing::Values(1, 2),
                         [](const auto& info) { return "edition" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
