// A card pair that may only be looked at: write-protected card files, or a
// folder the user may not write, run as a user whom permissions bind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Colour that the tests look for at (100, 462), a spot on the bottom line, to tell that a panel or
// notice is drawn there.
constexpr std::uint32_t grey = 0xAAAAAA;
// Serves as both user and group id when the tests start as root.
constexpr int nobody = 65534;

// With files, the two card files lose their write bits and the folder stays writable. With folder,
// the folder loses its own and the files keep theirs.
enum class Protection { files, folder };

// The name becomes the suffix of the test's name, so it must be unique within a suite and hold
// only letters, digits and underscores.
struct Case {
    const char* name;
    int edition;
    Protection protection;
};

// Each test gets a fresh pair of three cards in a protected folder, runs a key script or a tool on
// it, then compares the files' bytes and parts of the screenshots. A test that needs another file
// in the folder has to open the folder, add the file and close it again before the run.
class ReadOnly : public Scenario, public ::testing::WithParamInterface<Case> {
protected:
    int edition() const { return GetParam().edition; }
    std::string base() const { return edition() == 1 ? "GENERAL1" : "GENERAL2"; }
    std::size_t card_size() const { return edition() == 1 ? 1284 : 676; }
    std::size_t entry_size() const { return edition() == 1 ? 173 : 159; }

    // Builds the bytes of either file of the pair: whole cards for the .DTA, or just the first
    // entry_size() bytes of each card for the .IDX. Three calls in edition 2 give 3 * 676 = 2028
    // bytes of cards and 3 * 159 = 477 bytes of index.
    Bytes cards(const std::vector<std::string>& calls, bool entries) const {
        Bytes out;
        for (const std::string& call : calls) {
            Bytes c(card_size(), 0);
            const std::size_t at = edition() == 1 ? 36 : 0;  // the call sign's field
            // A length byte comes before the text: "CALL0" in edition 1 puts 5 at byte 36 and the
            // letters at 37 to 41. The rest of the card stays zero.
            c[at] = static_cast<std::uint8_t>(call.size());
            std::memcpy(c.data() + at + 1, call.data(), call.size());
            out.insert(out.end(), c.begin(), c.begin() + (entries ? entry_size() : card_size()));
        }
        return out;
    }

    // The pair in a folder of its own, protected as the case says; the
    // program runs as a plain user when the tests run as root.
    void SetUp() override {
        Scenario::SetUp();
        // From here on the pair lives in this subfolder, so its permissions can be changed without
        // touching dir_ itself.
        work_ = dir_ / "cards";
        fs::create_directory(work_);
        copy_logos();
        copy_help_files();
        write(base() + ".DTA", cards(calls, false));
        write(base() + ".IDX", cards(calls, true));
        // Root passes permission checks whatever the mode bits say, so the protection would not
        // bind. The files are handed to another user and the program runs as that user.
        if (geteuid() == 0) {
            for (const auto& p : fs::recursive_directory_iterator(dir_))
                ASSERT_EQ(lchown(p.path().c_str(), nobody, nobody), 0);
            // The recursive iterator yields what is inside dir_ but not dir_ itself, so it needs a
            // call of its own.
            ASSERT_EQ(lchown(dir_.c_str(), nobody, nobody), 0);
            run_as_uid_ = nobody;
        }
        // Protection comes last: the writes above would fail for a plain user once the bits are
        // gone.
        if (GetParam().protection == Protection::files) {
            fs::permissions(path(base() + ".DTA"), fs::perms(0444));
            fs::permissions(path(base() + ".IDX"), fs::perms(0444));
        } else {
            // Without the write bit no file can be created, renamed or removed in the folder,
            // while reading and listing still work.
            fs::permissions(work_, fs::perms(0555));
        }
    }
    void TearDown() override {
        // A plain user cannot delete files from a folder without its write bit, so it is given
        // back before the base class cleans up.
        fs::permissions(work_, fs::perms(0755));
        Scenario::TearDown();
    }
    // Compares with freshly built bytes instead of a saved copy, so it holds at any point after
    // SetUp().
    bool pair_unchanged() const {
        return bytes(base() + ".DTA") == cards(calls, false) && bytes(base() + ".IDX") == cards(calls, true);
    }
    // The files the folder holds besides the pair, the data files and the
    // printer device's file.
    std::vector<std::string> other_files() const {
        std::vector<std::string> out;
        for (const auto& p : fs::directory_iterator(work_)) {
            const std::string n = p.path().filename().string();
            if (n != base() + ".DTA" && n != base() + ".IDX" && n.find(".FIG") == std::string::npos &&
                n != "HELP480.VGA" && n != "ED_HELP.DAT" && n != "LPT1.PRN")
                out.push_back(n);
        }
        return out;
    }
    // Crops the line where notices and browse keys appear. Two crops are compared pixel by pixel,
    // which tells whether the same message stands there without reading its text.
    static std::vector<std::uint32_t> bottom_line(const tools::RgbImage& shot) {
        return area(shot, 8, 452, 631, 470);
    }

