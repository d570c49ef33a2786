// --import as a user meets it: our own exports read back card for card,
// other logbooks' files, duplicates, refused records, --strict, --dry-run,
// the pair's limit and the pairs that are refused whole.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/exchange_cards.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Serves as user and as group id: the last refusal test hands its files to it and has the program
// run under it, since root is not bound by folder permissions.
constexpr int nobody = 65534;

// Lays the cards end to end. With take at 0 each card goes in whole, as in a card file; otherwise
// only its first take bytes, as in an index. No card may be shorter than take, as the copy does
// not check.
Bytes join(const std::vector<Bytes>& cards, std::size_t take = 0) {
    Bytes out;
    for (const Bytes& c : cards)
        out.insert(out.end(), c.begin(), take == 0 ? c.end() : c.begin() + static_cast<long>(take));
    return out;
}

// The length comes from the string object, so zero bytes inside the text are kept.
Bytes as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each test runs once per edition. Sizes, field capacities and file names come from the parameter,
// so a test branches on the edition only where the two keep different fields.
class Import : public Scenario, public ::testing::WithParamInterface<ExchangeEdition> {
protected:
    const ExchangeEdition& ed() const { return GetParam(); }
    std::string dta(const std::string& base) const { return base + ".DTA"; }
    // Both files are made from the same cards, so the index agrees with them from the start. An
    // empty list gives two empty files, which is a pair without cards rather than no pair.
    void write_pair(const std::string& base, const std::vector<Bytes>& cards) {
        write(base + ".DTA", join(cards));
        write(base + ".IDX", join(cards, ed().entry));
    }
    // The pair's cards, one by one.
    std::vector<Bytes> cards_of(const std::string& base) const {
        const Bytes all = bytes(base + ".DTA");
        std::vector<Bytes> out;
        const std::size_t r = ed().record_size();
        // Only whole cards are taken: a remainder shorter than r at the end of the file is left
        // out of the list.
        for (std::size_t at = 0; at + r <= all.size(); at += r)
            out.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + r));
        return out;
    }
    // The index is the cards' first bytes, as adding writes it.
    void expect_index_follows(const std::string& base) const {
        // Rebuilds the index from the cards and compares all of it, so a missing, surplus,
        // misplaced or stale entry fails here.
        EXPECT_EQ(bytes(base + ".IDX"), join(cards_of(base), ed().entry));
    }
    // Goes through the call that takes arguments only, so no keys are played. Despite the name it
    // also serves the exports, as with --convert.
    Result import(const std::vector<std::string>& args) { return run_converter_args(ed().number, args); }
    std::string text_field(const Bytes& card, std::size_t k) const {
        std::size_t at = 0;
        // Every field takes its capacity plus one byte for the length in front, however short its
        // text. With two capacities of 35, field 2 would begin at 36 + 36 = 72.
        for (std::size_t i = 0; i < k; ++i) at += static_cast<std::size_t>(ed().capacities[i]) + 1;
        // The byte at the field's start is the length of the text; what lies behind the text up to
        // the capacity is not looked at.
        return std::string(reinterpret_cast<const char*>(card.data()) + at + 1, card[at]);
    }
    // The field of a card that holds the call sign, the operator's name, the band (edition 2) or date (1).
    std::size_t call() const { return ed().number == 1 ? 1 : 0; }
    // Gives 2 for edition 1 and 1 for edition 2: in both the name is the field right after the
    // call sign.
    std::size_t name() const { return 2 - (ed().number == 1 ? 0 : 1); }
};

