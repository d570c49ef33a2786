// Deleting a card: both files written again without it, and never a lost
// card whatever call fails and wherever the program is stopped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cardbase/delete_record.h"
#include "common/pairstore/correct.h"
#include "common/records/edition.h"
#include "platform/core/dos_files.h"
#include "platform/core/os_seam.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;
namespace ed = records::edition;
using Bytes = std::vector<std::uint8_t>;

// Sizes in bytes of one card in the card file and of one entry in the index file. They double as
// strides: the field at offset o of card 1 lies at R + o.
constexpr std::size_t R = ed::record_size, E = ed::entry_size;

// The number goes into the text of three fields, so two cards differ in their bytes and a
// comparison of files shows which card stands where. The card starts value-initialised, which
// makes repeated calls with the same number agree byte for byte.
Bytes card_bytes(int n) {
    records::DataRecord card{};
    records::set_field_text(card, ed::fields[0], "CALL" + std::to_string(n));
    records::set_field_text(card, ed::fields[1], "Op " + std::to_string(n));
    records::set_field_text(card, ed::fields[ed::key_count], "QTH " + std::to_string(n));
    return {card.begin(), card.end()};
}

// An index entry is the first E bytes of its card. The tests whose index is short rely on this,
// because the entries that the deletion makes from the cards are compared with these.
Bytes entry_bytes(int n) {
    const Bytes card = card_bytes(n);
    return {card.begin(), card.begin() + E};
}

// The image of a whole file: cards, or entries if asked, one after another in the order given and
// with nothing between them. An empty list gives the image of an empty file.
Bytes cards_of(const std::vector<int>& numbers, bool entries = false) {
    Bytes out;
    for (int n : numbers) {
        const Bytes unit = entries ? entry_bytes(n) : card_bytes(n);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Each test works in a fresh directory made the current one, because the pair, the work files and
// the markers are all named without a path. The call counter and the planned failures in seam are
// shared by the whole process, so they are reset on both sides of a test.
class Deletion : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "deletion-XXXXXX").string();
        // mkdtemp writes the real name over the six X's in place, so the string has to be writable
        // and holds the directory's name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        seam::reset();
        // The answer is dropped on purpose: a code left from earlier must not show up in a later
        // check that the result is 0.
        dos::io_result();
        records::bind_pair(pair_, "LOG.DTA", "LOG.IDX");
    }
    void TearDown() override {
        seam::reset();
        dos::io_result();
        // The directory has to be left before it is removed. The next SetUp asks for the current
        // path, and that fails when the current directory no longer exists.
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    static void put(const std::string& name, const Bytes& bytes) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void put(const std::string& name, const std::string& text) {
        put(name, Bytes(text.begin(), text.end()));
    }
    // A file that cannot be opened reads as empty here, just like one of zero length; where the
    // difference matters, ask for existence, as no_work_files does.
    static Bytes contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Writes to the LOG names whatever pair_ is bound to, and replaces their former content, so a
    // loop can call it to start each round from cards 0 to n - 1.
    void make_pair(int n) {
        std::vector<int> all;
        for (int i = 0; i < n; ++i) all.push_back(i);
        put("LOG.DTA", cards_of(all));
        put("LOG.IDX", cards_of(all, true));
    }
    // The cards left after deleting card k of n.
    static std::vector<int> without(int n, int k) {
        std::vector<int> left;
        for (int i = 0; i < n; ++i)
            if (i != k) left.push_back(i);
        return left;
    }
    // Compares both files whole, so a stray byte at the end, a card out of order or an entry that
    // does not match its card all count as a different pair.
    bool pair_is(const std::vector<int>& cards) {
        return contents("LOG.DTA") == cards_of(cards) && contents("LOG.IDX") == cards_of(cards, true);
    }
    static bool no_work_files() {
        for (const char* name : {work_record_name, work_index_name, begun_marker_name, renames_marker_name})
            if (fs::exists(name)) return false;
        return true;
    }
    static std::string listing() {
        std::string out;
        for (const auto& e : fs::directory_iterator(".")) out += e.path().filename().string() + " ";
        return out;
    }
    // No card has the number -1, so nothing is left out: range(3) is {0, 1, 2}.
    static std::vector<int> range(int n) { return without(n, -1); }

    fs::path home_, dir_;
    records::RecordFiles pair_;
};

TEST_F(Deletion, TheFirstAMiddleTheLastAndTheOnlyCardGo) {
    // The first element names its type; the bare braces after it are read as the same kind of
    // pair. For {5, 2} the cards left are 0, 1, 3, 4.
    for (const auto& [n, k] : {std::pair{5, 0}, {5, 2}, {5, 4}, {1, 0}}) {
        make_pair(n);
        EXPECT_EQ(compact_pair(pair_, k).outcome, Compaction::deleted) << n << " " << k;
        EXPECT_TRUE(pair_is(without(n, k))) << "card " << k << " of " << n;
        EXPECT_TRUE(no_work_files());
        EXPECT_EQ(dos::io_result(), 0);
    }
    // Looks at what the last round left, so {1, 0} has to stay the last case of the list.
    EXPECT_TRUE(contents("LOG.DTA").empty()) << "the only card leaves both files empty";
}

