// Files that are not a program's to change: the other edition's pairs,
// files and links planted under the programs' fixed names, write-protected
// and linked text files. Each case checks every file of the card folder
// afterwards and what the user was told.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A value other than 1 counts as edition 2, so callers pass 1 or 2. Two cards make 2 * 1284 = 2568
// bytes in edition 1 and 2 * 676 = 1352 in edition 2; the checker case below expects these sums in
// its report.
constexpr std::size_t record_size(int edition) { return edition == 1 ? 1284 : 676; }
// An entry is shorter than a card of the same edition, which lets pair_of copy it straight from
// the start of the card.
constexpr std::size_t entry_size(int edition) { return edition == 1 ? 173 : 159; }

// Cards of an edition with a call sign in the first field and a name in the
// field at 36 (both editions have fields there); the entries are the cards'
// first bytes, which hold just those keys.
struct PairBytes {
    // Cards stand back to back in one block, and entry k belongs to card k. The index may end
    // early, but it skips no card in between.
    std::vector<std::uint8_t> cards, index;
};
// The entries argument limits how many leading cards get an index entry; the default covers them
// all. Two calls in edition 2 with a limit of 1 give 1352 bytes of cards and a single entry of 159
// bytes. A call may have 35 characters at most: its text starts at byte 1, and byte 36 is
// overwritten with the length of the name.
PairBytes pair_of(int edition, const std::vector<std::string>& calls, std::size_t entries = SIZE_MAX) {
    const std::size_t r = record_size(edition), e = entry_size(edition);
    PairBytes p;
    // The full size is set here at once, so the card pointers taken in the loop stay valid. The
    // zeros also give the fields that are not filled below a length of 0.
    p.cards.assign(calls.size() * r, 0);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        std::uint8_t* card = p.cards.data() + k * r;
        card[0] = static_cast<std::uint8_t>(calls[k].size());
        std::memcpy(card + 1, calls[k].data(), calls[k].size());
        card[36] = 4;
        std::memcpy(card + 37, "Anna", 4);
        // The entry is copied after both keys are in the card; taken earlier it would lack them
        // and no longer match.
        if (k < entries) p.index.insert(p.index.end(), card, card + e);
    }
    return p;
}

