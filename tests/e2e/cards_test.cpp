// Adding, correcting and listing cards, printing them, and the disk errors
// on the way, with the bytes of both files checked.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// Drives the card program with scripted keys and then checks what it left behind: file bytes,
// screenshot pixels, beeps in the trace and printer output. A test that needs existing cards lays
// them down with make_pair, then runs a script and reads the results, mostly after the exit code
// has been checked. The constants are the byte sizes of one card and of one index entry for each
// edition, and they turn a card's position into an offset, such as 2 * R2 for the third card. An
// entry repeats the start of its card, so the offsets of the key fields hold in both files.
constexpr std::size_t R2 = 676, E2 = 159, R1 = 1284, E1 = 173;

// Scenario supplies the folder, the runner and the readers; this fixture adds the making of a card
// file with its index.
class Cards : public Scenario {
protected:
    // Writes both files in the layout where a length byte stands before a field's text. A name may
    // have at most 35 characters, because byte 36 starts the second field in both editions and
    // nothing here cuts a longer one. An empty list gives two files without a card.
    void make_pair(int edition, const std::vector<std::string>& calls) {
        const std::size_t r = edition == 1 ? R1 : R2, e = edition == 1 ? E1 : E2;
        std::vector<std::uint8_t> records(calls.size() * r, 0), entries(calls.size() * e, 0);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            for (auto* file : {&records, &entries}) {
                // The buffer's address tells which stride applies: in edition 2 the second card
                // starts at 676 in the card file and its entry at 159 in the index. The same bytes
                // go to both places, which keeps the entry equal to the start of its card.
                const std::size_t at = k * (file == &records ? r : e);
                (*file)[at] = static_cast<std::uint8_t>(calls[k].size());
                std::memcpy(file->data() + at + 1, calls[k].data(), calls[k].size());
                (*file)[at + 36] = 1;  // key2 "x"
                (*file)[at + 37] = 'x';
            }
        }
        write(edition == 1 ? "GENERAL1.DTA" : "GENERAL2.DTA", records);
        write(edition == 1 ? "GENERAL1.IDX" : "GENERAL2.IDX", entries);
    }
};

// Offsets of edition 2's fields.
enum {
    // An offset points at the field's length byte, and the next field follows after the capacity
    // plus one: key1 holds 35 bytes, so key2 is at 36, and key2 holds 50, so key3 is at 87. The
    // four keys end where text1 begins, at 159, which is also the size of an index entry.
    key1 = 0,
    key2 = 36,
    key3 = 87,
    key4 = 123,
    text1 = 159,
    text2 = 260,
    number1 = 361,
    number2 = 365,
    number3 = 369,
    note1 = 373,
    note2 = 474,
    note3 = 575
};

TEST_F(Cards, AnAddedCardOfEdition2LandsWithItsEntry) {
    const Result r = run(2, "add_one_card_2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL2.DTA");
    const auto idx = bytes("GENERAL2.IDX");
    ASSERT_EQ(dta.size(), R2);
    ASSERT_EQ(idx.size(), E2);
    const std::pair<int, const char*> fields[] = {
        {key1, "DL1ABC"},   {key2, "Anna"},   {key3, "20m"},    {key4, "Germany"}, {text1, "Berlin"},
        {text2, "IC-7300"}, {number1, "599"}, {number2, "579"}, {number3, "100"},  {note1, "QSL via bureau"},
        {note2, ""},        {note3, ""},
    };
    for (const auto& [offset, value] : fields) EXPECT_EQ(field(dta, offset), value) << "offset " << offset;
    // The comparison runs over the length of the index, so it covers 159 bytes of the card and no
    // more. The size checks above keep it inside both buffers.
    EXPECT_TRUE(std::equal(idx.begin(), idx.end(), dta.begin())) << "the entry is the card's first 159 bytes";
}

