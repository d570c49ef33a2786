// The pair checker run as a person runs it, in a folder of its own: its
// report lines, its answers to bad input, and its repair under failing calls.
#include "tools/cardcheck/cardcheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/core/os_seam.h"
#include "tests/cardcheck/checker_folder.h"
#include "tools/cardcheck/pair_check.h"

namespace cardcheck {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A card of edition `e` with a call sign, a name and a QTH; the bytes after
// each text are filled so that a copy of them shows.
Bytes card(const Edition& e, const std::string& call, const std::string& name = "Anna",
           const std::string& third = "Berlin") {
    // The 0xAA filler stands in the unused bytes of each field, so a comparison or copy that runs
    // past a text's length meets bytes that are not blank.
    Bytes r(e.record_size, 0xAA);
    const std::string texts[] = {call, name, third};
    // The first three fields take the caller's texts and the later ones get "x3", "x4" and so on.
    // These are short enough even for a field of capacity 3, such as fields[6] of edition 2.
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
        const std::string t = i < 3 ? texts[i] : std::string("x").append(std::to_string(i));
        // A field is stored as one length byte followed by its text, so "Anna" becomes 4, 'A',
        // 'n', 'n', 'a'. Nothing here cuts a text to the capacity; the caller must pass one that
        // fits.
        r[e.fields[i].offset] = static_cast<std::uint8_t>(t.size());
        std::copy(t.begin(), t.end(), r.begin() + e.fields[i].offset + 1);
    }
    return r;
}

// Builds the index entry that belongs to a card with entry_of from the tool's side. The buffer
// must already have entry_size bytes, since entry_of gets only a pointer.
Bytes entry(const Edition& e, const Bytes& record) {
    Bytes x(e.entry_size);
    entry_of(e, record.data(), x.data());
    return x;
}

// The raw bytes of the two files. Their sizes need not agree, which is how the cases below make
// short, long and partial files.
struct Pair {
    Bytes cards, index;
};

// Makes a sound pair whose cards differ in key1: DL0ABC, DL1ABC and so on. The bytes depend only
// on the edition and the count, so a second call gives the same pair again, and a longer pair
// begins with the bytes of a shorter one. Tests use this to get the expected files after a repair.
// A count of 0 gives two empty files.
Pair pair_of(const Edition& e, int count) {
    Pair p;
    for (int k = 0; k < count; ++k) {
        const Bytes r = card(e, "DL" + std::to_string(k) + "ABC");
        const Bytes x = entry(e, r);
        p.cards.insert(p.cards.end(), r.begin(), r.end());
        p.index.insert(p.index.end(), x.begin(), x.end());
    }
    return p;
}

// Adds to the folder fixture a way to write both files of a pair under one base name. The tests
// then read what the run left in out and err.
class CardCheck : public test::CheckerFolder {
protected:
    void write_pair(const Pair& p, const std::string& base = "CARDS") {
        write(base + ".DTA", p.cards);
        write(base + ".IDX", p.index);
    }
};

// --- One report line each, a small pair each. ------------------------------

struct LineCase {
    // Names the case and also becomes part of the test's name, so two cases must still differ once
    // spaces and signs are dropped.
    const char* what;
    int edition;
    // Builds the pair for the edition the test looks up from the number above, so record and entry
    // sizes come from the edition and not from the case.
    std::function<Pair(const Edition&)> make;
    // 0 for a sound pair, 1 when problems were found.
    int exit_code;
    // Lines that must be in the report. Others may stand there too, so a case names just the ones
    // it is about.
    std::vector<std::string> lines;
};

class ReportLine : public CardCheck, public testing::WithParamInterface<LineCase> {};

// Runs a plain check on one pair from the table. The folder is recorded before and compared after,
// so a check that wrote, renamed or left a file would fail here. Problems in a pair belong to the
// report on standard output, which is why standard error must stay empty even with exit code 1.
TEST_P(ReportLine, SaysWhatThePairHolds) {
    const LineCase& c = GetParam();
    write_pair(c.make(*edition_by_number(c.edition)));
    const auto before = folder();
    EXPECT_EQ(check({"CARDS"}), c.exit_code) << out << err;
    for (const std::string& line : c.lines)
        EXPECT_TRUE(said(line)) << "missing: " << line << "\nin:\n" << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(folder(), before) << "a check changes nothing";
}