// What stands in a folder: each name with its kind and bytes (a link: its target).
using Folder = std::map<std::string, std::string>;
// Takes a snapshot that two runs can be compared by: the kind of each name is part of its value,
// so a link turned into a plain file, or a FIFO into a folder, counts as a change even under the
// same name. Whole contents are held in memory.
Folder folder_of(const fs::path& dir) {
    Folder f;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Links are asked about first because the other questions follow a link. A link to a file
        // would otherwise be recorded with its target's bytes, and replacing the link with a copy
        // would go unseen.
        if (entry.is_symlink()) {
            f[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            // What is inside a subfolder is not recorded; a test that cares about another folder
            // takes a snapshot of that one too.
            f[name] = "folder";
        } else if (entry.is_fifo()) {
            // A FIFO has to be sorted out before the branch that opens files, since opening one
            // for reading waits for a writer and would hang the test.
            f[name] = "fifo";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            // The prefix stays even when the file is empty, so "file " alone means a file of no
            // bytes. The expectations for DUMMY.FIL below are written that way.
            f[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return f;
}

// The differences of two folders, as lines, for a readable failure.
std::string changes(const Folder& before, const Folder& after) {
    // Callers pass the expected folder first, so "new" reads as a file nobody expected and "gone"
    // as one that is missing. A file renamed from A to B shows up as two lines, "new B" and "gone
    // A".
    std::string out;
    for (const auto& [name, what] : after) {
        const auto was = before.find(name);
        if (was == before.end())
            out += "new " + name + "\n";
        else if (was->second != what)
            out += "changed " + name + "\n";
    }
    for (const auto& [name, what] : before)
        if (!after.count(name)) out += "gone " + name + "\n";
    return out;
}

// A test's name from its case's words.
template <class Info>
std::string case_name(const Info& info) {
    // Test names may hold letters and digits but no blanks or punctuation, so the rest is dropped:
    // "cardconv1 --convert" becomes "cardconv1convert". Two cases of one suite must therefore
    // differ in more than punctuation, or their names clash.
    std::string name;
    for (const char ch : std::string(info.param.what))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
}

// Shared ground of the suites below: they build pairs and text files in the card folder, take a
// snapshot, run a program and compare the folder with what is allowed to differ.
class ForeignFiles : public Scenario {
protected:
    // The programs work in a folder of their own; outputs stay beside it.
    void SetUp() override {
        Scenario::SetUp();
        // The redirection comes before the logos and the fixtures are written, as they belong in
        // the folder the programs run in. Keeping the harness's outputs out of it lets a test
        // compare the folder name by name.
        work_ = dir_ / "cards";
        fs::create_directories(work_);
        copy_logos();
    }
    // An empty PairBytes, written as {} by callers, makes two files of no bytes: a pair that
    // exists but holds no cards.
    void write_pair(const std::string& base, const PairBytes& p) {
        write(base + ".DTA", p.cards);
        write(base + ".IDX", p.index);
    }
    void write_text(const std::string& name, const std::string& s) { write(name, {s.begin(), s.end()}); }
    // A notice on the screen: the probe's panel, or a line on the bottom line
    // that stands in the place of the card's keys.
    void expect_screen_notice(bool probe_panel) const {
        // The shots are read by fixed names, so the script run before this call has to have saved
        // notice.png for the panel, or both card.png and refused.png for the bottom line.
        if (probe_panel) {
            EXPECT_EQ(screenshot("notice.png").at(180, 185), 0xAA5500u) << "the probe's notice";
            return;
        }
        const auto refused = screenshot("refused.png"), card = screenshot("card.png");
        // The strip is 620 by 20 pixels, 12400 in all. Unchanged keys give a count of 0; more than
        // 100 differing pixels are taken as a notice. The wording itself is not read.
        int differing = 0;
        for (int y = 455; y < 475; ++y)
            for (int x = 10; x < 630; ++x) differing += refused.at(x, y) != card.at(x, y);
        EXPECT_GT(differing, 100) << "the notice on the bottom line";
    }
    // The record manager with its printer outside the card folder.
    Result manager(int edition, const std::string& script) {
        // Snapshots take in all names of the card folder, so a printer file there would be
        // reported as a change the test did not expect.
        return run(edition, script, {"--printer=" + (dir_ / "LPT1.PRN").string()});
    }
};

// ---------------------------------------------------------------------------
// The other edition's pair, through every way of opening one.

enum class Way { start, change_item, convert_option, converter_choice, checker };
// The text in what serves twice: it is printed when a case fails, and case_name turns it into the
// name of the test.
struct OtherCase {
    const char* what;
    int own;  // the edition of the program run
    Way way;
};
// The test library finds this function through the namespace of its argument and prints the words
// of the case in place of the raw bytes of the struct. It has to stay in the same namespace as the
// type.
void PrintTo(const OtherCase& c, std::ostream* os) { *os << c.what; }

class OtherEdition : public ForeignFiles, public ::testing::WithParamInterface<OtherCase> {};

// The checker is the exception among the ways: it reads either edition, so there the test expects
// a normal report and exit code 0. What the ways share is the last comparison, that no card file,
// index or text file changed.
TEST_P(OtherEdition, IsRefusedWithTheProgramThatTakesItAndNothingIsWritten) {
    const OtherCase& c = GetParam();
    // Swaps the editions: 3 - 1 = 2 and 3 - 2 = 1. It holds for these two numbers alone.
    const int other = 3 - c.own;
    const std::string own_default = "GENERAL" + std::to_string(c.own);
    const std::string other_program = std::to_string(other);
    // The default pair of the program run is there and empty, so that no run
    // needs to make it; the other edition's pair stands under the name used.
    write_pair(own_default, {});
    // Written ahead of the snapshot, so that this empty text file belongs to the state the run
    // must keep.
    if (c.way == Way::converter_choice) write_text(own_default, "");
    // For a start the foreign cards overwrite the empty default pair, since that is the pair
    // opened without being asked for. With own = 1, GENERAL1.DTA then holds 2 * 676 = 1352 bytes
    // of edition 2 cards. The other ways leave the default empty and reach OTHER by name.
    const std::string base = c.way == Way::start ? own_default : "OTHER";
    write_pair(base, pair_of(other, {"DL1ABC", "DL2XYZ"}));
    const Folder before = folder_of(work_);

    Result r;
    // Starts as an exact copy; a case below adds to it just the file its run is allowed to leave
    // behind.
    Folder expected = before;
    switch (c.way) {
        case Way::start:
            // The message is compared whole, so a change of wording in the program has to be made
            // here too. For own = 1 it names GENERAL1.DTA, edition 2 and cardbase2.
            r = manager(c.own, "leave_at_once");
            EXPECT_EQ(r.exit_code, 5);
            EXPECT_EQ(r.err, "cardbase" + std::to_string(c.own) + ": " + own_default +
                                 ".DTA holds cards of edition " + other_program + ": open it with cardbase" +
                                 other_program + "; nothing was changed.\n");
            break;
        case Way::change_item:
            // Here the refusal is a notice inside a running program, which is then left normally.
            // The exit code is 0, and the count of beeps stands in for the message.
            r = manager(c.own, "change_other_edition");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(beeps(text("trace.txt")), 3) << "the notice, the leave question and the closing screen";
            expected["DUMMY.FIL"] = "file ";
            break;
        case Way::convert_option:
            // A text file made in spite of the refusal would be called OTHER without an extension,
            // and the comparison at the end would report it as new.
            r = run_converter_args(c.own, {"--convert=OTHER"});
            EXPECT_EQ(r.exit_code, 5);
            EXPECT_EQ(r.err, "cardconv" + std::to_string(c.own) +
                                 ": OTHER.DTA was not converted to OTHER: OTHER.DTA: cards of edition " +
                                 other_program + ", for cardconv" + other_program +
                                 "; no text file was made\n");
            break;
        case Way::converter_choice:
            // The refusal on the screens does not show in the exit code, so one pixel of the saved
            // shot is tested for the colour of the notice's panel.
            r = run_converter(c.own, "conv_choose_other_edition");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            expected["DUMMY.FIL"] = "file ";
            // The notice's panel, and the list without OTHER.DTA: only the
            // default card file is named in the grey area.
            EXPECT_EQ(screenshot("notice.png").at(181, 121), 0x555555u);
            break;
        case Way::checker:
            r = run_checker({"OTHER"});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            // Just the first line of the report is compared. If the output had no line end, find
            // would give npos and substr the whole output, which keeps the comparison valid.
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "OTHER.DTA: 2 cards of edition " + other_program +
                                                             " (" + std::to_string(2 * record_size(other)) +
                                                             " bytes)");
            break;
    }
    // Names, kinds and bytes must all agree, so a single changed byte in an index that was merely
    // opened fails the case.
    const Folder after = folder_of(work_);
    EXPECT_EQ(after, expected) << changes(expected, after);
}

// Every way is run for both editions. For the checker, which has one program for both, own merely
// selects the cards through 3 - own: a value of 1 gives it cards of edition 2.
INSTANTIATE_TEST_SUITE_P(
    Ways, OtherEdition,
    ::testing::Values(OtherCase{"start of cardbase1 on 12-field cards", 1, Way::start},
                      OtherCase{"start of cardbase2 on 14-field cards", 2, Way::start},
                      OtherCase{"item 4 of cardbase1", 1, Way::change_item},
                      OtherCase{"item 4 of cardbase2", 2, Way::change_item},
                      OtherCase{"cardconv1 --convert", 1, Way::convert_option},
                      OtherCase{"cardconv2 --convert", 2, Way::convert_option},
                      OtherCase{"the source choice of cardconv1", 1, Way::converter_choice},
                      OtherCase{"the source choice of cardconv2", 2, Way::converter_choice},
                      OtherCase{"cardcheck on 12-field cards", 1, Way::checker},
                      OtherCase{"cardcheck on 14-field cards", 2, Way::checker}),
    [](const auto& info) { return case_name(info); });

// OTHER has the cards of edition 1 and MINE those of edition 2, so the run of cardconv2 may list
// two of the three pairs. Listing OTHER as well would fill a third place.
TEST_F(ForeignFiles, TheConvertersListLeavesOutTheOtherEditionsCardFiles) {
    write_pair("GENERAL2", {});
    write_text("GENERAL2", "");
    write_pair("OTHER", pair_of(1, {"DL1ABC"}));
    write_pair("MINE", pair_of(2, {"DL1ABC"}));
    ASSERT_EQ(run_converter(2, "conv_choose_other_edition").exit_code, 0);
    const auto list = screenshot("list.png");
    // Entries stand in blue at x = 20 + 126 i, y = 177: GENERAL2.DTA and
    // MINE.DTA fill the first two places, the third stays empty.
    auto lettered = [&](int x) {
        // Looks for one blue pixel in a box of 100 by 12. It tells whether a place is filled, not
        // which name stands there. Places are 126 apart, so the box of one does not reach into the
        // next.
        for (int dx = 0; dx < 100; ++dx)
            for (int dy = 0; dy < 12; ++dy)
                if (list.at(x + dx, 177 + dy) == 0x0000AAu) return true;
        return false;
    };
    EXPECT_TRUE(lettered(20));
    EXPECT_TRUE(lettered(146));
    EXPECT_FALSE(lettered(272)) << "OTHER.DTA is not listed";
}

TEST_F(ForeignFiles, TheConverterRefusesTheWorkNameTempAsEveryProgramDoes) {
    write_pair("GENERAL2", {});
    write_text("GENERAL2", "");
    // The cards are of the converter's own edition, so a refusal can come from the name alone and
    // not from the kind of cards.
    write_pair("TEMP", pair_of(2, {"DL1ABC"}));
    const Folder before = folder_of(work_);
    const Result r = run_converter(2, "conv_choose_temp");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("notice.png").at(181, 121), 0x555555u) << "the notice's panel";
    Folder expected = before;
    expected["DUMMY.FIL"] = "file ";
    const Folder after = folder_of(work_);
    EXPECT_EQ(after, expected) << changes(expected, after) << "no text file TEMP";
    // The same name given as an option ends with its own code, 253, not the 5 of a failed
    // conversion. The folder is compared with the state after the first run, DUMMY.FIL included.
    const Result option = run_converter_args(2, {"--convert=TEMP"});
    EXPECT_EQ(option.exit_code, 253);
    EXPECT_EQ(folder_of(work_), expected);
}

// ---------------------------------------------------------------------------
// Files and links planted under the programs' fixed names.

struct Planted {
    const char* what;
    // Written last in the fixture, so it must not be a name the fixture itself needs, such as
    // CARDS.IDX or ABC.
    const char* name;
    bool link;  // a link to "victim", else a plain file of that content
    // Takes the base class because PlantedName has this struct as its parameter and is declared
    // after it. The functions that fill this field cast back to PlantedName.
    std::function<Result(ForeignFiles&)> run;
    int exit_code;
    std::string answer;       // on standard error; empty for a screen notice
    bool probe_left = false;  // the probe made its own empty DUMMY.FIL
};
void PrintTo(const Planted& c, std::ostream* os) { *os << c.what; }

// The using lines make protected members public here, as the case table calls them from free
// functions outside the class.
class PlantedName : public ForeignFiles, public ::testing::WithParamInterface<Planted> {
public:
    using ForeignFiles::manager;
    using Scenario::run_checker;
    using Scenario::run_converter;
    using Scenario::run_converter_args;
};

// For a link two things are watched: the link must still point to victim, and victim must keep its
// bytes. For a plain file its own bytes tell. The snapshot is taken after planting, so all of this
// is in the comparison.
TEST_P(PlantedName, IsNeitherEmptiedNorMovedNorWrittenThrough) {
    const Planted& c = GetParam();
    write_pair("GENERAL2", pair_of(2, {"CALL1"}));
    write_text("GENERAL2", "");
    write_pair("CARDS", pair_of(2, {"CALL1", "CALL2"}, 1));  // the index one short: a repair writes it
    write_text("ABC", "the earlier text");
    write_pair("ABC", pair_of(2, {"CALL1"}));
    write_text("victim", "not the program's");
    if (c.link)
        fs::create_symlink("victim", path(c.name));
    else
        write_text(c.name, "a user's file");
    const Folder before = folder_of(work_);
    const Result r = c.run(*this);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // An empty answer selects the check of the screen. A case meant to be silent on both would
    // need a change here, because it would be searched for a notice.
    if (!c.answer.empty()) {
        EXPECT_EQ(r.err, c.answer);
    } else {
        expect_screen_notice(std::string(c.name) == "DUMMY.FIL");
    }
    Folder expected = before;
    // Set for the corrections and deletions, whose write probe succeeds before the planted name is
    // met. In the DUMMY.FIL cases it stays false: the planted file itself must still be there.
    if (c.probe_left) expected["DUMMY.FIL"] = "file ";
    const Folder after = folder_of(work_);
    EXPECT_EQ(after, expected) << changes(expected, after);
}

// The cast is valid because the PlantedName test passes itself as the argument. Called with
// another fixture, these functions would have undefined behaviour.
Result list_cards(ForeignFiles& t) { return static_cast<PlantedName&>(t).manager(2, "list_probe_refused"); }
Result choose_source(ForeignFiles& t) {
    return static_cast<PlantedName&>(t).run_converter(2, "conv_probe_refused");
}
Result convert_abc(ForeignFiles& t) {
    return static_cast<PlantedName&>(t).run_converter_args(2, {"--convert=ABC"});
}
Result repair_cards(ForeignFiles& t) {
    return static_cast<PlantedName&>(t).run_checker({"--repair", "CARDS"});
}
// The scripts of this function and the next are shared with the history cases and the card limit
// below, so a change to either script touches all three.
Result correct_card(ForeignFiles& t) {
    return static_cast<PlantedName&>(t).manager(2, "search_correct_refused");
}
Result delete_card(ForeignFiles& t) {
    return static_cast<PlantedName&>(t).manager(2, "search_delete_refused");
}

// Adjacent literals join into one line, "...did not make); ABC is as it was". It is the complete
// standard error of the run, program name and line end included.
const std::string abc_in_the_way =
    "cardconv2: ABC.DTA was not converted to ABC: ABC.$$$ is in the way (a file this program did not make); "
    "ABC "
    "is as it was\n";
const std::string index_in_the_way =
    "cardcheck: CARDS.IDX.$$$: is in the way (a file cardcheck did not make); CARDS.IDX is left as it was\n";

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedName,
    ::testing::Values(
        Planted{"DUMMY.FIL a link, the listing", "DUMMY.FIL", true, list_cards, 0, ""},
        Planted{"DUMMY.FIL with content, the listing", "DUMMY.FIL", false, list_cards, 0, ""},
        Planted{"DUMMY.FIL a link, the converter's source choice", "DUMMY.FIL", true, choose_source, 0, ""},
        Planted{"DUMMY.FIL with content, the converter's source choice", "DUMMY.FIL", false, choose_source, 0,
                ""},
        Planted{"ABC.$$$ a link, --convert", "ABC.$$$", true, convert_abc, 5, abc_in_the_way},
        Planted{"ABC.$$$ a file, --convert", "ABC.$$$", false, convert_abc, 5, abc_in_the_way},
        Planted{"CARDS.IDX.$$$ a link, the repair", "CARDS.IDX.$$$", true, repair_cards, 2, index_in_the_way},
        Planted{"CARDS.IDX.$$$ a file, the repair", "CARDS.IDX.$$$", false, repair_cards, 2,
                index_in_the_way},
        Planted{"TEMP.COR a link, a correction", "TEMP.COR", true, correct_card, 0, "", true},
        Planted{"TEMP.COR a user's file, a correction", "TEMP.COR", false, correct_card, 0, "", true},
        Planted{"TEMP.BEG a user's file, a deletion", "TEMP.BEG", false, delete_card, 0, "", true},
        Planted{"TEMP.NME a link, a deletion", "TEMP.NME", true, delete_card, 0, "", true},
        Planted{"TEMP.DTA a user's file, a deletion", "TEMP.DTA", false, delete_card, 0, "", true}),
    [](const auto& info) { return case_name(info); });