// Each card stored is on the disk with its entry before the next blank card
// comes up: between the writes of two cards, the card file is flushed, then
// the index. The system calls, as strace sees them, tell it.
TEST_F(Cards, EachStoredCardAndItsEntryAreFlushedBeforeTheNextCard) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is needed to see the flushes";
    make_pair(2, {});
    // The stream is a temporary and is closed at the end of this statement, so the key script is
    // complete on the disk before the program starts.
    std::ofstream(dir_ / "two.keys")
        << "Space Right Enter\n"
           "\"`DL1ABC\" Enter \"`Anna\" Enter Enter Enter Enter Enter Enter Enter "
           "Enter Enter Enter Enter Ctrl-C\n"
           "\"`DL2ABC\" Enter \"`Bob\" Enter Enter Enter Enter Enter Enter Enter "
           "Enter Enter Enter Enter Ctrl-C\n"
           "\"`0\" Enter wait=50 Esc wait=50 Esc\n";
    const std::string trace = (dir_ / "calls.txt").string();
    // The leak checker does not work under a tracer.
    const Result r = run_command({"/usr/bin/strace", "-f", "-o", trace, "-e",
                                  "trace=openat,write,fsync,close", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                  CARDBASE2_EXE, "--headless", "--keys=" + (dir_ / "two.keys").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(bytes("GENERAL2.DTA").size(), 2 * R2);
    // The calls on the pair's two files, in order: "wD" a write of a card,
    // "fD" a flush of the card file, "wI" and "fI" the same for the index.
    std::ifstream in(trace);
    std::string line, calls;
    // No descriptor in the trace reads "-", so nothing is taken for a call on the pair until its
    // files have been opened.
    std::string card_fd = "-", index_fd = "-";
    // Cuts the first argument out of a traced call: "write(5, ..." gives "5" up to the comma and
    // "fsync(5)" gives it up to the bracket. An empty result means that the line is some other
    // call.
    auto fd_in = [](const std::string& l, const std::string& call) {
        const std::size_t at = l.find(call + "(");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + call.size() + 1;
        return l.substr(from, l.find_first_of(",)", from) - from);
    };
    while (std::getline(in, line)) {
        // Only opens for reading and writing count. The descriptor is what follows the last "= "
        // of the line, and a later open of the same file replaces the earlier number, so a file
        // that is closed and opened again is still followed.
        if (line.find("openat(") != std::string::npos && line.find("O_RDWR") != std::string::npos) {
            const std::string fd = line.substr(line.rfind("= ") + 2);
            if (line.find("\"GENERAL2.DTA\"") != std::string::npos) card_fd = fd;
            if (line.find("\"GENERAL2.IDX\"") != std::string::npos) index_fd = fd;
            continue;
        }
        for (const char* call : {"write", "fsync"}) {
            const std::string fd = fd_in(line, call);
            if (fd.empty() || (fd != card_fd && fd != index_fd)) continue;
            // A write to the card file adds " wD" and a flush of the index adds " fI", so the
            // string keeps the order of the calls across both files.
            calls += std::string(call == std::string("write") ? " w" : " f") + (fd == card_fd ? "D" : "I");
        }
    }
    // The eight calls must follow each other directly. A missing flush, a flush in another order
    // or one more write to the pair between the two cards breaks the match, while calls on other
    // files never enter the string.
    EXPECT_NE(calls.find(" wD wI fD fI wD wI fD fI"), std::string::npos) << calls;
}

TEST_F(Cards, AnAddedCardOfEdition1LandsWithItsEntry) {
    const Result r = run(1, "add_one_card_1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL1.DTA");
    const auto idx = bytes("GENERAL1.IDX");
    ASSERT_EQ(dta.size(), R1);
    ASSERT_EQ(idx.size(), E1);
    // Edition 1's first two fields hold 35 bytes each, which puts the second at 36 and the third
    // at 72. The third holds 100, so the first field outside the entry is at 173, and the last one
    // starts 101 bytes before the card's end, at 1183.
    EXPECT_EQ(field(dta, 0), "2026-12-01");
    EXPECT_EQ(field(dta, 36), "DL1ABC");
    EXPECT_EQ(field(dta, 72), "Anna");
    EXPECT_EQ(field(dta, 173), "Berlin");
    EXPECT_EQ(field(dta, 1183), "QSL via bureau");
    EXPECT_TRUE(std::equal(idx.begin(), idx.end(), dta.begin()));
}

// The zero is typed where the first call sign would go, so it has to end the adding before any
// card or entry is written. DUMMY.FIL is expected to be there after the run all the same.
TEST_F(Cards, ALoneZeroOnTheFirstCardWritesNothing) {
    const Result r = run(2, "add_zero_at_once");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(bytes("GENERAL2.DTA").empty());
    EXPECT_TRUE(bytes("GENERAL2.IDX").empty());
    EXPECT_TRUE(exists("DUMMY.FIL"));
}

TEST_F(Cards, DoubleZeroIsACardAndTheNameIsAskedUntilGiven) {
    const Result r = run(2, "add_double_zero_and_empty_key2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL2.DTA");
    ASSERT_EQ(dta.size(), R2);
    // Only a single 0 ends the adding; two zeros must be stored as a call sign like any other
    // text.
    EXPECT_EQ(field(dta, key1), "00");
    EXPECT_EQ(field(dta, key2), "Bob");
}

TEST_F(Cards, CorrectingTwiceRewritesTheOneCardInPlace) {
    const Result r = run(2, "add_correct_twice");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL2.DTA");
    const auto idx = bytes("GENERAL2.IDX");
    // A size of one card after two corrections shows that neither was added at the end as a new
    // card.
    ASSERT_EQ(dta.size(), R2);
    ASSERT_EQ(idx.size(), E2);
    EXPECT_EQ(field(dta, key1), "G4XYZ/P");
    EXPECT_EQ(field(idx, key1), "G4XYZ/P") << "the entry follows the corrected call sign";
    EXPECT_EQ(field(dta, key2), "Bert");
}

TEST_F(Cards, ABlankThenEnterKeepsTheOldText) {
    const Result r = run(2, "correct_blank_then_enter");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL2.DTA");
    ASSERT_EQ(dta.size(), R2);
    EXPECT_EQ(field(dta, key1), "K1AB");
    EXPECT_EQ(field(dta, key2), "Carl");
    // The index is checked as well, because a correction that leaves a field unchanged must not
    // blank it in the entry either.
    EXPECT_EQ(field(bytes("GENERAL2.IDX"), key2), "Carl");
}

TEST_F(Cards, CardsAreAddedAfterThoseAlreadyThere) {
    make_pair(2, {"AA1AA", "BB2BB"});
    const auto before = bytes("GENERAL2.DTA");
    const Result r = run(2, "add_one_card_2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL2.DTA");
    ASSERT_EQ(dta.size(), 3 * R2);
    // The range is that of the old file, two cards or 1352 bytes, so the check covers what stood
    // there before and leaves out the new card.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dta.begin())) << "earlier cards untouched";
    EXPECT_EQ(field(dta, 2 * R2), "DL1ABC");
    EXPECT_EQ(field(bytes("GENERAL2.IDX"), 2 * E2), "DL1ABC");
}

TEST_F(Cards, ListingShowsEveryCardThenTheClosingPanel) {
    make_pair(2, {"AA1AA", "BB2BB"});
    const Result r = run(2, "list_two_cards");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto count = screenshot("count.png");
    EXPECT_EQ(count.at(11, 14), 0xAA00AAu) << "the count panel, taken during its pause";
    EXPECT_EQ(count.at(14, 16), 0xFF55FFu) << "its light band";
    const auto first = screenshot("first.png");
    const auto second = screenshot("second.png");
    EXPECT_EQ(first.at(5, 36), 0xAAAAAAu) << "the first caption box";
    // The whole pictures are compared, since the two cards differ only in their call signs and a
    // single pixel could miss that.
    EXPECT_NE(first.pixels, second.pixels) << "another card";
    const auto end = screenshot("end.png");
    EXPECT_EQ(end.at(191, 200), 0x555555u) << "the closing panel";
}

TEST_F(Cards, ZeroOnTheFirstCardEndsTheWalkAndOnlyEnterLeaves) {
    make_pair(2, {"AA1AA", "BB2BB"});
    const Result r = run(2, "list_zero_at_first");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("end.png").at(191, 200), 0x555555u);
}