    const std::vector<std::string> calls{"CALL0", "CALL1", "CALL2"};
};

TEST_P(ReadOnly, EveryMenuItemLooksAndNoneWrites) {
    const Result r = run(edition(), "read_only_every_item");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(pair_unchanged());
    EXPECT_EQ(other_files(), std::vector<std::string>{}) << "no probe file, no work file";
    const auto found = screenshot("found.png");
    EXPECT_EQ(found.at(100, 462), grey) << "the first card with the browse keys";
    // This must differ from the browse keys first. Otherwise the equalities below would also hold
    // if no notice had appeared at all.
    EXPECT_NE(bottom_line(screenshot("delete.png")), bottom_line(found)) << "Ctrl-Q is told why not";
    EXPECT_EQ(bottom_line(screenshot("correct.png")), bottom_line(screenshot("delete.png")))
        << "1 gets the same notice";
    // The crop is the card's number at the top right, so a change there means another card is
    // shown.
    EXPECT_NE(area(screenshot("next.png"), 550, 14, 630, 26), area(found, 550, 14, 630, 26))
        << "Enter still shows the next card, by its number";
    EXPECT_EQ(bottom_line(screenshot("add.png")), bottom_line(screenshot("delete.png")))
        << "adding gets the same notice";
    EXPECT_EQ(screenshot("list.png").at(100, 462), grey) << "the listing shows a card";
}

// Files of another user in a folder this user may not write (an old disk
// copied by someone else): the logo and the help pages are only read, so
// every item works and looks, as on a folder of one's own.
TEST_P(ReadOnly, FilesOfAnotherUserAreReadWhereTheyMayNotBeWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "root is needed to give the files to another user";
    for (const auto& p : fs::directory_iterator(work_)) {
        ASSERT_EQ(lchown(p.path().c_str(), 0, 0), 0);
        fs::permissions(p.path(), fs::perms(0644));
    }
    ASSERT_EQ(lchown(work_.c_str(), 0, 0), 0);
    fs::permissions(work_, fs::perms(0755));
    const Result r = run(edition(), "read_only_every_item");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(pair_unchanged());
    EXPECT_EQ(other_files(), std::vector<std::string>{}) << "no probe file, no work file";
    EXPECT_EQ(screenshot("list.png").at(100, 462), grey) << "the listing shows a card";
}

// Item 4 that ends with 0 gives back the pair it began with as it was:
// still only looked at, so nothing of it is written and no history is made.
TEST_P(ReadOnly, BackFromItem4ThePairIsStillOnlyLookedAt) {
    // SetUp() may have closed the folder already, so it is opened to add an entry and closed again
    // below if the case asks for it.
    fs::permissions(work_, fs::perms(0755));
    fs::create_directory(path("ARCHIVE.DTA"));
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(path("ARCHIVE.DTA").c_str(), nobody, nobody), 0);
    }
    if (GetParam().protection == Protection::folder) fs::permissions(work_, fs::perms(0555));
    const Result r = run(edition(), "read_only_back_from_item4");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(pair_unchanged());
    EXPECT_EQ(other_files(), std::vector<std::string>{"ARCHIVE.DTA"}) << "no history, no work file";
    const auto found = screenshot("found.png");
    EXPECT_EQ(found.at(100, 462), grey) << "the first card with the browse keys";
    // Kept in memory before the second run, which takes a delete.png of its own.
    const auto refused = bottom_line(screenshot("delete.png"));
    // The second run supplies the known read-only notice to compare with. It is an ASSERT because
    // a failed run could leave the first run's picture in place, which would then be compared with
    // itself.
    ASSERT_EQ(run(edition(), "read_only_every_item").exit_code, 0);
    EXPECT_EQ(refused, bottom_line(screenshot("delete.png"))) << "Ctrl-Q gets the read-only notice";
}

INSTANTIATE_TEST_SUITE_P(Protections, ReadOnly,
                         ::testing::Values(Case{"files1", 1, Protection::files},
                                           Case{"files2", 2, Protection::files},
                                           Case{"folder1", 1, Protection::folder},
                                           Case{"folder2", 2, Protection::folder}),
                         [](const auto& info) { return std::string(info.param.name); });

// A class of its own so that its test runs with the folder cases alone: with write-protected files
// the folder still accepts new ones, and a new pair would not be refused for this reason.
class ReadOnlyFolder : public ReadOnly {};