// ---------------------------------------------------------------------------
// A stranger's file in the history's place: a deletion or a correction would
// lose its card, so it is refused with a notice that names the file; the
// checker says the same, and nothing waits on a FIFO.

enum class HistoryOp { deletion, correction, listing, restore, check };
struct InTheWay {
    const char* what;
    const char* name;  // GENERAL2.HIS or its work name
    // Puts the obstacle at the given name in the card folder. Only the planter of a link uses the
    // outside folder, for the file the link leads to.
    std::function<void(const fs::path& work, const fs::path& outside, const std::string& name)> plant;
    // Chooses both the program that is run and the kind of refusal expected from it.
    HistoryOp op;
};
void PrintTo(const InTheWay& c, std::ostream* os) { *os << c.what; }

class HistoryInTheWay : public ForeignFiles, public ::testing::WithParamInterface<InTheWay> {};

// The answer has three forms: a notice on the screen with exit code 0 for a deletion or
// correction, a line in the report with code 1 for the check, and one line on standard error with
// code 2 for the listing and the restore.
TEST_P(HistoryInTheWay, RefusesTheChangeNamesTheFileAndWritesNothing) {
    const InTheWay& c = GetParam();
    write_pair("GENERAL2", pair_of(2, {"CALL1"}));
    const fs::path outside = dir_ / "elsewhere";
    fs::create_directories(outside);
    c.plant(work_, outside, c.name);
    // The outside folder has its own snapshot because the card folder's records a link by its
    // target's name, not its bytes; a write through the link would show only here.
    const Folder before = folder_of(work_), before_outside = folder_of(outside);
    const std::string name = c.name;
    Result r;
    switch (c.op) {
        case HistoryOp::deletion:
            r = manager(2, "search_delete_refused");
            break;
        case HistoryOp::correction:
            r = manager(2, "search_correct_refused");
            break;
        case HistoryOp::listing:
            r = run_checker({"--history", "GENERAL2"});
            break;
        case HistoryOp::restore:
            r = run_checker({"--restore=1", "GENERAL2"});
            break;
        case HistoryOp::check:
            r = run_checker({"GENERAL2"});
            break;
    }
    Folder expected = before;
    if (c.op == HistoryOp::deletion || c.op == HistoryOp::correction) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        expect_screen_notice(false);
        expected["DUMMY.FIL"] = "file ";
    } else if (c.op == HistoryOp::check) {
        EXPECT_EQ(r.exit_code, 1) << r.out;
        // Searched for within the output, since the check reports on the pair as well. The listing
        // and the restore below are compared whole.
        EXPECT_NE(r.out.find(name + ": not a history of this pair's cards; no card is deleted or corrected "
                                    "until it is moved away\n"),
                  std::string::npos)
            << r.out;
    } else {
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(r.err, "cardcheck: " + name + ": not a history of cards; left as it is\n");
    }
    EXPECT_EQ(folder_of(work_), expected) << changes(expected, folder_of(work_));
    EXPECT_EQ(folder_of(outside), before_outside) << "nothing written through a link";
}