TEST_F(Deletion, APartialCardAtTheEndIsLeftBehindAndTheIndexFollowsTheCards) {
    Bytes cards = cards_of(range(3));
    cards.insert(cards.end(), 10, 'x');
    put("LOG.DTA", cards);
    // The number of cards comes from the card file: three whole cards and 10 stray bytes count as
    // three, so entry 3 has no card and is dropped. Without card 1 both files hold exactly 0 and
    // 2.
    put("LOG.IDX", cards_of(range(4), true));  // one entry too many
    EXPECT_EQ(compact_pair(pair_, 1).outcome, Compaction::deleted);
    EXPECT_TRUE(pair_is({0, 2}));

    // An index shorter than its cards gets the missing entries from them.
    put("LOG.DTA", cards_of(range(4)));
    // Only entry 0 is on the disk for four cards. Once card 2 is gone, entries 1 and 3 can come
    // only from the bytes of their cards.
    put("LOG.IDX", cards_of(range(1), true));
    EXPECT_EQ(compact_pair(pair_, 2).outcome, Compaction::deleted);
    EXPECT_TRUE(pair_is({0, 1, 3}));
}

TEST_F(Deletion, LengthBytesAboveTheirCapacityAreCutInTheCopies) {
    make_pair(2);
    Bytes cards = contents("LOG.DTA"), entries = contents("LOG.IDX");
    const records::Field& key1 = ed::fields[0];
    // This is the length byte of the first key in card 1, the card that survives. With card 0
    // deleted it moves from R + offset to offset, which is where the checks below look for it.
    cards[R + key1.offset] = 250;
    entries[E + key1.offset] = 250;
    put("LOG.DTA", cards);
    put("LOG.IDX", entries);
    EXPECT_EQ(compact_pair(pair_, 0).outcome, Compaction::deleted);
    EXPECT_EQ(contents("LOG.DTA")[key1.offset], key1.capacity);
    EXPECT_EQ(contents("LOG.IDX")[key1.offset], key1.capacity);
}

// The new files of a deletion, and the history that keeps a deleted or a
// corrected card, take the mode of the file they stand for: a private pair
// stays private.
TEST_F(Deletion, APrivatePairStaysPrivateAcrossADeletionAndACorrection) {
    const auto mode = [](const char* name) { return fs::status(name).permissions() & fs::perms::all; };
    // The middle case tells the sources apart: with 0640 on the cards and 0600 on the index, a
    // history that took its mode from the index would show.
    for (const auto& [cards_mode, index_mode] : {std::pair{fs::perms(0600), fs::perms(0600)},
                                                 {fs::perms(0640), fs::perms(0600)},
                                                 {fs::perms(0640), fs::perms(0640)}}) {
        // The history is removed so that this round has to create it; a file kept from the round
        // before could still carry that round's mode.
        fs::remove("LOG.HIS");
        make_pair(3);
        fs::permissions("LOG.DTA", cards_mode);
        fs::permissions("LOG.IDX", index_mode);
        ASSERT_EQ(compact_pair(pair_, 1).outcome, Compaction::deleted);
        EXPECT_EQ(mode("LOG.DTA"), cards_mode);
        EXPECT_EQ(mode("LOG.IDX"), index_mode);
        EXPECT_EQ(mode("LOG.HIS"), cards_mode);

        fs::remove("LOG.HIS");
        // Card 0 stayed in its place when card 1 was deleted, so card_bytes(0) is what the file
        // holds at position 0 and serves as the card before its correction.
        const Bytes shown = card_bytes(0), corrected = card_bytes(7), entry = entry_bytes(7);
        ASSERT_EQ(pairstore::correct_card(pair_, 0, shown.data(), corrected.data(), entry.data()).outcome,
                  pairstore::Correction::corrected);
        pairstore::close_pair(pair_);
        EXPECT_EQ(mode("LOG.DTA"), cards_mode);
        EXPECT_EQ(mode("LOG.HIS"), cards_mode);
        EXPECT_EQ(dos::io_result(), 0);
    }
}