// Each format goes out from one pair and comes back into another, so the cards read back can be
// held against the ones first written, byte for byte.
TEST_P(Import, OurOwnExportsReadBackGiveTheSameBytesPerCard) {
    const std::vector<Bytes> cards = {ed().card_of(every_code_fields(ed())),
                                      ed().card_of(full_fields(ed(), 1)), ed().card_of(full_fields(ed(), 2))};
    write_pair(ed().base, cards);
    for (const char* format : {"adx", "csv"}) {
        SCOPED_TRACE(format);
        const Result out = import({"--convert", std::string("--format=") + format});
        ASSERT_EQ(out.exit_code, 0) << out.err;
        // The second letter tells the formats apart: 'd' in adx, 's' in csv.
        const std::string file = std::string(ed().base) + "." + (format[1] == 'd' ? "ADX" : "CSV");
        // Given in lower case on purpose: the pair is looked for below as ADXBACK or CSVBACK, so
        // the import has to turn the name into upper case.
        const std::string into = std::string(format) + "back";
        const Result in = import({"--import=" + file, "--into=" + into});
        ASSERT_EQ(in.exit_code, 0) << in.err;
        // Not one remark is allowed: a letter replaced or a field cut would be reported on
        // standard error.
        EXPECT_TRUE(in.err.empty()) << in.err;
        EXPECT_EQ(in.out, file + " into " + into.substr(0, 0) + (format[1] == 'd' ? "ADXBACK" : "CSVBACK") +
                              ".DTA: records read 3, cards stored 3, duplicates 0, refused 0\n");
        const std::vector<Bytes> back = cards_of(format[1] == 'd' ? "ADXBACK" : "CSVBACK");
        ASSERT_EQ(back.size(), cards.size());
        for (std::size_t k = 0; k < cards.size(); ++k) EXPECT_EQ(back[k], cards[k]) << "card " << k;
        expect_index_follows(format[1] == 'd' ? "ADXBACK" : "CSVBACK");
    }
    // ADI holds ASCII only: cards without other letters come back whole.
    const std::vector<Bytes> ascii = {
        ed().card_of(ed().number == 2
                         ? std::vector<std::string>{"DL1ABC", "Anna", "20 M", "Germany", "Berlin", "IC-7300",
                                                    "599", "5.9", "-10", "tnx QSO", "via bureau",
                                                    "<EOR> in a remark"}
                         : std::vector<std::string>{"22.12.2569", "DL1ABC", "Anna", "Berlin", "x", "IC-7300",
                                                    "dipole", "y", "tnx", "bureau", "a", "b", "c", "d"}),
        ed().card_of(std::vector<std::string>(ed().capacities.size(), std::string(3, '7')))};
    // The remark with <EOR> in it comes back whole only if a value is read by its declared length;
    // a search for the next tag would end the record inside it. The second card has 777 in every
    // field.
    write_pair("ASCII", ascii);
    ASSERT_EQ(import({"--convert=ascii", "--format=adi"}).exit_code, 0);
    const Result in = import({"--import=ASCII.ADI", "--into=adiback"});
    ASSERT_EQ(in.exit_code, 0) << in.err;
    EXPECT_EQ(cards_of("ADIBACK"), ascii);
}