// ASSERT_EQ leaves this helper but not the test that called it: if mkfifo fails, the failure is
// recorded and the case still runs on without its FIFO.
void plant_fifo(const fs::path& work, const fs::path&, const std::string& name) {
    ASSERT_EQ(::mkfifo((work / name).c_str(), 0600), 0);
}
void plant_folder(const fs::path& work, const fs::path&, const std::string& name) {
    fs::create_directory(work / name);
}
// Opening the stream is enough to create the target. It exists and is empty, so a program that
// followed the link would find an empty file, not a missing one.
void plant_link_to_empty(const fs::path& work, const fs::path& outside, const std::string& name) {
    std::ofstream(outside / "empty.txt").flush();
    fs::create_symlink(outside / "empty.txt", work / name);
}
// Made by the harness as a header for edition 1 and placed beside a pair of edition 2, so the
// refusal has to come from the header's content.
void plant_other_edition(const fs::path& work, const fs::path&, const std::string& name) {
    const std::vector<std::uint8_t> h = history_head(1);
    std::ofstream(work / name, std::ios::binary).write(reinterpret_cast<const char*>(h.data()), h.size());
}
void plant_empty(const fs::path& work, const fs::path&, const std::string& name) {
    std::ofstream(work / name).flush();
}

// A FIFO at GENERAL2.HIS goes through all five operations; the other obstacles go through some of
// them. An empty file is covered for the history but not for its work name, so nothing here
// settles what happens to that one.
const InTheWay history_cases[] = {
    {"GENERAL2.HIS a FIFO, a deletion", "GENERAL2.HIS", plant_fifo, HistoryOp::deletion},
    {"GENERAL2.HIS a FIFO, a correction", "GENERAL2.HIS", plant_fifo, HistoryOp::correction},
    {"GENERAL2.HIS a FIFO, the listing", "GENERAL2.HIS", plant_fifo, HistoryOp::listing},
    {"GENERAL2.HIS a FIFO, a restore", "GENERAL2.HIS", plant_fifo, HistoryOp::restore},
    {"GENERAL2.HIS a FIFO, the check", "GENERAL2.HIS", plant_fifo, HistoryOp::check},
    {"GENERAL2.HIS a folder, a deletion", "GENERAL2.HIS", plant_folder, HistoryOp::deletion},
    {"GENERAL2.HIS a folder, a correction", "GENERAL2.HIS", plant_folder, HistoryOp::correction},
    {"GENERAL2.HIS a folder, the listing", "GENERAL2.HIS", plant_folder, HistoryOp::listing},
    {"GENERAL2.HIS a link to an empty file, a deletion", "GENERAL2.HIS", plant_link_to_empty,
     HistoryOp::deletion},
    {"GENERAL2.HIS a link to an empty file, a correction", "GENERAL2.HIS", plant_link_to_empty,
     HistoryOp::correction},
    {"GENERAL2.HIS a link to an empty file, a restore", "GENERAL2.HIS", plant_link_to_empty,
     HistoryOp::restore},
    {"GENERAL2.HIS an empty file, a deletion", "GENERAL2.HIS", plant_empty, HistoryOp::deletion},
    {"GENERAL2.HIS the other editions history, a deletion", "GENERAL2.HIS", plant_other_edition,
     HistoryOp::deletion},
    {"GENERAL2.HIS the other editions history, a correction", "GENERAL2.HIS", plant_other_edition,
     HistoryOp::correction},
    {"GENERAL2.HIS work file a FIFO, a deletion", "GENERAL2.HIS.$$$", plant_fifo, HistoryOp::deletion},
    {"GENERAL2.HIS work file a FIFO, a correction", "GENERAL2.HIS.$$$", plant_fifo, HistoryOp::correction},
    {"GENERAL2.HIS work file a folder, a deletion", "GENERAL2.HIS.$$$", plant_folder, HistoryOp::deletion},
    {"GENERAL2.HIS work file a link to an empty file, a deletion", "GENERAL2.HIS.$$$", plant_link_to_empty,
     HistoryOp::deletion},
    {"GENERAL2.HIS work file a link to an empty file, a correction", "GENERAL2.HIS.$$$", plant_link_to_empty,
     HistoryOp::correction},
    {"GENERAL2.HIS work file the other editions history, a deletion", "GENERAL2.HIS.$$$", plant_other_edition,
     HistoryOp::deletion},
    {"GENERAL2.HIS work file the other editions history, a correction", "GENERAL2.HIS.$$$",
     plant_other_edition, HistoryOp::correction},
    {"GENERAL2.HIS work file the other editions history, the check", "GENERAL2.HIS.$$$", plant_other_edition,
     HistoryOp::check},
};
INSTANTIATE_TEST_SUITE_P(Planted, HistoryInTheWay, ::testing::ValuesIn(history_cases),
                         [](const auto& info) { return case_name(info); });