const LineCase line_cases[] = {
    {"sound pair of edition 2",
     2,
     [](const Edition& e) { return pair_of(e, 3); },
     0,
     {"CARDS.DTA: 3 cards of edition 2 (2028 bytes)", "CARDS.IDX: 3 entries (477 bytes)",
      "CARDS: the pair is sound"}},
    {"sound pair of edition 1",
     1,
     [](const Edition& e) { return pair_of(e, 1); },
     0,
     {"CARDS.DTA: 1 card of edition 1 (1284 bytes)", "CARDS.IDX: 1 entry (173 bytes)",
      "CARDS: the pair is sound"}},
    {"empty pair",
     2,
     [](const Edition&) { return Pair{}; },
     0,
     {"CARDS.DTA: 0 cards of edition 2 (0 bytes)", "CARDS: the pair is sound"}},
    {"entries copied whole from their cards",
     1,
     [](const Edition& e) {
         // Here the entry is the first entry_size bytes of the card, with the 0xAA filler after
         // each text. The pair still counts as sound, so bytes after a text must not be reported
         // as a difference.
         Pair p = pair_of(e, 2);
         // The old program wrote the first bytes of the card as they stood.
         for (int k = 0; k < 2; ++k)
             std::copy_n(p.cards.begin() + k * e.record_size, e.entry_size,
                         p.index.begin() + k * e.entry_size);
         return p;
     },
     0,
     {"CARDS: the pair is sound"}},
    {"partial record",
     2,
     [](const Edition& e) {
         // 10 bytes are far less than a record of 676, so they count as a partial card and not as
         // a fourth one. The index still has its three entries, which leaves one problem.
         Pair p = pair_of(e, 3);
         p.cards.resize(p.cards.size() + 10, 'z');
         return p;
     },
     1,
     {"CARDS.DTA: a partial card of 10 bytes after card 3", "CARDS: 1 problem found"}},
    {"partial entry",
     2,
     [](const Edition& e) {
         Pair p = pair_of(e, 2);
         p.index.resize(p.index.size() + 5);
         return p;
     },
     1,
     {"CARDS.IDX: a partial entry of 5 bytes after entry 2"}},
    {"short index",
     1,
     [](const Edition& e) {
         // One entry for three cards: the gap is reported once as the range 2 to 3, and counts as
         // one problem and not two.
         Pair p = pair_of(e, 3);
         p.index.resize(e.entry_size);
         return p;
     },
     1,
     {"CARDS.IDX: 1 entry (173 bytes)", "CARDS.IDX: no entries for cards 2 to 3", "CARDS: 1 problem found"}},
    {"long index",
     2,
     [](const Edition& e) {
         // The first two entries of the longer pair are the same as those of the shorter, so the
         // third is the only thing wrong.
         Pair p = pair_of(e, 2);
         const Pair more = pair_of(e, 3);
         p.index = more.index;
         return p;
     },
     1,
     {"CARDS.IDX: entry 3 has no card"}},
    {"wrong key field",
     2,
     [](const Edition& e) {
         Pair p = pair_of(e, 3);
         // Counting from 0, entry 2 begins at 1 * entry_size. The + 1 skips the length byte, so
         // key2 changes from "Anna" to "Xnna" with its length kept.
         p.index[e.entry_size + e.fields[1].offset + 1] = 'X';  // entry 2, key2
         // Entry 3 gets two wrong lengths: key4 "x3" is read as "x", and key1 "DL2ABC" as "DL".
         // Both fields go into one line and count as one problem, so the total with entry 2 is 2.
         p.index[2 * e.entry_size + e.fields[3].offset] = 1;    // entry 3, key4 cut short
         p.index[2 * e.entry_size + e.fields[0].offset] = 2;    // and key1
         return p;
     },
     1,
     {"card 2: its entry differs in field 2", "card 3: its entry differs in fields 1 and 4",
      "CARDS: 2 problems found"}},
    {"long length byte",
     1,
     [](const Edition& e) {
         Pair p = pair_of(e, 3);
         // fields[4] lies in the card but not in the index entry, so this length byte is reported
         // for the card alone.
         p.cards[2 * e.record_size + e.fields[4].offset] = 120;        // card 3, text2
         p.cards[e.fields[2].offset] = 101;                            // card 1, key3
         // Copying the card's first bytes gives the entry the same length 101. Card and entry then
         // agree and no difference is reported, but each has its own line for the length. With
         // card 3 that makes 3 problems.
         std::copy_n(p.cards.begin(), e.entry_size, p.index.begin());  // and its entry alike
         return p;
     },
     1,
     {"card 1: field 3 has length byte 101, above its capacity 100",
      "entry 1: field 3 has length byte 101, above its capacity 100",
      "card 3: field 5 has length byte 120, above its capacity 100", "CARDS: 3 problems found"}},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the rest is dropped:
// "empty pair" becomes "emptypair".
INSTANTIATE_TEST_SUITE_P(Lines, ReportLine, testing::ValuesIn(line_cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// The version as the other programs give it, whatever pair the folder holds.
TEST_F(CardCheck, VersionNamesTheToolAndItsLicence) {
    for (const char* option : {"--version", "-V"}) {
        EXPECT_EQ(check({option}), 0) << err;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the output begins with the tool's name.
        EXPECT_EQ(out.rfind("cardcheck ", 0), 0u) << out;
        EXPECT_NE(out.find("MIT licence"), std::string::npos) << out;
        EXPECT_EQ(err, "");
    }
}

// The two files differ in case from each other and from the argument, yet they make one pair,
// reported in capitals. The second run shows that the name may also be given with its extension.
TEST_F(CardCheck, NamesAreFoundWithoutRegardToCase) {
    const Pair p = pair_of(edition2, 2);
    write("cards.dta", p.cards);
    write("Cards.Idx", p.index);
    EXPECT_EQ(check({"Cards"}), 0) << err;
    EXPECT_TRUE(said("CARDS: the pair is sound"));
    EXPECT_EQ(check({"CARDS.DTA"}), 0) << err;
}

TEST_F(CardCheck, ManyProblemsShowTheFirstAndCountTheRest) {
    Pair p = pair_of(edition2, 300);
    // Byte 1 of each entry is the first letter of key1, so "DL0ABC" becomes "?L0ABC". That gives
    // one problem per card: 200 are listed, the other 100 are only counted, and the total still
    // says 300.
    for (int k = 0; k < 300; ++k) p.index[k * edition2.entry_size + 1] = '?';
    write_pair(p);
    EXPECT_EQ(check({"CARDS"}), 1);
    EXPECT_TRUE(said("card 200: its entry differs in field 1"));
    EXPECT_FALSE(said("card 201: its entry differs in field 1"));
    EXPECT_TRUE(said("... and 100 more problems with single cards"));
    EXPECT_TRUE(said("CARDS: 300 problems found"));
}

TEST_F(CardCheck, MoreCardsThanAPairCanHoldIsAProblem) {
    // Blank cards, written sparse: 32768 of them.
    for (const auto& [name, size] : {std::pair{"CARDS.DTA", 32768 * 676}, {"CARDS.IDX", 32768 * 159}}) {
        // ftruncate lengthens the new file with zero bytes without writing them, so 32768 * 676,
        // about 22 million bytes, costs little. Zero bytes are length 0 in every field, so the
        // cards agree with their entries and only their number is wrong.
        const int fd = ::open(name, O_CREAT | O_WRONLY, 0644);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    EXPECT_EQ(check({"CARDS"}), 1);
    EXPECT_TRUE(said("CARDS.DTA: 32768 cards, more than the 32767 a card file can hold"));
    const auto before = folder();
    // A check reports too many cards as a problem with code 1, but a repair refuses with code 2,
    // since no index could hold them all.
    EXPECT_EQ(check({"--repair", "CARDS"}), 2);
    EXPECT_EQ(err, "cardcheck: CARDS.DTA: too many cards for one index; nothing written\n");
    EXPECT_EQ(folder(), before);
}

// The edition is told from the two file sizes alone, so these cases need no files.
TEST(EditionFromSizes, WholeUnitsInEqualNumbersTellTheEdition) {
    EXPECT_EQ(edition_from_sizes(3 * 1284, 3 * 173), &edition1);
    EXPECT_EQ(edition_from_sizes(3 * 676, 3 * 159), &edition2);
    // A partial card or a short index still leaves the other two signs.
    EXPECT_EQ(edition_from_sizes(3 * 1284 + 10, 3 * 173), &edition1);
    // Both sizes are whole for edition 2 although the counts, 5 and 3, differ. For edition 1
    // neither 3380 nor 477 bytes divide evenly.
    EXPECT_EQ(edition_from_sizes(5 * 676, 3 * 159), &edition2);
    // Both files are smaller than one record or entry of either edition, so nothing points to one
    // of them.
    EXPECT_EQ(edition_from_sizes(100, 50), nullptr);
    // Empty files fit both editions; edition 2 is the one chosen.
    EXPECT_EQ(edition_from_sizes(0, 0), &edition2);
}

// --- Bad input: one line, exit code 2, nothing changed. --------------------

struct BadCase {
    const char* what;
    // The whole command line after the program's name, options included.
    std::vector<std::string> args;
    // Takes the base fixture because BadInput is declared further down and needs this struct
    // first. The cases cast back to BadInput, which holds because its test passes itself.
    std::function<void(CardCheck&)> setup;
    std::string line;  // what standard error says, or starts with; {here} the folder
    int code = 2;      // 253: the command line itself is refused
};

// The using lines make the writing helpers public, so that the setup functions in the table, which
// are not members, can call them.
class BadInput : public CardCheck, public testing::WithParamInterface<BadCase> {
public:
    using CardCheck::write;
    using CardCheck::write_pair;
};

// Each bad call must end with the expected code, one line on standard error, and the folder as
// setup left it, even where the arguments ask for a repair.
TEST_P(BadInput, OneClearLineAndNothingChanged) {
    const BadCase& c = GetParam();
    c.setup(*this);
    const auto before = folder();
    EXPECT_EQ(check(c.args), c.code) << out;
    std::string line = c.line;
    // The folder is known only while the test runs, so the table holds a mark that is replaced
    // here. The tool looks in the current folder, so its path is the one the message gives.
    if (const auto at = line.find("{here}"); at != std::string::npos)
        line.replace(at, 6, std::filesystem::current_path().string());
    // Only the beginning is compared, so cases that end in "usage: " need not repeat the usage
    // text.
    EXPECT_EQ(err.substr(0, line.size()), line) << err;
    // The first line break must be the last character. With an empty err both sides would be npos
    // and agree, so the comparison above is what catches a missing message.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(folder(), before);
}

const BadCase bad_cases[] = {
    {"missing pair", {"CARDS"}, [](CardCheck&) {}, "cardcheck: CARDS.DTA: no such card file in {here}\n"},
    {"missing index",
     {"CARDS"},
     [](CardCheck& t) { static_cast<BadInput&>(t).write("CARDS.DTA", pair_of(edition2, 1).cards); },
     "cardcheck: CARDS.IDX: no such index file in {here} (--repair writes it from the cards)\n"},
    {"card file is a folder",
     {"--repair", "CARDS"},
     [](CardCheck& t) {
         // The index is a real file, so the folder in the card file's place is all that can stop
         // the repair.
         fs::create_directory("CARDS.DTA");
         static_cast<BadInput&>(t).write("CARDS.IDX", {});
     },
     "cardcheck: CARDS.DTA: a folder, not a card file\n"},
    {"index is a folder",
     {"CARDS"},
     [](CardCheck& t) {
         // The lower-case folder is still found as the index, while the message names it in
         // capitals.
         static_cast<BadInput&>(t).write("CARDS.DTA", {});
         fs::create_directory("cards.idx");
     },
     "cardcheck: CARDS.IDX: a folder, not an index file\n"},
    {"other edition s size",
     {"--edition=2", "--repair", "CARDS"},
     [](CardCheck& t) { static_cast<BadInput&>(t).write_pair(pair_of(edition1, 3)); },
     "cardcheck: CARDS.DTA: 3852 bytes are 3 cards of edition 1, not of edition 2\n"},
    {"sizes that tell no edition",
     {"CARDS"},
     [](CardCheck& t) {
         // 100 and 50 bytes are less than one record and one entry of either edition.
         static_cast<BadInput&>(t).write_pair({Bytes(100), Bytes(50)});
     },
     "cardcheck: CARDS: the sizes of its files do not tell the edition; name it with --edition=1 or "
     "--edition=2\n"},
    {"name with a path",
     {"--repair", "../CARDS"},
     [](CardCheck& t) { static_cast<BadInput&>(t).write_pair(pair_of(edition2, 1)); },
     "cardcheck: ../CARDS: give the bare name of a pair in the current folder, without a path\n"},
    {"name too long",
     {"CALLSIGNS"},
     [](CardCheck&) {},
     "cardcheck: CALLSIGNS: not the name of a pair (1 to 8 letters or digits, as NAME for NAME.DTA)\n"},
    // One rule for every program: what the record manager refuses to open
    // is no pair for the checker either.
    {"name with a sign",
     {"A-B"},
     [](CardCheck&) {},
     "cardcheck: A-B: not the name of a pair (1 to 8 letters or digits, as NAME for NAME.DTA)\n"},
    {"the work files' name",
     {"--repair", "temp"},
     [](CardCheck& t) { static_cast<BadInput&>(t).write_pair(pair_of(edition2, 1), "TEMP"); },
     "cardcheck: temp: TEMP is kept for the work files of a deletion; rename TEMP.DTA and TEMP.IDX to "
     "check that pair\n"},
    {"cut partial without repair",
     {"--cut-partial", "CARDS"},
     [](CardCheck&) {},
     "cardcheck: --cut-partial goes with --repair; usage: ",
     253},
    {"again without restore",
     {"--again", "CARDS"},
     [](CardCheck&) {},
     "cardcheck: --again goes with --restore; usage: ",
     253},
    {"unknown option",
     {"--fix", "CARDS"},
     [](CardCheck&) {},
     "cardcheck: --fix: not an option; usage: ",
     253},
    {"two names", {"A", "B"}, [](CardCheck&) {}, "cardcheck: one pair at a time; usage: ", 253},
    {"no name",
     {},
     [](CardCheck&) {},
     "cardcheck: no pair named; usage: cardcheck [--edition=1|2] [--repair [--cut-partial] | --history | "
     "--restore=N [--again]] NAME (--help tells more)\n",
     253},
    {"restore with repair",
     {"--repair", "--restore=1", "CARDS"},
     [](CardCheck&) {},
     "cardcheck: --repair, --history and --restore go one at a time; usage: ",
     253},
};

INSTANTIATE_TEST_SUITE_P(Answers, BadInput, testing::ValuesIn(bad_cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// A file that cannot be read is whatever call fails: each call of a check in
// turn, once and from then on, with a read fault.
TEST_F(CardCheck, EveryFailingCallOfACheckIsOneLineAndChangesNothing) {
    // A short index makes the undisturbed check end with 1, so its result differs both from a
    // sound pair's 0 and from the 2 of a failed call.
    Pair p = pair_of(edition1, 3);
    p.index.resize(edition1.entry_size);
    write_pair(p);
    const auto before = folder();
    const int before_calls = seam::calls_made();
    ASSERT_EQ(check({"CARDS"}), 1);
    const std::string report = out;
    // The difference of the two counts is what one check uses, and it sets how far the loop below
    // goes.
    const int calls = seam::calls_made() - before_calls;
    // Guards against a loop that tests next to nothing, should the calls no longer be counted.
    ASSERT_GT(calls, 4);
    for (bool lasting : {false, true}) {
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + (lasting ? " on" : ""));
            seam::reset();
            // The first form makes call n and all later ones fail, the second only call n, after
            // which the tool can carry on or report.
            lasting ? seam::fail_from(n, EIO) : seam::fail_call(n, EIO);
            const int code = check({"CARDS"});
            // Ends the planned failure before the results are judged, so it cannot reach beyond
            // this run.
            seam::reset();
            // The directory search may fail after it found both names.
            if (code != 1 || out != report) {
                EXPECT_EQ(code, 2) << out;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            }
            EXPECT_EQ(folder(), before);
        }
    }
}

// --- Repair. ---------------------------------------------------------------

TEST_F(CardCheck, RepairWritesTheIndexAddingWouldWrite) {
    for (const Edition* e : {&edition1, &edition2}) {
        SCOPED_TRACE(e->number);
        const Pair good = pair_of(*e, 4);
        Pair broken = good;
        // Leaves two entries and 7 bytes of a third. The line after it flips the lowest bit of the
        // first letter of key2 in entry 1, so 'A' becomes '@'. The repair thus meets a short, a
        // partial and a wrong index at once.
        broken.index.resize(2 * e->entry_size + 7);
        broken.index[e->fields[1].offset + 1] ^= 1;
        write_pair(broken);
        EXPECT_EQ(check({"--repair", "CARDS"}), 0) << err;
        EXPECT_TRUE(said("CARDS.IDX: written anew from 4 cards"));
        EXPECT_TRUE(said("CARDS: repaired; the pair is sound"));
        EXPECT_EQ(read("CARDS.IDX"), good.index);
        EXPECT_EQ(read("CARDS.DTA"), good.cards);
        // The work file of the repair must be gone once the new index stands under its own name.
        EXPECT_FALSE(fs::exists("CARDS.IDX.$$$"));
        EXPECT_EQ(check({"CARDS"}), 0);
    }
}

TEST_F(CardCheck, RepairWritesAMissingIndexUnderItsOwnName) {
    const Pair good = pair_of(edition2, 2);
    // Only the card file exists, in small letters. Without --repair a missing index ends with code
    // 2; here it is reported and then written under the name in capitals.
    write("general2.dta", good.cards);
    EXPECT_EQ(check({"--repair", "GENERAL2"}), 0) << err;
    EXPECT_TRUE(said("GENERAL2.IDX: missing"));
    EXPECT_EQ(read("GENERAL2.IDX"), good.index);
}

TEST_F(CardCheck, RepairKeepsTheNameCaseOfTheOldIndex) {
    Pair p = pair_of(edition2, 2);
    // 10 bytes are not even one entry, so the index has to be written anew.
    p.index.resize(10);
    write("cards.dta", p.cards);
    write("cards.idx", p.index);
    EXPECT_EQ(check({"--repair", "CARDS"}), 0) << err;
    EXPECT_EQ(read("cards.idx"), pair_of(edition2, 2).index);
    // A second index in capitals beside the old one would leave two files that both answer to the
    // same name.
    EXPECT_FALSE(fs::exists("CARDS.IDX"));
}

TEST_F(CardCheck, ASoundIndexIsNotWritten) {
    write_pair(pair_of(edition2, 2));
    const auto before = folder();
    // An index written again with the same bytes would not show in the folder's contents. The
    // inode number shows whether another file was put in its place.
    const auto inode = [] {
        struct stat st {};
        ::stat("CARDS.IDX", &st);
        return st.st_ino;
    };
    const auto old_inode = inode();
    EXPECT_EQ(check({"--repair", "CARDS"}), 0);
    EXPECT_TRUE(said("CARDS.IDX: agrees with the cards; not written"));
    EXPECT_TRUE(said("CARDS: the pair is sound; nothing to repair")) << out;
    EXPECT_EQ(out.find("repaired"), std::string::npos) << "nothing was: " << out;
    EXPECT_EQ(folder(), before);
    EXPECT_EQ(inode(), old_inode);
}

// A repair mends the index by itself but leaves the cards alone, so problems remain and the code
// is 1. With --cut-partial the 100 extra bytes go, yet the code stays 1 because the length byte 9
// is still above the capacity of 3.
TEST_F(CardCheck, RepairLeavesAPartialCardAndLongLengthsUnlessTold) {
    Pair p = pair_of(edition2, 2);
    p.cards[edition2.fields[6].offset] = 9;  // card 1, number1 of capacity 3
    p.cards.resize(p.cards.size() + 100, 'z');
    p.index.resize(edition2.entry_size);
    write_pair(p);
    EXPECT_EQ(check({"--repair", "CARDS"}), 1);
    EXPECT_TRUE(said("CARDS.DTA: the partial card stays (--cut-partial drops it)"));
    EXPECT_TRUE(
        said("CARDS.DTA: cards with length bytes above capacity stay as they are; the programs read "
             "them cut to their fields"));
    EXPECT_EQ(read("CARDS.DTA"), p.cards);

    EXPECT_EQ(check({"--repair", "--cut-partial", "CARDS"}), 1);
    EXPECT_TRUE(said("CARDS.DTA: the partial card of 100 bytes cut off"));
    // Only the tail is gone; the two whole cards, with the long length byte, are as they were.
    EXPECT_EQ(read("CARDS.DTA"), Bytes(p.cards.begin(), p.cards.end() - 100));
    EXPECT_FALSE(fs::exists("CARDS.DTA.$$$"));
}

TEST_F(CardCheck, CutPartialAloneMendsAPairWithASoundIndex) {
    Pair p = pair_of(edition1, 2);
    const Bytes whole = p.cards;
    // A single extra byte already counts as a partial card. The index agrees with the two whole
    // cards, so cutting that byte is the only work, and the code is 0 because no problem is left.
    p.cards.resize(p.cards.size() + 1);
    write_pair(p);
    EXPECT_EQ(check({"--repair", "--cut-partial", "CARDS"}), 0) << err;
    EXPECT_TRUE(said("CARDS.IDX: agrees with the cards; not written"));
    EXPECT_EQ(read("CARDS.DTA"), whole);
    EXPECT_EQ(check({"CARDS"}), 0);
}

// Every file call of a repair fails in turn, once and from then on, with
// each kind of failure a disk gives: the pair is the old one or the repaired
// one, whole, and the code says which.
TEST_F(CardCheck, AFailedRepairLeavesTheOldFiles) {
    // Both files need work: 33 bytes to cut from the cards, and an index with two entries missing
    // and a wrong first letter. A repair therefore has to replace both, and a failure can fall
    // before, between or after the two.
    Pair broken = pair_of(edition2, 5);
    broken.cards.resize(broken.cards.size() + 33, 'z');
    broken.index.resize(3 * edition2.entry_size);
    broken.index[1] = 'Q';
    const Pair good = pair_of(edition2, 5);

    write_pair(broken);
    // Holds the count before the undisturbed run, and after it the number of calls that run made.
    int calls = seam::calls_made();
    ASSERT_EQ(check({"--repair", "--cut-partial", "CARDS"}), 0) << err;
    calls = seam::calls_made() - calls;
    ASSERT_GT(calls, 10);

    int kept = 0, done = 0;
    for (int error : {EIO, ENOSPC, EROFS, EACCES}) {
        for (bool lasting : {false, true}) {
            for (int n = 1; n <= calls; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + (lasting ? " on" : "") + ", errno " +
                             std::to_string(error));
                // The current folder is deleted here, so it must be made and entered again before
                // the next run, which looks for its pair there. Starting afresh also keeps the
                // files of one failed run from the next.
                fs::remove_all(dir_);
                fs::create_directories(dir_);
                fs::current_path(dir_);
                write_pair(broken);
                // Comes after the pair is written, so that the planned failure falls on the repair
                // and not on the setup.
                seam::reset();
                lasting ? seam::fail_from(n, error) : seam::fail_call(n, error);
                const int code = check({"--repair", "--cut-partial", "CARDS"});
                seam::reset();
                const Bytes cards = read("CARDS.DTA"), index = read("CARDS.IDX");
                // Each file is judged by itself, because one may already be replaced when the
                // other fails. A file that is partly old and partly new matches neither and fails
                // the test.
                EXPECT_TRUE(cards == broken.cards || cards == good.cards);
                EXPECT_TRUE(index == broken.index || index == good.index);
                // A run may get over a failed call and still end with 0, but then both files must
                // be fully repaired and no error line given.
                if (code == 0) {
                    EXPECT_EQ(cards, good.cards);
                    EXPECT_EQ(index, good.index);
                    EXPECT_EQ(err, "");
                    ++done;
                } else {
                    EXPECT_EQ(code, 2);
                    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                    // What the line says is left as it was is.
                    if (err.find("CARDS.IDX is left as it was") != std::string::npos) {
                        EXPECT_EQ(index, broken.index);
                    }
                    if (err.find("CARDS.DTA is left as it was") != std::string::npos) {
                        EXPECT_EQ(cards, broken.cards);
                    }
                    ++kept;
                }
            }
        }
    }
    // Each call is tried with 4 errors in 2 ways, so the two counts add up to 8 times the number
    // of calls.
    std::printf(
        "repair under failing calls: %d calls, each failed once and from then on with 4 errors: "
        "%d runs kept the old files, %d repaired\n",
        calls, kept, done);
}

}  // namespace
}  // namespace cardcheck