TEST_F(Deletion, AWorkFileOfAnotherOriginIsNeverTakenOver) {
    make_pair(3);
    // The second name is in small letters and still blocks the deletion, while markers in small
    // letters are passed over at a start.
    for (const char* name : {"TEMP.DTA", "temp.nme"}) {
        put(name, "someone's card file");
        EXPECT_EQ(compact_pair(pair_, 1).outcome, Compaction::in_the_way) << name;
        EXPECT_TRUE(pair_is(range(3)));
        EXPECT_TRUE(finish_pending_deletion()) << "no marker: nothing of a deletion";
        EXPECT_EQ(contents(name), Bytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', '\'', 's', ' ', 'c', 'a', 'r',
                                         'd', ' ', 'f', 'i', 'l', 'e'}));
        fs::remove(name);
    }
    // A pair named like the work files would be emptied by its own deletion.
    records::bind_pair(pair_, "TEMP.DTA", "TEMP.IDX");
    // make_pair knows only the LOG names, so the files are made there and then renamed to the
    // names that pair_ is now bound to.
    make_pair(2);
    fs::rename("LOG.DTA", "TEMP.DTA");
    fs::rename("LOG.IDX", "TEMP.IDX");
    EXPECT_EQ(compact_pair(pair_, 0).outcome, Compaction::in_the_way);
    EXPECT_EQ(contents("TEMP.DTA"), cards_of(range(2)));
}

TEST_F(Deletion, AtStartAStoppedDeletionIsUndoneOrFinishedByItsMarker) {
    // A whole marker has a heading, the card file, the index file and END, each line closed by CR
    // LF. The begun marker alone means undo; a whole renames marker means carry on to the new
    // pair.
    const std::string marker = "CARDBASE DELETION\r\nLOG.DTA\r\nLOG.IDX\r\nEND\r\n";
    // Begun, copies not whole: they go, the pair stays.
    make_pair(3);
    put(begun_marker_name, marker);
    put(work_record_name, "half a ca");
    EXPECT_TRUE(finish_pending_deletion());
    EXPECT_TRUE(pair_is(range(3)));
    EXPECT_TRUE(no_work_files());

    // Renames due, the card file already in place: the index follows.
    put(begun_marker_name, marker);
    put(renames_marker_name, marker);
    // The state between the two renames: LOG.DTA is new, its work file is gone, and LOG.IDX still
    // has three entries. The missing work file must be taken as a rename already done, not as a
    // reason to go back.
    put("LOG.DTA", cards_of({0, 2}));
    put(work_index_name, cards_of({0, 2}, true));
    EXPECT_TRUE(finish_pending_deletion());
    EXPECT_TRUE(pair_is({0, 2}));
    EXPECT_TRUE(no_work_files());

    // A marker cut short was never committed: the old pair stands.
    make_pair(3);
    put(begun_marker_name, marker);
    // The text breaks off inside the first file name and has no END. Both work files are complete
    // here, yet they must be thrown away, since the marker decides and not the state of the
    // copies.
    put(renames_marker_name, "CARDBASE DELETION\r\nLOG.D");
    put(work_record_name, cards_of({0, 2}));
    put(work_index_name, cards_of({0, 2}, true));
    EXPECT_TRUE(finish_pending_deletion());
    EXPECT_TRUE(pair_is(range(3)));
    EXPECT_TRUE(no_work_files());
}

// The program makes its markers in capitals: the same names in small
// letters are a user's files, neither read nor acted on at a start.
TEST_F(Deletion, AtStartMarkersInSmallLettersAreLeftAsTheyAre) {
    const std::string marker = "CARDBASE DELETION\r\nLOG.DTA\r\nLOG.IDX\r\nEND\r\n";
    // Each string lists the names to plant in one round. The search below heeds case, so
    // "Temp.Beg" does not also plant temp.beg.
    for (const char* names : {"temp.ren temp.beg", "temp.ren", "Temp.Beg"}) {
        SCOPED_TRACE(names);
        make_pair(3);
        std::vector<std::string> planted;
        for (const char* name : {"temp.ren", "temp.beg", "Temp.Beg"})
            if (std::string_view(names).find(name) != std::string_view::npos) {
                put(name, marker);
                planted.push_back(name);
            }
        // Bait: if a marker in small letters were obeyed, these two entries would replace the
        // three in LOG.IDX and the check of the pair would fail.
        put(work_index_name, cards_of({0, 2}, true));
        EXPECT_TRUE(finish_pending_deletion());
        EXPECT_TRUE(pair_is(range(3)));
        for (const std::string& name : planted)
            EXPECT_EQ(contents(name), Bytes(marker.begin(), marker.end()));
        EXPECT_EQ(contents(work_index_name), cards_of({0, 2}, true));
        for (const std::string& name : planted) fs::remove(name);
        fs::remove(work_index_name);
    }
}