TEST_P(Import, AFileOfAnotherLogbookWithAHeaderCommentsAndLowerCaseTags) {
    // Lengths count bytes, not letters: the name has 6, as its accented letter takes two. The
    // literal is split after \xA9 because the e that follows is a hex digit and would be drawn
    // into the escape. Tags come in mixed case, and line ends vary between records.
    const std::string file =
        "Exported by another logger\r\n"
        "<adif_ver:5>3.1.0 <programid:6>Logger <USERDEF1:3:N>EPC\r\n"
        "<eoh>\r\n"
        "<qso_date:8>20261222 <time_on:4>1015 <Call:6>DL1ABC <band:3>20M <mode:3>SSB <name:6>Ren\xC3\xA9"
        "e <rst_sent:2>59 <epc:3>123\r\n<eor>\r\n"
        "<CALL:4>W1AW\n<MODE:2>CW<QTH:9>Newington<NAME:5>Hiram<EOR>\n"
        "<comment:8>last one<call:4>K1AB";
    // No pair is written first, so the import has to make it, under the edition's own base name as
    // no --into is given.
    write("LOG.ADI", as_bytes(file));
    const Result r = import({"--import=LOG.ADI"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 3, cards stored 3, duplicates 0, refused 0\n");
    const auto cards = cards_of(ed().base);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(text_field(cards[0], call()), "DL1ABC");
    EXPECT_EQ(text_field(cards[0], name()), "Renee") << "a Latin letter with a diacritic as its base letter";
    EXPECT_EQ(text_field(cards[1], call()), "W1AW");
    EXPECT_EQ(text_field(cards[2], call()), "K1AB") << "a last record without EOR is still a record";
    // The counts are per record: two of the three carry a mode, hence MODE 2, while EPC, date and
    // time stand in the first alone.
    if (ed().number == 2) {
        EXPECT_EQ(text_field(cards[0], 2), "20M");
        EXPECT_EQ(text_field(cards[0], 6), "59");
        EXPECT_EQ(text_field(cards[1], 4), "Newington");
        EXPECT_EQ(text_field(cards[2], 9), "last one");
        // Edition 2 keeps no date, time or mode: named with their counts.
        EXPECT_NE(
            r.err.find("fields a card has no place for, not stored: EPC 1, MODE 2, QSO_DATE 1, TIME_ON 1"),
            std::string::npos)
            << r.err;
    } else {
        // The Buddhist calendar is 543 years ahead: 2026 + 543 = 2569, so 20261222 becomes
        // 22.12.2569.
        EXPECT_EQ(text_field(cards[0], 0), "22.12.2569") << "the date in the calendar the cards are typed in";
        EXPECT_EQ(text_field(cards[1], 3), "Newington");
        // Edition 1 has no place for the band, so BAND joins the list. The text searched for stops
        // after MODE, leaving the rest of the list open.
        EXPECT_NE(r.err.find("fields a card has no place for, not stored: BAND 1, EPC 1, MODE 2, "),
                  std::string::npos)
            << r.err;
    }
    EXPECT_NE(r.err.find("1 Latin letter stored without its diacritic"), std::string::npos) << r.err;
    expect_index_follows(ed().base);
}

TEST_P(Import, CsvColumnsByTheirAdifNamesAndUnknownColumnsNamed) {
    // The quoted cells hold a comma and a line end, which must not split the cell or the record;
    // the second record has an empty cell. Column names are matched in any case.
    write("LOG.CSV", as_bytes("Call,name,QTH,Frequency\r\n"
                              "DL1ABC,\"Anna, Ann\",\"Berlin\r\nMitte\",14.2\r\n"
                              "W1AW,Hiram,,7.0\r\n"));
    const Result r = import({"--import=LOG.CSV"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.CSV into " + dta(ed().base) +
                         ": records read 2, cards stored 2, duplicates 0, refused 0\n");
    const auto cards = cards_of(ed().base);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(text_field(cards[0], name()), "Anna, Ann");
    // A line end inside a cell has no code of its own: it is kept as a blank, and said.
    EXPECT_EQ(text_field(cards[0], ed().number == 1 ? 3 : 4), "Berlin Mitte");
    // Carriage return and line feed together count as one line end and leave one blank.
    EXPECT_NE(r.err.find("1 line end stored as a blank"), std::string::npos) << r.err;
    // The ADIF name would be FREQ, so this column is unknown; it is reported in upper case
    // whatever the file's spelling.
    EXPECT_NE(r.err.find("columns no card keeps: FREQUENCY"), std::string::npos) << r.err;
}

TEST_P(Import, DuplicatesOfThePairAndOfTheFileAreSkippedUnlessKept) {
    // Edition 2: call sign and band; edition 1: call sign and QSO date.
    const bool two = ed().number == 2;
    write_pair(ed().base, {ed().card_of(two ? std::vector<std::string>{"DL1ABC", "Anna", "20 M"}
                                            : std::vector<std::string>{"22.12.2569", "DL1ABC", "Anna"})});
    // The same band or day as the pair's card, written differently: 20m against 20 M, or 20261222
    // against 22.12.2569. The comparison must see through spelling, as it must for dl1abc.
    const std::string other = two ? "<BAND:3>20m" : "<QSO_DATE:8>20261222";
    const std::string elsewhere = two ? "<BAND:3>40m" : "<QSO_DATE:8>20261223";
    // The third record differs from the second by its name alone and still counts as a duplicate,
    // as the name is no part of the comparison.
    write("LOG.ADI", as_bytes("<EOH><CALL:6>dl1abc" + other + "<EOR>" +    // the pair's card
                              "<CALL:4>W1AW" + other + "<EOR>" +           // new
                              "<CALL:4>W1AW" + other + "<NAME:1>x<EOR>" +  // the file's own
                              "<CALL:6>DL1ABC" + elsewhere + "<EOR>"));    // another band or day
    const Bytes before = bytes(dta(ed().base));
    Result r = import({"--import=LOG.ADI"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 4, cards stored 2, duplicates 2, refused 0\n");
    // One card from before and two new ones: W1AW, and DL1ABC on the other band or day.
    EXPECT_EQ(cards_of(ed().base).size(), 3u);
    // Again: every record is a duplicate now.
    r = import({"--import=LOG.ADI"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 4, cards stored 0, duplicates 4, refused 0\n");
    r = import({"--import=LOG.ADI", "--keep-duplicates"});
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 4, cards stored 4, duplicates 0, refused 0\n");
    // The 3 cards there plus all 4 records of the file, as nothing is skipped now.
    EXPECT_EQ(cards_of(ed().base).size(), 7u);
    expect_index_follows(ed().base);
}

TEST_P(Import, RefusedRecordsAreNamedAndTheGoodOnesStoredOrWithStrictNone) {
    const bool two = ed().number == 2;
    // Records 2, 3 and 5 are refused and 1, 4 and 6 are good. Record 3 has a value too long for
    // its field in edition 2 and a UTF-8 sequence broken off in edition 1. Record 5 has a tag
    // without its closing bracket, and reading must recover at its <EOR> so that record 6 still
    // counts.
    const std::string file = std::string("<EOH>") + "<CALL:4>W1AW<EOR>" +
                             // lakkhangyao, which the letter set lacks
                             "<CALL:4>K1AB<NAME:6>Hi\xE0\xB9\x85m<EOR>" +
                             (two ? "<CALL:4>K1AC<TX_PWR:4>1500<EOR>" : "<CALL:4>K1AC<NAME:2>\xE2\x82<EOR>") +
                             "<CALL:4>K1AD<QTH:150>" + std::string(150, 'q') + "<EOR>" + "<CALL:4 K1AE<EOR>" +
                             "<CALL:4>K1AF<EOR>";
    write("LOG.ADI", as_bytes(file));
    // An empty pair has to exist, so that the card file can be read after --strict and be seen to
    // hold nothing.
    write_pair(ed().base, {});
    // The strict run comes first, while the pair is empty; the same file is then imported without
    // it, and only the option makes the difference.
    Result r = import({"--import=LOG.ADI", "--strict"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(bytes(dta(ed().base)).empty()) << "--strict: one refused record stores nothing";
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 6, cards stored 0, duplicates 0, refused 3\n");
    r = import({"--import=LOG.ADI"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ": records read 6, cards stored 3, duplicates 0, refused 3\n");
    EXPECT_NE(r.err.find("record 2: refused: NAME holds U+0E45"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(two ? "record 3: refused: TX_PWR '1500' does not fit"
                             : "record 3: refused: NAME holds U+FFFD"),
              std::string::npos)
        << r.err;
    // Too long a text is cut and reported, not refused, so this record is among the 3 stored.
    EXPECT_NE(r.err.find("record 4: QTH cut to 100 codes (it had 150)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("record 5: refused: the tag <CALL:4"), std::string::npos) << r.err;
    const auto cards = cards_of(ed().base);
    ASSERT_EQ(cards.size(), 3u);
    // The cards keep the file's order and refused records leave no gap: the sixth record is the
    // third card.
    EXPECT_EQ(text_field(cards[2], call()), "K1AF");
    expect_index_follows(ed().base);
}

TEST_P(Import, NothingReadableEndsNonZeroAndADryRunChangesNothing) {
    // One card is there beforehand, so that an import which emptied or rewrote the file would
    // show.
    write_pair(ed().base, {ed().card_of(std::vector<std::string>{"A1", "B2", "C3"})});
    const Bytes before = bytes(dta(ed().base));
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"EMPTY.ADI", ""},
             {"BINARY.ADI", std::string("\0\1\2<\3\4", 6)},
             {"CUT.ADX", "<?xml version=\"1.0\"?><ADX><RECORDS><RECORD><CALL>W"}}) {
        SCOPED_TRACE(name);
        write(name, as_bytes(content));
        const Result r = import({"--import=" + name});
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(bytes(dta(ed().base)), before);
        EXPECT_NE(r.out.find("cards stored 0"), std::string::npos) << r.out;
    }
    // A file that cannot be found has an exit code of its own, 2; the unreadable ones above only
    // have to end non-zero.
    EXPECT_EQ(import({"--import=NOTHERE.ADI"}).exit_code, 2);
    write("LOG.ADI", as_bytes("<CALL:4>W1AW<EOR><CALL:4>K1AB<EOR>"));
    Result r = import({"--import=LOG.ADI", "--dry-run"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "LOG.ADI into " + dta(ed().base) +
                         ", a dry run: records read 2, cards it would store 2, duplicates 0, refused 0; "
                         "nothing changed\n");
    EXPECT_EQ(bytes(dta(ed().base)), before);
    // An index one entry short is not completed by a dry run.
    const Bytes index = bytes(std::string(ed().base) + ".IDX");
    // With one card in the pair, an empty index is the one that is short by an entry.
    write(std::string(ed().base) + ".IDX", {});
    r = import({"--import=LOG.ADI", "--dry-run"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(bytes(std::string(ed().base) + ".IDX").empty());
    write(std::string(ed().base) + ".IDX", index);
    r = import({"--import=LOG.ADI", "--dry-run", "--into=fresh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(exists("FRESH.DTA")) << "a dry run makes no pair";
    // The same command without --dry-run, to show that only the option kept the pair from being
    // made.
    r = import({"--import=LOG.ADI", "--into=fresh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(cards_of("FRESH").size(), 2u) << "a new pair is made";
    // A name that leads out of the folder and the name TEMP are both turned down as arguments,
    // with the same exit code.
    EXPECT_EQ(import({"--import=LOG.ADI", "--into=../x"}).exit_code, 253);
    EXPECT_EQ(import({"--import=LOG.ADI", "--into=temp"}).exit_code, 253);
}

TEST_P(Import, PastTheLimitOf32767CardsNothingIsStoredAndItSaysHowManyFit) {
    const Bytes one = ed().card_of(std::vector<std::string>{"A1", "B2", "C3"});
    // 32760 cards leave room for 32767 - 32760 = 7, and the file brings 10, so the limit falls in
    // the middle of the import.
    std::vector<Bytes> many(32760, one);
    write_pair(ed().base, many);
    std::string file = "<EOH>";
    // The call signs run from K1000 to K1009, five characters each as the tag declares, and all
    // differ, so none drops out as a duplicate and all 10 count against the limit.
    for (int k = 0; k < 10; ++k) file += "<CALL:5>K" + std::to_string(1000 + k) + "<EOR>";
    write("LOG.ADI", as_bytes(file));
    const Bytes before = bytes(dta(ed().base));
    const Result r = import({"--import=LOG.ADI"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("holds 32760 cards: 7 more fit, the import has 10; nothing stored"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(bytes(dta(ed().base)), before);
    // The refusal must not leave the import's marker file behind either.
    EXPECT_FALSE(exists("TEMP.IMP"));
}

TEST_P(Import, APairOfTheOtherEditionOrInAFolderThatMayNotBeWrittenIsRefused) {
    write("LOG.ADI", as_bytes("<CALL:4>W1AW<EOR>"));
    // The other edition's card file of one card, and its entry.
    const ExchangeEdition& other = exchange_editions[ed().number == 1 ? 1 : 0];
    const Bytes card = other.card_of({"A1", "B2", "C3"});
    write("OTHER.DTA", card);
    write("OTHER.IDX", Bytes(card.begin(), card.begin() + static_cast<long>(other.entry)));
    Result r = import({"--import=LOG.ADI", "--into=other"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_EQ(bytes("OTHER.DTA"), card);
    // The message has to name the converter of the edition the pair belongs to.
    EXPECT_NE(r.err.find("cardconv" + std::to_string(other.number)), std::string::npos) << r.err;

    // A file under the import's marker name that is not one is never taken
    // over, nor cut back to: the import is refused and the file stays.
    write_pair(ed().base, {ed().card_of({"A1", "B2", "C3"})});
    write("TEMP.IMP", as_bytes("someone's notes"));
    r = import({"--import=LOG.ADI"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    // Several refusals share exit code 5, so the text is what shows that this one is about the
    // marker name.
    EXPECT_NE(r.err.find("TEMP.IMP is in the way"), std::string::npos) << r.err;
    EXPECT_EQ(bytes("TEMP.IMP"), as_bytes("someone's notes"));
    EXPECT_EQ(cards_of(ed().base).size(), 1u);
    // The file has to go, or the next import would be refused because of it and not because of the
    // folder.
    fs::remove(path("TEMP.IMP"));

    // A folder the user may not write, as an old disk: the import refuses,
    // the export goes elsewhere with --output.
    write_pair(ed().base, {ed().card_of({"A1", "B2", "C3"})});
    // Root may write whatever the permissions say, so the files change owner and the program runs
    // as that user. For any other user the permissions below are enough.
    if (geteuid() == 0) {
        for (const auto& p : fs::recursive_directory_iterator(dir_))
            ASSERT_EQ(lchown(p.path().c_str(), nobody, nobody), 0);
        // The walk yields what lies inside the folder but not the folder itself, so that needs its
        // own call.
        ASSERT_EQ(lchown(dir_.c_str(), nobody, nobody), 0);
        run_as_uid_ = nobody;
    }
    // Made before the program's folder is closed to writing, as it lies in the same tree, but
    // after the walk above, so its owner is set separately.
    fs::create_directories(dir_ / "out");
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((dir_ / "out").c_str(), nobody, nobody), 0);
    }
    // Read and enter, but no write: no file can be created, renamed or removed in the folder.
    fs::permissions(work_, fs::perms(0555));
    const Bytes before = bytes(dta(ed().base));
    r = import({"--import=LOG.ADI"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_NE(r.err.find("may only be looked at"), std::string::npos) << r.err;
    EXPECT_EQ(bytes(dta(ed().base)), before);
    r = import({"--convert", "--format=csv", "--output=" + (dir_ / "out" / "cards.csv").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "cards.csv"));
    // Write permission comes back at the end, since without it the folder's entries could not be
    // removed by an ordinary user.
    fs::permissions(work_, fs::perms(0755));
}

INSTANTIATE_TEST_SUITE_P(BothEditions, Import, ::testing::ValuesIn(exchange_editions));

}  // namespace
}  // namespace e2e
