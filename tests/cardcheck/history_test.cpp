// The checker's --history and --restore as a person runs them: the listing's
// lines, the card put back, and one clear line for every history or number
// it cannot use, with nothing written.
#include "common/pairstore/history.h"

#include <functional>

#include "tests/cardcheck/checker_folder.h"

namespace cardcheck {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using pairstore::ChangeKind;

// Every kept card gets this one moment, so the expected listings can spell out 2026-03-14 12:00:05
// as fixed text. SetUp hands the function itself to the history code, which asks it for the time
// instead of the real clock.
plat::DateTime at_noon() { return {2026, 3, 14, 6, 12, 0, 5, 0}; }

// The call sign is the first field in edition 2, the second (after the
// contact's date) in edition 1.
Bytes card_of(const pairstore::Edition& e, const std::string& call) {
    // Zero-filled, so the bytes behind each text are the same every time: two cards built from the
    // same call sign compare equal byte for byte, which the restore test relies on.
    Bytes c(static_cast<std::size_t>(e.record_size), 0);
    const std::size_t call_field = e.number == 1 ? 1 : 0;
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
        // The call sign is tested for first, so in edition 2, where it is field 0, the date is
        // never used. The other fields get their own number as text, such as f2 and f3, so a field
        // stored at the wrong offset shows up.
        const std::string t = i == call_field ? call
                              : i == 0        ? "2026-03-14"
                                              : std::string("f").append(std::to_string(i));
        // A field is a length byte followed by its text: W1AW is stored as 4, W, 1, A, W. Nothing
        // here compares the text with the field's capacity, so call signs passed in must fit their
        // field.
        c[e.fields[i].offset] = static_cast<std::uint8_t>(t.size());
        std::copy(t.begin(), t.end(), c.begin() + e.fields[i].offset + 1);
    }
    return c;
}

// Has the store itself derive the index entry of a card, so the expected index bytes follow its
// own rule. The buffer is sized beforehand because the store writes through a bare pointer.
Bytes entry_of(const pairstore::Edition& e, const Bytes& c) {
    Bytes x(static_cast<std::size_t>(e.entry_size));
    pairstore::entry_of(e, c.data(), x.data());
    return x;
}

class HistoryCommands : public test::CheckerFolder {
public:
    void SetUp() override {
        CheckerFolder::SetUp();
        // Needed before any call of history(), since the time is put on a card when it is kept.
        pairstore::set_history_clock(at_noon);
    }
    void TearDown() override {
        // The clock is set through a free function and is no part of the fixture, so it has to be
        // taken back here or it would reach into later tests of the same process.
        pairstore::set_history_clock(nullptr);
        CheckerFolder::TearDown();
    }
    using CheckerFolder::read;
    using CheckerFolder::write;

    // A pair CARDS of `count` cards of edition `e`.
    static void pair(const pairstore::Edition& e, int count) {
        Bytes cards, index;
        for (int k = 0; k < count; ++k) {
            const Bytes c = card_of(e, "DL" + std::to_string(k));
            const Bytes x = entry_of(e, c);
            cards.insert(cards.end(), c.begin(), c.end());
            index.insert(index.end(), x.begin(), x.end());
        }
        write("CARDS.DTA", cards);
        write("CARDS.IDX", index);
    }
    // CARDS.HIS keeping these cards of edition `e`, as the record manager keeps them.
    static void history(const pairstore::Edition& e,
                        const std::vector<std::pair<ChangeKind, std::string>>& kept) {
        pairstore::Pair p;
        pairstore::bind_pair(p, e, "CARDS.DTA", "CARDS.IDX");
        for (const auto& [kind, call] : kept)
            ASSERT_EQ(pairstore::keep_card(p, kind, card_of(e, call)).outcome, pairstore::Kept::kept);
    }
};