// ---------------------------------------------------------------------------
// The converter's text file: replaced only where it could be written in
// place, at a link's target, as a user that is not root.

enum class Changed { none, the_file, target_here, target_elsewhere };
struct TextCase {
    const char* what;
    // Given the card folder, the other folder and the name of the file replaced.
    std::function<void(const fs::path& work, const fs::path& outside, const std::string& file)> prepare;
    // A refused case goes with Changed::none in the table, as a refusal must leave both folders as
    // they were.
    bool refused;
    Changed changed;  // which file gets the new bytes
};
// The two programs that replace a file whole: the converter its text file,
// the checker's repair the index.
struct Replacer {
    const char* what;
    const char* file;
    const char* program;
    const char* argument;
    // The two programs report the same kind of refusal with different codes, 5 for the converter
    // and 2 for the checker.
    int refused_code;
    const char* refusal_start;  // the line on standard error of a refusal
    const char* refusal_tail;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }
void PrintTo(const Replacer& r, std::ostream* os) { *os << r.what; }

class ReplacedFile : public ForeignFiles,
                     public ::testing::WithParamInterface<std::tuple<TextCase, Replacer>> {};

// Runs as an ordinary user because root may write in spite of the protection bits; as root, the
// two refusals expected from permissions would not come. Without setpriv a root run is skipped,
// not passed.
TEST_P(ReplacedFile, IsReplacedOnlyWhereItCouldBeWrittenInPlaceAndAtALinksTarget) {
    const auto& [c, program] = GetParam();
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is needed to run as nobody";
        as_user = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    const std::string file = program.file;
    const fs::path outside = dir_ / "elsewhere";
    fs::create_directories(outside);
    // Two cards, the index one short: the repair has to write it, and the
    // new bytes of either program name CALL2.
    write_pair("ABC", pair_of(2, {"CALL1", "CALL2"}, 1));
    write_text("ABC", "the earlier text");
    // The file outside starts with the same bytes as the one to be replaced: the earlier text for
    // ABC, or a single entry of 159 bytes for ABC.IDX. CALL2 is in neither, so finding it later
    // proves a rewrite.
    const std::string earlier(reinterpret_cast<const char*>(bytes(file).data()), bytes(file).size());
    std::ofstream(outside / "real", std::ios::binary) << earlier;
    // Has to follow all the writing above, since it may take the write permission from the file or
    // its folder, or put a link in its place.
    c.prepare(work_, outside, file);
    // The scenario belongs to that user, as a user's own card folder does.
    if (!as_user.empty()) {
        // lchown changes a link itself and not what it leads to; the targets are entries of these
        // two folders and get their turn. The number has to match the nobody and nogroup that
        // setpriv is given, or the run would not own its files.
        for (const fs::path& p : {dir_, work_, outside}) (void)lchown(p.c_str(), 65534, 65534);
        for (const fs::path& d : {work_, outside})
            for (const auto& entry : fs::directory_iterator(d))
                (void)lchown(entry.path().c_str(), 65534, 65534);
    }
    const Folder before = folder_of(work_), before_outside = folder_of(outside);
    // symlink_status looks at the name itself, so in the link cases these are the bits of the link
    // and not of its target.
    const auto mode_before = fs::symlink_status(work_ / file).permissions();
    std::vector<std::string> args = as_user;
    args.push_back(as_user.empty() ? std::string(program.program) : reachable(program.program));
    args.push_back(program.argument);
    // The checker takes the pair as an argument of its own after --repair, while the converter has
    // the name inside its option.
    if (std::string(program.program) == CARDCHECK_EXE) args.push_back("ABC");
    const Result r = run_command(args);
    EXPECT_EQ(r.exit_code, c.refused ? program.refused_code : 0) << r.err;
    Folder expected = before, expected_outside = before_outside;
    // An empty string marks a file that must have new bytes. It cannot be mistaken for a real
    // record, since folder_of gives every name at least a word for its kind.
    if (c.changed == Changed::the_file) expected[file] = "";
    if (c.changed == Changed::target_here) expected["real"] = "";
    if (c.changed == Changed::target_elsewhere) expected_outside["real"] = "";
    Folder after = folder_of(work_), after_outside = folder_of(outside);
    // The new bytes stand as "" in the expectation.
    auto new_bytes = [](Folder& actual, const Folder& wanted) {
        // Blanks a marked file once its bytes are seen to hold CALL2, so the comparison of the
        // maps then succeeds. A marked name that became a link or a folder is skipped, keeps its
        // value and fails that comparison.
        for (auto& [name, what] : actual) {
            const auto it = wanted.find(name);
            if (it == wanted.end() || !it->second.empty() || what.rfind("file ", 0) != 0) continue;
            EXPECT_NE(what.find("CALL2"), std::string::npos) << name << " holds the new bytes";
            what = "";
        }
    };
    new_bytes(after, expected);
    new_bytes(after_outside, expected_outside);
    EXPECT_EQ(after, expected) << changes(expected, after);
    EXPECT_EQ(after_outside, expected_outside) << changes(expected_outside, after_outside);
    EXPECT_EQ(fs::symlink_status(work_ / file).permissions(), mode_before) << "the protection is kept";
    if (c.refused) {
        // Start and tail are fixed, but the reason between them is left open because a protected
        // file and a protected folder may be refused in different words.
        EXPECT_EQ(r.err.rfind(program.refusal_start, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(program.refusal_tail), std::string::npos) << r.err;
    }
    // Gives the owner the folder back after the case that took its write permission; without it an
    // ordinary user could not delete the files inside.
    fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add);
}