TEST_F(Cards, AnEmptyFileGivesTheNotice) {
    const Result r = run(2, "list_empty");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("notice.png").at(181, 150), 0x555555u) << "the notice panel";
}

// The page's bands: for each, the column count (0 for a line feed alone).
std::vector<int> bands_of(const std::string& page, std::string* error) {
    std::vector<int> bands;
    if (page.compare(0, 3, "\x1B\x6C\x08", 3) != 0) {
        *error = "no left margin first";
        return bands;
    }
    std::size_t i = 3;
    while (i < page.size() && page[i] != '\x1B') {
        if (page[i] == '\n') {
            bands.push_back(0);
            ++i;
        }
    }
    // A band has an eight-byte head, six fixed bytes and a two-byte column count with the low byte
    // first, then three bytes for each column. A count of 128 and 2 gives 128 + 2 * 256 = 640
    // columns, so the data take 1920 bytes and the line feed is expected 1928 bytes after the
    // band's start.
    while (i + 8 <= page.size() && page.compare(i, 6, "\x1B\x33\x10\x1B\x2A\x26", 6) == 0) {
        const int n = static_cast<unsigned char>(page[i + 6]) + 256 * static_cast<unsigned char>(page[i + 7]);
        i += 8 + 3 * static_cast<std::size_t>(n);
        // A page cut off inside a band leaves the position at or past the end, so this check has
        // to come before the byte is read and before substr is used below.
        if (i >= page.size() || page[i] != '\n') {
            *error = "band without its line feed";
            return bands;
        }
        bands.push_back(n);
        ++i;
        // Further line feeds are bands without graphics; each counts as one of the page's bands
        // with 0 columns.
        while (i < page.size() && page[i] == '\n') {
            bands.push_back(0);
            ++i;
        }
    }
    // The length is given because the sequence holds a zero byte, at which a plain literal would
    // end after four bytes. The rest of the output must equal it exactly, so a second page behind
    // the first is reported too.
    if (page.substr(i) != std::string("\x1B\x32\x1B\x6C\x00\x1B\x3C\x0C", 8)) *error = "bad end of page";
    return bands;
}