TEST_F(Deletion, AMarkerThatNamesOtherFilesIsNotActedOn) {
    fs::create_directory("sub");
    put("sub/X.DTA", "keep");
    // The cases are a path upwards, a path into a subdirectory, a file that is not a card file,
    // and the work files themselves.
    for (const char* names :
         {"../X.DTA\r\nLOG.IDX", "sub/X.DTA\r\nLOG.IDX", "LOGO2.FIG\r\nLOG.IDX", "TEMP.DTA\r\nTEMP.IDX"}) {
        const std::string marker = std::string("CARDBASE DELETION\r\n") + names + "\r\nEND\r\n";
        put(renames_marker_name, marker);
        put(work_record_name, "new");
        // False means that something is still pending. Unlike a marker cut short, a whole one with
        // unacceptable names leads to no clean-up, so the work file keeps its content.
        EXPECT_FALSE(finish_pending_deletion()) << names;
        EXPECT_EQ(contents(work_record_name), Bytes({'n', 'e', 'w'})) << names;
        EXPECT_EQ(contents("sub/X.DTA"), Bytes({'k', 'e', 'e', 'p'}));
    }
}

// Every call of a deletion fails in turn, once and from then on: the pair
// is the old or the new one, a start after it leaves no work file, and the
// result told is the one on the disk.
TEST_F(Deletion, EveryFailingCallLeavesTheOldPairOrTheNew) {
    constexpr int n = 5, k = 2;
    make_pair(n);
    seam::reset();
    ASSERT_EQ(compact_pair(pair_, k).outcome, Compaction::deleted);
    // An undisturbed run gives the number of calls to go through; the lower bound below keeps the
    // loops from passing with next to nothing tried.
    const int calls = seam::calls_made();
    ASSERT_GT(calls, 20);
    for (const bool onward : {false, true}) {
        // Goes one past the last call counted in the undisturbed run, so the end of the deletion
        // is covered too.
        for (int call = 1; call <= calls + 1; ++call) {
            make_pair(n);
            seam::reset();
            // A failure from some call on, like a disk that stays full, hits the deletion's own
            // clean-up as well; a single failed call lets everything after it work.
            if (onward)
                seam::fail_from(call, ENOSPC);
            else
                seam::fail_call(call, EIO);
            const auto answer = compact_pair(pair_, k);
            const Compaction result = answer.outcome;
            const std::uint16_t status = answer.code;
            // The failures end here, so the start tried below runs with working calls, as a later
            // run of the program would.
            seam::reset();
            const std::string at = (onward ? "from call " : "at call ") + std::to_string(call);
            // Taken before the start below has mended anything: a deletion reported as done or
            // failed must already match the disk, and must still match it afterwards. Other
            // outcomes need only end as one of the two pairs.
            const bool old_pair = pair_is(range(n)), new_pair = pair_is(without(n, k));
            if (result == Compaction::deleted) {
                EXPECT_TRUE(new_pair) << at;
            }
            if (result == Compaction::failed) {
                EXPECT_TRUE(old_pair) << at;
                EXPECT_NE(status, 0) << at << ": a failure comes with its code";
            }
            EXPECT_TRUE(finish_pending_deletion()) << at << ", left: " << listing();
            EXPECT_TRUE(no_work_files()) << at;
            if (result == Compaction::failed) {
                EXPECT_TRUE(pair_is(range(n))) << at;
            }
            if (result == Compaction::deleted) {
                EXPECT_TRUE(pair_is(without(n, k))) << at;
            }
            EXPECT_TRUE(pair_is(range(n)) || pair_is(without(n, k))) << at;
        }
    }
}

// The program killed at every call of a deletion: whatever the folder holds
// then, the next start makes it the old pair or the new one.
TEST_F(Deletion, AProgramStoppedAtAnyCallLosesNoCard) {
    constexpr int n = 4, k = 1;
    bool finished = false;
    // If a deletion makes c calls, the children stopped at 1 to c die by a signal and the one
    // given c + 1 exits normally, which ends the loop. The 500 only keeps it from running forever.
    for (int call = 1; !finished && call < 500; ++call) {
        make_pair(n);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            seam::reset();
            seam::stop_at(call);
            // _exit leaves without running the exit handlers or flushing the buffers that the
            // child inherited from the test program. Status 0 stands for a completed deletion.
            _exit(compact_pair(pair_, k).outcome == Compaction::deleted ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string at = "stopped at call " + std::to_string(call);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << at;
            finished = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << at;
        }
        // Runs in the parent, which shares nothing with the dead child but the files, so it has
        // only the disk to go by, just like a new start.
        EXPECT_TRUE(finish_pending_deletion()) << at;
        EXPECT_TRUE(no_work_files()) << at;
        const bool old_pair = pair_is(range(n)), new_pair = pair_is(without(n, k));
        EXPECT_TRUE(old_pair || new_pair) << at;
        if (finished) {
            EXPECT_TRUE(new_pair) << at;
        }
    }
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace cardbase