TEST_P(ReadOnlyFolder, ANewPairIsRefusedAndTheCardFileStays) {
    const Result r = run(edition(), "read_only_new_pair");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(pair_unchanged());
    // An empty list shows that neither half of the new pair was left behind.
    EXPECT_EQ(other_files(), std::vector<std::string>{});
    EXPECT_EQ(screenshot("refused.png").at(100, 462), grey) << "the notice on the bottom line";
    EXPECT_EQ(screenshot("found.png").at(100, 462), grey) << "the search still finds CALL1";
}

// Ctrl-P where the printer file cannot be made: the notice on the screen,
// and one line on standard error that names the file and the way out.
TEST_P(ReadOnlyFolder, PrintingSaysWhyThePrinterIsOffLine) {
    const Result r = run_keys(edition(),
                              "Right Right Enter wait=3100 Ctrl-P wait=3500 Esc wait=100 \"0\" wait=50 Enter "
                              "wait=100 Esc wait=50 Esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("LPT1.PRN cannot be made in " + fs::canonical(work_).string() + " ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--printer="), std::string::npos) << r.err;
    EXPECT_EQ(other_files(), std::vector<std::string>{});
    EXPECT_FALSE(exists("LPT1.PRN"));
}

INSTANTIATE_TEST_SUITE_P(Protections, ReadOnlyFolder,
                         ::testing::Values(Case{"folder1", 1, Protection::folder},
                                           Case{"folder2", 2, Protection::folder}),
                         [](const auto& info) { return std::string(info.param.name); });

// The converter puts its text into the same folder, under the pair's name without an extension.
// These tests therefore need a writable folder and run with the files cases only.
class WriteProtectedFiles : public ReadOnly {};

TEST_P(WriteProtectedFiles, TheConverterWritesTheTextOfThePair) {
    const Result r = run_converter_args(edition(), {"--convert"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(pair_unchanged());
    EXPECT_NE(text(base()).find("CALL2"), std::string::npos);
}

// A kept card is not put back into a pair that may only be looked at: one
// line, and every file as it was.
TEST_P(ReadOnly, ARestoreIsRefusedAndWritesNothing) {
    const std::string his = base() + ".HIS";
    fs::permissions(work_, fs::perms(0755));
    // CALL9 is not in the pair, so a restore that went through would show up in pair_unchanged().
    write(his, history_of(edition(), {cards({"CALL9"}, false)}));
    if (geteuid() == 0) {
        // When the tests run as root the new file belongs to root, unlike those SetUp() handed
        // over.
        ASSERT_EQ(lchown(path(his).c_str(), nobody, nobody), 0);
    }
    if (GetParam().protection == Protection::folder) fs::permissions(work_, fs::perms(0555));
    const Bytes before = bytes(his);
    // Listing has to work first: it shows that the history can be read, so the refusal that
    // follows comes from the pair's protection and not from a bad history.
    const Result listed = run_checker({"--history", base()});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("deleted    CALL9"), std::string::npos) << listed.out;

    const Result r = run_checker({"--restore=1", base()});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(r.err.rfind("cardcheck: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err, "cardcheck: " + base() +
                         ".DTA: read-only (its files or its folder may not be written); nothing written\n");
    EXPECT_TRUE(pair_unchanged());
    EXPECT_EQ(bytes(his), before);
    EXPECT_EQ(other_files(), std::vector<std::string>{his});
}

// The converter's screens take the pair as --convert does: item 1 on the
// default pair, and item 2 by its name, give the same text.
TEST_P(WriteProtectedFiles, TheConverterScreensConvertThePairToo) {
    // The first conversion gives the reference text. The file is removed before each later one, so
    // that a run that writes nothing cannot pass on the old text.
    const Result by_item1 = run_converter(edition(), "conv_convert");
    EXPECT_EQ(by_item1.exit_code, 0) << by_item1.err;
    const Bytes text = bytes(base());
    // The local variable text hides the fixture's method of that name, hence this->.
    EXPECT_NE(this->text(base()).find("CALL2"), std::string::npos);
    fs::remove(path(base()));
    const Result by_item2 = run_converter_keys(
        edition(), "Right Enter wait=10 \"" + base() +
                       "\" Enter wait=10 Left Enter wait=300 Enter wait=10 Esc wait=300 Esc");
    EXPECT_EQ(by_item2.exit_code, 0) << by_item2.err;
    EXPECT_EQ(bytes(base()), text);
    fs::remove(path(base()));
    const Result by_option = run_converter_args(edition(), {"--convert"});
    EXPECT_EQ(by_option.exit_code, 0) << by_option.err;
    EXPECT_EQ(bytes(base()), text);
    EXPECT_TRUE(pair_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Protections, WriteProtectedFiles,
                         ::testing::Values(Case{"files1", 1, Protection::files},
                                           Case{"files2", 2, Protection::files}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