// The name of a table's case for its test: the letters and digits of its words.
std::string case_name(const char* what) {
    // GoogleTest takes only letters, digits and underscores in the name of a parameterized test.
    // "number -1" becomes number1, so two cases of one table must differ in more than spaces and
    // signs.
    std::string name;
    for (const char* p = what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// The call sign in UTF-8: Thai letters as Thai, SARA AM after the tone mark
// typed behind it, a byte of no letter as U+FFFD, counted once.
TEST_F(HistoryCommands, TheListingShowsEachKeptCardOnOneLineOldestFirstInUtf8) {
    pair(pairstore::edition1, 1);
    history(pairstore::edition1, {{ChangeKind::deletion, "W1AW"},
                                  {ChangeKind::correction, "DL\xA5\xC3X"},
                                  {ChangeKind::deletion, "A\\B"},
                                  {ChangeKind::deletion, "\xB7\xCF\xE1\x02"}});
    EXPECT_EQ(check({"--history", "cards"}), 0) << err;
    EXPECT_EQ(out,
              "1  2026-03-14 12:00:05  deleted    W1AW\n"
              "2  2026-03-14 12:00:05  corrected  DL\u0E07\u0E25X\n"
              "3  2026-03-14 12:00:05  deleted    A\\B\n"
              "4  2026-03-14 12:00:05  deleted    \u0E19\u0E49\u0E33\uFFFD\n"
              "CARDS.HIS: 4 cards of edition 1 kept\n");
    EXPECT_EQ(err, "cardcheck: CARDS.HIS: 1 byte stands for no letter; listed as U+FFFD\n");
}

TEST_F(HistoryCommands, ARestoredCardIsTheNewLastCardWithItsEntryAndStaysKept) {
    for (const pairstore::Edition* e : {&pairstore::edition1, &pairstore::edition2}) {
        // The second round must not find the first round's files: a CARDS.HIS left with edition 1
        // cards would meet a pair of edition 2.
        for (const auto& f : fs::directory_iterator(dir_)) fs::remove(f.path());
        pair(*e, 2);
        history(*e, {{ChangeKind::deletion, "GONE"}, {ChangeKind::correction, "OLDTEXT"}});
        // Taken before the restore, so the comparisons below cover the whole files and not just
        // the added part.
        const Bytes cards = read("CARDS.DTA"), index = read("CARDS.IDX"), kept = read("CARDS.HIS");
        // The later of the two kept cards is chosen, so taking the first one regardless of the
        // number would be noticed. The pair holds two cards, which is why the message speaks of
        // card 3.
        ASSERT_EQ(check({"--restore=2", "CARDS"}), 0) << err;
        EXPECT_EQ(out, "CARDS.DTA: card 2 of CARDS.HIS (OLDTEXT) put back as card 3; the history keeps it\n");
        const Bytes back = card_of(*e, "OLDTEXT"), back_entry = entry_of(*e, back);
        // Old bytes first, then the one card and its entry: the restore may only append, and must
        // leave the cards and entries already there as they were.
        Bytes want_cards = cards, want_index = index;
        want_cards.insert(want_cards.end(), back.begin(), back.end());
        want_index.insert(want_index.end(), back_entry.begin(), back_entry.end());
        EXPECT_EQ(read("CARDS.DTA"), want_cards) << "edition " << e->number;
        EXPECT_EQ(read("CARDS.IDX"), want_index) << "edition " << e->number;
        // Putting a card back does not take it out of the history, so the same number can be
        // restored again.
        EXPECT_EQ(read("CARDS.HIS"), kept) << "edition " << e->number;
        // An empty pair takes the card of its history's edition.
        write("CARDS.DTA", {});
        write("CARDS.IDX", {});
        ASSERT_EQ(check({"--restore=1", "CARDS"}), 0) << err;
        // The whole card file must equal the one card: an empty pair cannot tell its own edition,
        // so the record length has to come from the history.
        EXPECT_EQ(read("CARDS.DTA"), card_of(*e, "GONE"));
    }
}

// A card file of 216996 bytes is whole cards of both editions; beside an
// empty index its sizes tell nothing, and its first card decides. The check
// and the restore must take the same edition from it.
TEST_F(HistoryCommands, APairOfBothEditionsSizesIsOfOneEditionToTheCheckAndTheRestoreAlike) {
    struct Case {
        const pairstore::Edition* first;  // the edition of the pair's first card
        const char* check_line;
        int restored;  // the exit code of the restore of an edition 2 card
        const char* restore_err;
    };
    const Case cases[] = {
        {&pairstore::edition2, "CARDS.DTA: 321 cards of edition 2 (216996 bytes)", 0, ""},
        {&pairstore::edition1, "CARDS.DTA: 169 cards of edition 1 (216996 bytes)", 2,
         "cardcheck: CARDS.HIS: card 1 is of edition 2, CARDS of edition 1; nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("first card of edition " + std::to_string(c.first->number));
        for (const auto& f : fs::directory_iterator(dir_)) fs::remove(f.path());
        // Read as the other edition's card, it has a length byte beyond its field.
        Bytes cards = card_of(*c.first, "DL1ABC");
        const pairstore::Edition& other = c.first->number == 1 ? pairstore::edition2 : pairstore::edition1;
        for (const records::Field& f : other.fields) {
            const bool own = std::any_of(c.first->fields.begin(), c.first->fields.end(),
                                         [&](const records::Field& g) { return g.offset == f.offset; });
            if (!own && f.offset < c.first->record_size) cards[static_cast<std::size_t>(f.offset)] = 0xFF;
        }
        cards.resize(216996);
        write("CARDS.DTA", cards);
        write("CARDS.IDX", {});
        history(pairstore::edition2, {{ChangeKind::deletion, "K1A"}});
        EXPECT_EQ(check({"CARDS"}), 1) << err;
        EXPECT_TRUE(said(c.check_line)) << out;
        EXPECT_EQ(check({"--restore=1", "CARDS"}), c.restored) << err;
        EXPECT_EQ(err, c.restore_err);
        if (c.restored == 0) {
            // The index the restore completes before it appends: one entry a card.
            EXPECT_EQ(read("CARDS.DTA").size(), 216996u + 676u);
            EXPECT_EQ(read("CARDS.IDX").size(), 322u * 159u);
        }
    }
}

// A card put back twice by mistake would stand twice in the pair: the
// second restore names the card it would repeat and writes nothing, unless
// --again asks for it.
TEST_F(HistoryCommands, ACardThePairHoldsAlreadyIsPutBackOnlyWithAgain) {
    pair(pairstore::edition2, 2);
    history(pairstore::edition2, {{ChangeKind::deletion, "GONE"}, {ChangeKind::deletion, "DL1"}});
    ASSERT_EQ(check({"--restore=1", "CARDS"}), 0) << err;
    const Bytes once = read("CARDS.DTA"), once_index = read("CARDS.IDX");
    EXPECT_EQ(check({"--restore=1", "CARDS"}), 2);
    EXPECT_EQ(
        err,
        "cardcheck: CARDS.DTA: card 1 of CARDS.HIS (GONE) is card 3 of the pair already; nothing written "
        "(--again puts it back once more)\n");
    EXPECT_EQ(read("CARDS.DTA"), once);
    EXPECT_EQ(read("CARDS.IDX"), once_index);
    // A card of the pair that was only corrected away is there already too.
    EXPECT_EQ(check({"--restore=2", "CARDS"}), 2);
    EXPECT_NE(err.find("(DL1) is card 2 of the pair already"), std::string::npos) << err;
    ASSERT_EQ(check({"--restore=1", "--again", "CARDS"}), 0) << err;
    EXPECT_EQ(read("CARDS.DTA").size(), once.size() + 676);
    EXPECT_EQ(out, "CARDS.DTA: card 1 of CARDS.HIS (GONE) put back as card 4; the history keeps it\n");
}

// --- What the listing says of histories that are not plain ----------------

struct ListCase {
    const char* what;
    // Runs inside the test body, after SetUp has made the folder, and not when the table is built.
    // That is why it can use relative file names and the fixed clock.
    std::function<void()> setup;
    int exit_code;
    // The complete standard output, compared as a whole, so an extra or missing line fails the
    // case.
    std::string out;
};

class Listing : public HistoryCommands, public testing::WithParamInterface<ListCase> {};

TEST_P(Listing, SaysWhatTheHistoryHolds) {
    const ListCase& c = GetParam();
    c.setup();
    // Taken after the setup, so a difference at the end can only come from the checker: listing a
    // history must not change the folder.
    const auto before = folder();
    EXPECT_EQ(check({"--history", "CARDS"}), c.exit_code) << err;
    EXPECT_EQ(out, c.out);
    // Even with exit code 1 nothing goes to the error stream; a damaged card is reported within
    // the listing itself.
    EXPECT_EQ(err, "");
    EXPECT_EQ(folder(), before);
}

// The bytes one kept card takes in an edition 2 history, 692 in all. The cut-short case derives
// its expected text from it: 300 bytes off the end leave 392 of the last card.
const std::size_t entry2 = 676 + 16;

const ListCase list_cases[] = {
    {"no history", [] {}, 0,
     "CARDS.HIS: no history here; no card was deleted or corrected since it was removed\n"},
    {"a history with no card yet",
     [] {
         // Keeping a card is what creates the header, so one is kept first and then cut off again,
         // which leaves a valid header and nothing behind it.
         HistoryCommands::history(pairstore::edition2, {{ChangeKind::deletion, "X"}});
         Bytes h = HistoryCommands::read("CARDS.HIS");
         h.resize(pairstore::history_header_size);
         HistoryCommands::write("CARDS.HIS", h);
     },
     0, "CARDS.HIS: holds no cards\n"},
    {"a cut-short history",
     [] {
         HistoryCommands::history(pairstore::edition2,
                                  {{ChangeKind::deletion, "K1A"}, {ChangeKind::deletion, "K2B"}});
         Bytes h = HistoryCommands::read("CARDS.HIS");
         // 300 is less than the 692 bytes of one card, so K2B loses its end while K1A stays whole
         // and is still listed.
         h.resize(h.size() - 300);
         HistoryCommands::write("CARDS.HIS", h);
     },
     0,
     "1  2026-03-14 12:00:05  deleted    K1A\n"
     "CARDS.HIS: the last " +
         std::to_string(entry2 - 300) +
         " bytes are a card whose keeping was stopped; the pair did not change then\n"
         "CARDS.HIS: 1 card of edition 2 kept\n"},
    {"a damaged card",
     [] {
         HistoryCommands::history(pairstore::edition2,
                                  {{ChangeKind::deletion, "K1A"}, {ChangeKind::deletion, "K2B"}});
         Bytes h = HistoryCommands::read("CARDS.HIS");
         // One flipped bit inside the first card, with the file's length unchanged, so the second
         // card is still found in its place. The damaged one keeps its number and is counted in
         // the closing line; only the exit code turns to 1.
         h[pairstore::history_header_size + 20] ^= 1;
         HistoryCommands::write("CARDS.HIS", h);
     },
     1,
     "1  damaged: its checksum does not match; it cannot be put back\n"
     "2  2026-03-14 12:00:05  deleted    K2B\n"
     "CARDS.HIS: 2 cards of edition 2 kept\n"},
};

INSTANTIATE_TEST_SUITE_P(Histories, Listing, testing::ValuesIn(list_cases),
                         [](const auto& info) { return case_name(info.param.what); });

// --- Refusals: one line, exit code 2, nothing written ---------------------

struct RefusalCase {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> setup;
    // Without the leading program name and the line end; the test adds both.
    std::string line;
};

class Refusals : public HistoryCommands, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, OneLineAndNothingWritten) {
    const RefusalCase& c = GetParam();
    c.setup();
    const auto before = folder();
    EXPECT_EQ(check(c.args), 2) << out;
    std::string line = c.line;  // {here}: the folder the checker works in
    if (const auto at = line.find("{here}"); at != std::string::npos)
        line.replace(at, 6, std::filesystem::current_path().string());
    EXPECT_EQ(err, "cardcheck: " + line + "\n");
    EXPECT_EQ(folder(), before);
}

// A plain function, so it can stand in the table as a setup itself and also be the first step of
// the setups that go on to spoil the history.
void two_kept_of_edition2() {
    HistoryCommands::pair(pairstore::edition2, 2);
    HistoryCommands::history(pairstore::edition2,
                             {{ChangeKind::deletion, "K1A"}, {ChangeKind::correction, "K2B"}});
}

const RefusalCase refusal_cases[] = {
    {"number 0",
     {"--restore=0", "CARDS"},
     two_kept_of_edition2,
     "--restore=0: CARDS.HIS holds cards 1 to 2; nothing written"},
    {"number -1",
     {"--restore=-1", "CARDS"},
     two_kept_of_edition2,
     "--restore=-1: not a card number; give one from --history"},
    {"past the end",
     {"--restore=3", "CARDS"},
     two_kept_of_edition2,
     "--restore=3: CARDS.HIS holds cards 1 to 2; nothing written"},
    {"far past the end",
     {"--restore=99999999999", "CARDS"},
     two_kept_of_edition2,
     "--restore=99999999999: not a card number; give one from --history"},
    {"not a number",
     {"--restore=two", "CARDS"},
     two_kept_of_edition2,
     "--restore=two: not a card number; give one from --history"},
    {"no number",
     {"--restore=", "CARDS"},
     two_kept_of_edition2,
     "--restore=: not a card number; give one from --history"},
    {"a card cut short",
     {"--restore=2", "CARDS"},
     [] {
         two_kept_of_edition2();
         Bytes h = HistoryCommands::read("CARDS.HIS");
         // One missing byte is enough to make card 2 unfinished, so it no longer counts and the
         // range in the message shrinks to 1 to 1.
         h.pop_back();
         HistoryCommands::write("CARDS.HIS", h);
     },
     "--restore=2: CARDS.HIS holds cards 1 to 1; nothing written"},
    {"a damaged card",
     {"--restore=1", "CARDS"},
     [] {
         two_kept_of_edition2();
         Bytes h = HistoryCommands::read("CARDS.HIS");
         // Changes a byte of card 1 and leaves the length alone, so the number 1 is within range
         // and the refusal comes from the damage.
         h[pairstore::history_header_size + 40] ^= 0x80;
         HistoryCommands::write("CARDS.HIS", h);
     },
     "CARDS.HIS: card 1 is damaged; nothing written"},
    {"a history of the other edition",
     {"--restore=1", "CARDS"},
     [] {
         // Both files are valid by themselves; only their editions disagree, and a card of one
         // edition has no place among records of the other.
         HistoryCommands::pair(pairstore::edition2, 2);
         HistoryCommands::history(pairstore::edition1, {{ChangeKind::deletion, "K1A"}});
     },
     "CARDS.HIS: card 1 is of edition 1, CARDS of edition 2; nothing written"},
    {"a history of the other edition than asked",
     {"--edition=2", "--history", "CARDS"},
     [] {
         // No pair is written: the edition asked for comes from the option, and the listing is
         // refused on that alone.
         HistoryCommands::history(pairstore::edition1, {{ChangeKind::deletion, "K1A"}});
     },
     "CARDS.HIS: a history of edition 1 cards, not of edition 2"},
    {"not a history",
     {"--history", "CARDS"},
     [] { HistoryCommands::write("CARDS.HIS", Bytes(100, 'z')); },
     "CARDS.HIS: not a history of cards; left as it is"},
    // The record managers write a history's header whole before it takes
    // the name: a file without one is a stranger's, an empty one too.
    {"a header cut short",
     {"--history", "CARDS"},
     [] {
         // Too short even for the header. The listing counts all five bytes as the unfinished part
         // and still exits with 0.
         HistoryCommands::write("CARDS.HIS", {'C', 'A', 'R', 'D', 'B'});
     },
     "CARDS.HIS: not a history of cards; left as it is"},
    {"an empty file",
     {"--history", "CARDS"},
     [] { HistoryCommands::write("CARDS.HIS", {}); },
     "CARDS.HIS: not a history of cards; left as it is"},
    {"restoring from what is not a history",
     {"--restore=1", "CARDS"},
     [] {
         // The pair is sound, so the refusal can only come from the history file.
         HistoryCommands::pair(pairstore::edition2, 1);
         HistoryCommands::write("CARDS.HIS", Bytes(100, 'z'));
     },
     "CARDS.HIS: not a history of cards; left as it is"},
    {"a deletion under way",
     {"--restore=1", "CARDS"},
     [] {
         two_kept_of_edition2();
         // The pair and the history would allow the restore; the presence of this file alone must
         // stop it.
         HistoryCommands::write("TEMP.REN", {'C', 'A', 'R', 'D'});
     },
     "TEMP.REN: a deletion was under way; start the card manager once to finish it, then put the card back; "
     "nothing written"},
    {"no history",
     {"--restore=1", "CARDS"},
     [] { HistoryCommands::pair(pairstore::edition2, 1); },
     "CARDS.HIS: no history here; nothing written"},
    {"no pair",
     {"--restore=1", "CARDS"},
     [] {
         // The reverse of the case before: the card could be read, but there is no card file to
         // append it to.
         HistoryCommands::history(pairstore::edition2, {{ChangeKind::deletion, "K1A"}});
     },
     "CARDS.DTA: no such card file in {here}; nothing written"},
};

INSTANTIATE_TEST_SUITE_P(Restore, Refusals, testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return case_name(info.param.what); });

}  // namespace
}  // namespace cardcheck