constexpr auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// The execute bits let the user enter the folder and open its files. What is missing is the right
// to create, rename or remove names in it.
constexpr auto read_and_look =
    read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReplacedFile,
    ::testing::Combine(
        ::testing::Values(TextCase{"write-protected",
                                   [](const fs::path& w, const fs::path&, const std::string& f) {
                                       fs::permissions(w / f, read_only);
                                   },
                                   true, Changed::none},
                          TextCase{"in a folder the user may not write",
                                   [](const fs::path& w, const fs::path&, const std::string&) {
                                       // The bits of the file stay as they are. The folder alone
                                       // stands in the way, as no work file can be made beside the
                                       // old one.
                                       fs::permissions(w, read_and_look);
                                   },
                                   true, Changed::none},
                          TextCase{"a link in the folder",
                                   [](const fs::path& w, const fs::path&, const std::string& f) {
                                       // The link is relative and leads to a name in the same
                                       // folder, so the new bytes are expected in real while the
                                       // link stays a link.
                                       fs::rename(w / f, w / "real");
                                       fs::create_symlink("real", w / f);
                                   },
                                   false, Changed::target_here},
                          TextCase{"a link to another folder",
                                   [](const fs::path& w, const fs::path& o, const std::string& f) {
                                       // The original is removed, and the link leads to the copy
                                       // that was put outside before this step.
                                       fs::remove(w / f);
                                       fs::create_symlink(o / "real", w / f);
                                   },
                                   false, Changed::target_elsewhere},
                          TextCase{"a plain file",
                                   [](const fs::path&, const fs::path&, const std::string&) {}, false,
                                   Changed::the_file}),
        ::testing::Values(Replacer{"the converter", "ABC", CARDCONV2_EXE, "--convert=ABC", 5,
                                   "cardconv2: ABC.DTA was not converted to ABC: ", "ABC is as it was"},
                          Replacer{"the repair", "ABC.IDX", CARDCHECK_EXE, "--repair", 2,
                                   "cardcheck: ", "ABC.IDX is left as it was"})),
    [](const auto& info) {
        // case_name does not fit here, as the parameter is a pair of values. Both labels are
        // joined so that the ten combinations get different names: "write-protected" with "the
        // converter" gives "writeprotectedtheconverter".
        std::string name;
        for (const char ch : std::string(std::get<0>(info.param).what) + " " + std::get<1>(info.param).what)
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

// ---------------------------------------------------------------------------
// The converter's folder, the short index behind item 4, the card limit.

TEST_F(ForeignFiles, AConversionLeavesNoFileInTheFolderButTheTextFile) {
    write_pair("ABC", pair_of(2, {"CALL1"}));
    const Folder before = folder_of(work_);
    const Result r = run_converter_args(2, {"--convert=ABC"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Folder after = folder_of(work_);
    // Stops the test if the text file is missing; the [] of the next line would otherwise add an
    // empty entry and hide the cause.
    ASSERT_TRUE(after.count("ABC"));
    EXPECT_NE(after["ABC"].find("CALL1"), std::string::npos);
    // With the one permitted file taken out, the rest must equal the folder of before, so any
    // leftover work file is reported by name.
    after.erase("ABC");
    EXPECT_EQ(after, before) << changes(before, after) << "no printer file, no work file";
    // The screens neither: the converter opens no printer.
    write_text("GENERAL2", "");
    write_pair("GENERAL2", {});
    EXPECT_EQ(run_converter(2, "conv_leave").exit_code, 0);
    EXPECT_FALSE(fs::exists(path("LPT1.PRN")));
}

TEST_F(ForeignFiles, AShortIndexIsCompletedWhenItem4OpensThePair) {
    for (const int edition : {1, 2}) {
        SCOPED_TRACE(edition);
        const std::string own = "GENERAL" + std::to_string(edition);
        write_pair(own, {});
        const PairBytes whole = pair_of(edition, {"CALL1", "CALL2", "CALL3"});
        // The same three cards as in whole, but with one entry. In edition 2 the index has to grow
        // from 159 to 477 bytes, in edition 1 from 173 to 519, while LOG.DTA stays as it is.
        write_pair("LOG", pair_of(edition, {"CALL1", "CALL2", "CALL3"}, 1));
        const Folder before = folder_of(work_);
        const Result r = manager(edition, "change_to_log");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Folder expected = before;
        expected["LOG.IDX"] = "file " + std::string(whole.index.begin(), whole.index.end());
        expected["DUMMY.FIL"] = "file ";
        const Folder after = folder_of(work_);
        EXPECT_EQ(after, expected) << changes(expected, after);
        // Clears the folder for the second edition. The .FIG files are spared because copy_logos
        // runs once, in SetUp, and not for each round.
        for (const auto& entry : fs::directory_iterator(work_))
            if (entry.path().extension() != ".FIG") fs::remove(entry.path());
    }
}

TEST_F(ForeignFiles, ACardFilePastTheLimitIsNeitherCopiedByADeletionNorCorrected) {
    // 32800 cards, sparse but for the first, with one entry for it.
    const std::size_t cards = 32800;
    write_pair("GENERAL2", pair_of(2, {"CALL1"}));
    // Grows the file with zeros to 32800 * 676 = 22172800 bytes, which need little room on disk
    // where sparse files are supported. The snapshots still read all of it. The index keeps its
    // one entry, and the comparison demands that it stays so.
    fs::resize_file(path("GENERAL2.DTA"), cards * record_size(2));
    // The deletion's question beeps twice before its notice.
    const std::pair<const char*, int> runs[] = {{"search_delete_refused", 5}, {"search_correct_refused", 3}};
    for (const auto& [script, notice_beeps] : runs) {
        SCOPED_TRACE(script);
        // Taken anew in each round, since the first one leaves DUMMY.FIL behind.
        const Folder before = folder_of(work_);
        const Result r = manager(2, script);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Folder expected = before;
        expected["DUMMY.FIL"] = "file ";
        const Folder after = folder_of(work_);
        EXPECT_EQ(after, expected) << changes(expected, after);
        // Three beeps are common to both runs, and the deletion's question adds two: 2 + 3 = 5
        // against 3 for the correction.
        EXPECT_EQ(beeps(text("trace.txt")), notice_beeps)
            << "the limit's notice, the leave question, the closing";
        expect_screen_notice(false);
    }
}

}  // namespace
}  // namespace e2e