TEST_F(Cards, CtrlPOnTheLastCardPrintsOnePageAndEndsTheWalk) {
    for (int edition : {1, 2}) {
        make_pair(edition, {"DL1ABC"});
        const Result r = run(edition, "list_print_last", {"--printer=" + path("LPT1.PRN").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string error;
        const auto bands = bands_of(text("LPT1.PRN"), &error);
        EXPECT_EQ(error, "") << edition;
        // The bands are indexed up to 59 below, so a wrong count has to stop the test here.
        ASSERT_EQ(bands.size(), 60u);
        // The grey frame reaches x 639 down to the footer box, nothing below.
        const int last_band = edition == 1 ? 57 : 50;
        // In edition 1 bands 0 to 57 are 640 columns wide and the last two are empty; in edition 2
        // bands 0 to 50 are wide and the last nine are empty.
        for (int b = 0; b < 60; ++b)
            EXPECT_EQ(bands[b], b <= last_band ? 640 : 0) << "edition " << edition << " band " << b;
        EXPECT_EQ(screenshot("end.png").at(191, 200), 0x555555u);
        // The file is removed so that the second edition's 60 bands can come only from its own
        // run.
        std::filesystem::remove(path("LPT1.PRN"));
    }
}

TEST_F(Cards, AnOfflinePrinterIsWaitedForThenPrints) {
    make_pair(2, {"DL1ABC"});
    const Result r = run(2, "list_print_offline", {"--printer=" + path("LPT1.PRN").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string error;
    // bands_of fills `error` while this line is evaluated, so the check of `error` has to come
    // after it.
    EXPECT_EQ(bands_of(text("LPT1.PRN"), &error).size(), 60u);
    EXPECT_EQ(error, "");
    EXPECT_GE(beeps(text("trace.txt")), 6) << "the notice came twice";
}

TEST_F(Cards, NoPaperAndEscPrintsNothing) {
    make_pair(2, {"DL1ABC"});
    const Result r = run(2, "list_print_no_paper_esc", {"--printer=" + path("LPT1.PRN").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(text("LPT1.PRN"), "");
}

TEST_F(Cards, AFolderUnderTheProbesNameIsLeftWithANoticeAndTheItemsReturn) {
    // With a folder in its place, the name cannot be opened as a file for writing, which is the
    // failure the script walks through.
    std::filesystem::create_directory(path("DUMMY.FIL"));
    const Result r = run(2, "probe_foreign");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(beeps(text("trace.txt")), 4) << "each notice, the leave question and the closing screen";
    EXPECT_TRUE(std::filesystem::is_directory(path("DUMMY.FIL")));
    EXPECT_TRUE(bytes("GENERAL2.DTA").empty());
}

TEST_F(Cards, AWriteProtectedDiskAsksRetryOrAbort) {
    if (!mount_small("1m")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    make_pair(2, {"DL1ABC"});
    const auto before = bytes("GENERAL2.DTA");
    // The pair is written and read before this step, since a read-only file system would refuse
    // make_pair's writes. The bytes kept from before are what the pair is compared with at the
    // end.
    ASSERT_TRUE(remount_read_only());
    const Result r = run(2, "read_only_retry_abort");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("prompt.png").at(166, 150), 0xAAAAAAu) << "the prompt's panel";
    EXPECT_EQ(beeps(text("trace.txt")), 4) << "the prompt twice, the leave question, the closing screen";
    EXPECT_EQ(bytes("GENERAL2.DTA"), before);
}

TEST_F(Cards, AFullPairTakesNoFurtherCard) {
    {
        // resize_file needs a file that exists, so both are created empty first, and the block
        // closes them before their size is changed.
        std::ofstream(path("GENERAL2.DTA"));
        std::ofstream(path("GENERAL2.IDX"));
    }
    // Growing the files fills them with zeros, so the pair holds 32767 blank cards without any
    // being written: 32767 * 676 = 22150492 bytes and 32767 * 159 = 5209953. Both sizes belong
    // together, as the index needs one entry for each card.
    std::filesystem::resize_file(path("GENERAL2.DTA"), 32767 * R2);
    std::filesystem::resize_file(path("GENERAL2.IDX"), 32767 * E2);
    const Result r = run(2, "add_at_limit");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(path("GENERAL2.DTA")), 32767 * R2);
    EXPECT_EQ(std::filesystem::file_size(path("GENERAL2.IDX")), 32767 * E2);
    EXPECT_EQ(screenshot("full.png").at(100, 450), 0xAAAAAAu) << "the notice on the bottom line";
}

TEST_F(Cards, APrinterFileOnAFullDiskHoldsNoHalfPageAndTheNextCtrlPSaysOffLine) {
    // One page of edition 2 has 51 bands of 8 + 1920 + 1 bytes, 98379 in all, which is more than
    // the 65536 bytes of this disk even when it is empty.
    if (!mount_small("64k")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    make_pair(2, {"AA1AA", "BB2BB"});
    const Result r = run(2, "list_print_on_full_disk", {"--printer=" + path("LPT1.PRN").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes("LPT1.PRN").size(), 0u) << "the page did not fit and is not half there";
    EXPECT_NE(r.err.find("LPT1.PRN does not take the page"), std::string::npos) << r.err;
    // One line end means that the failure is reported once, although the script goes on to a
    // further Ctrl-P.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(screenshot("offline.png").at(100, 450), 0xAAAAAAu) << "the notice on the bottom line";
}

TEST_F(Cards, ACardThatDoesNotFitOnTheDiskLeavesBothFilesAsTheyWere) {
    if (!mount_small("256k")) GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    // 25 cards: the 26th card still fits the card file's last page, its
    // entry needs a new page of the index.
    std::vector<std::string> calls;
    // With pages of 4096 bytes, 25 cards take 16900 bytes and a 26th ends at 17576, still inside
    // the fifth page, which ends at 20480. The index grows from 3975 to 4134 bytes and so passes
    // its first page. The card can therefore be written while its entry cannot, and the card has
    // to be taken back.
    for (int k = 0; k < 25; ++k) calls.push_back("CALL" + std::to_string(k));
    make_pair(2, calls);
    {
        // These two are made before the disk is filled, so that the program finds them there and
        // the new card is what runs out of room.
        std::ofstream(path("DUMMY.FIL"));
        std::ofstream(path("LPT1.PRN"));
    }
    const auto dta = bytes("GENERAL2.DTA");
    const auto idx = bytes("GENERAL2.IDX");
    {
        std::ofstream filler(path("filler"), std::ios::binary);
        const std::vector<char> block(4096, 'f');
        // The loop ends when the stream reports a failed write, that is, when no further block
        // fits. The surrounding scope closes the file before the program runs.
        while (filler.write(block.data(), block.size())) {
        }
    }
    const Result r = run(2, "add_on_full_disk");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes("GENERAL2.DTA"), dta);
    EXPECT_EQ(bytes("GENERAL2.IDX"), idx);
    EXPECT_EQ(screenshot("notstored.png").at(100, 450), 0xAAAAAAu);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST_F(Cards, AnIndexShorterThanItsCardsIsCompletedBeforeAdding) {
    make_pair(2, {"AA1AA", "BB2BB"});
    auto idx = bytes("GENERAL2.IDX");
    // The card file keeps both cards, so the second entry can be rebuilt from it. Without that
    // step the new entry would land at 159, beside the wrong card.
    idx.resize(E2);  // the second entry is missing
    write("GENERAL2.IDX", idx);
    const Result r = run(2, "add_one_card_2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto index = bytes("GENERAL2.IDX");
    ASSERT_EQ(index.size(), 3 * E2);
    EXPECT_EQ(field(index, E2), "BB2BB") << "made from the card";
    EXPECT_EQ(field(index, 2 * E2), "DL1ABC") << "the new card's entry beside it";
}

TEST_F(Cards, ALengthByteAboveItsCapacityIsCutWhenShown) {
    make_pair(2, {"AA1AA"});
    auto dta = bytes("GENERAL2.DTA");
    // The length claims 255 bytes, which would reach past key1 into the fields behind it.
    // make_pair put 1 and "x" at bytes 36 and 37, so an uncut text would show the "x" in cell 36.
    dta[0] = 255;  // key1 holds 35 bytes at most
    for (int i = 1; i < 36; ++i) dta[i] = 'W';
    write("GENERAL2.DTA", dta);
    const Result r = run(2, "list_one_card");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto first = screenshot("first.png");
    // 35 cells of W from x 110, and nothing of the next field's bytes after them.
    auto lit = [&](int cell) {
        int n = 0;
        for (int x = 110 + 8 * cell; x < 118 + 8 * cell; ++x)
            for (int y = 45; y < 60; ++y) n += first.at(x, y) != 0x0000AAu;
        return n;
    };
    EXPECT_GT(lit(34), 0);
    for (int cell = 35; cell < 60; ++cell) EXPECT_EQ(lit(cell), 0) << cell;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST_F(Cards, Edition1sNameTakesTwentyCellsWhenAddedAndTwentyEightWhenCorrected) {
    const Result r = run(1, "add_key2_limits_1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto dta = bytes("GENERAL1.DTA");
    ASSERT_EQ(dta.size(), R1);
    // The corrected name has 28 characters, 26 letters and two digits, and must reach the card and
    // its entry alike.
    EXPECT_EQ(field(dta, 36), "abcdefghijklmnopqrstuvwxyz01");
    EXPECT_EQ(field(bytes("GENERAL1.IDX"), 36), "abcdefghijklmnopqrstuvwxyz01");
}

TEST_F(Cards, AddingTakesTwentyCellsForEdition1sName) {
    const std::string keys =
        "Right Enter \"`2026\" Enter \"`ABCDEFGHIJKLMNOPQRSTUVWXYZ\" Enter"
        " Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter"
        " Ctrl-C \"`0\" Enter wait=50 Esc wait=50 Esc";
    const Result r = run_keys(1, keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Of the 26 letters typed, A to T are kept. The field itself holds 35 bytes, from 36 up to 72,
    // so it is the input that stops at 20 and not the card's layout.
    EXPECT_EQ(field(bytes("GENERAL1.DTA"), 36), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(Cards, APrinterDeviceThatFailsWhilePrintingDoesNotStopTheProgram) {
    make_pair(2, {"DL1ABC"});
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk, so the error
    // comes in the middle of printing and not when the printer is opened.
    const Result r = run(2, "list_print_last", {"--printer=/dev/full"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(screenshot("end.png").at(191, 200), 0x555555u) << "the walk went on to its end";
}

}  // namespace
}  // namespace e2e
