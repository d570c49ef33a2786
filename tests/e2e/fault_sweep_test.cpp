// Every operation that writes, run as the whole program on real files: once
// cleanly, counting its file calls, then once for every call N failing (once,
// and from N on) and once killed at call N. After each run the files must be
// the old ones or the operation's result, never a half card or a lost one,
// and a program that ended on a failure must have said so.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr std::size_t R = edition2_card, E = edition2_entry;
constexpr auto card = edition2_card_of;

// Entry and card agree on the texts of the key fields (the bytes after a
// text are not part of it).
bool same_keys(const std::uint8_t* entry, const std::uint8_t* card) {
    struct Key {
        int offset, capacity;
    };
    for (const Key key : {Key{0, 35}, Key{36, 50}, Key{87, 35}, Key{123, 35}}) {
        const int n = std::min<int>(entry[key.offset], key.capacity);
        if (n != std::min<int>(card[key.offset], key.capacity) ||
            std::memcmp(entry + key.offset + 1, card + key.offset + 1, static_cast<std::size_t>(n)) != 0)
            return false;
    }
    return true;
}

// The history beside the pair: a header naming it and its edition, then
// entries of the card as it was, each with a checksum.
constexpr std::size_t history_header = 32, history_entry = R + 16;

// The cards a history keeps; false when it is not whole: a header of
// another kind, or an entry that is not the card kept. A part of an entry
// after the last whole one is an append that never finished.
bool kept_cards(const Bytes& his, std::vector<Bytes>& cards) {
    const Bytes head = history_head(2);
    if (his.size() < history_header) return std::equal(his.begin(), his.end(), head.begin());
    if (!std::equal(head.begin(), head.end(), his.begin())) return false;
    for (std::size_t at = history_header; at + history_entry <= his.size(); at += history_entry) {
        const std::uint8_t* x = his.data() + at;
        std::uint32_t s = 0;
        for (std::size_t i = 0; i < 4; ++i)
            s |= static_cast<std::uint32_t>(x[history_entry - 4 + i]) << (8 * i);
        if (s != history_checksum(x, history_entry - 4) || (x[7] != 'D' && x[7] != 'C') || x[8] != 2)
            return false;
        cards.emplace_back(x + 12, x + 12 + R);
    }
    return true;
}

std::string typed_card(const std::string& call, const std::string& name) {
    std::string keys = "\"`" + call + "\" Enter \"`" + name + "\" Enter";
    for (int row = 3; row <= 12; ++row) keys += " Enter";
    return keys;
}

std::string enters(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += " Enter";
    return keys;
}

const std::string leave = " wait=100 Esc wait=50 Esc";
// Deleting the k-th of the cards that hold "CALL".
std::string deleting(int k) {
    std::string keys = "Enter \"`CALL\" Enter wait=50";
    for (int i = 0; i < k; ++i) keys += " Enter wait=50";
    return keys + " Ctrl-Q wait=300 Ctrl-C wait=300 \"0\" wait=50 Enter \"`0\" Enter" + leave;
}

enum class Kind {
    pair,    // the card pair is the old one or the new one
    append,  // the old cards, then some of the new cards with their entries
    other,   // the pair is untouched; `file` is the old one or the new one
    index,   // the cards are untouched; the index is the old one or the new one
};

enum class Program { manager, converter, checker };

struct Operation {
    const char* name;
    Program program;
    std::vector<std::string> args;  // the converter's or the checker's, when it runs without keys
    std::string keys;
    int cards;  // the fixture: this many cards CALL0, CALL1, ...
    Kind kind;
    const char* file = "";       // Kind::other: the file it writes
    bool damaged_index = false;  // the fixture's index lost its last entry and has a wrong one
    bool kept_card = false;      // the fixture's history keeps the card GONE
};

const Operation operations[] = {
    {"adding two cards",
     Program::manager,
     {},
     "Right Enter wait=2100 " + typed_card("W2XYZ", "Ann") + " Ctrl-C " + typed_card("DL1ABC", "Anna") +
         " Ctrl-C \"Q\" Enter" + leave,
     2,
     Kind::append},
    {"correcting after adding",
     Program::manager,
     {},
     "Right Enter wait=2100 " + typed_card("W2XYZ", "Ann") + " Enter Enter Space \"`Bob\" Enter" +
         enters(10) + " Ctrl-C \"Q\" Enter" + leave,
     2,
     Kind::append},
    {"correcting from the search",
     Program::manager,
     {},
     "Enter \"`CALL1\" Enter wait=50 \"1\" Enter Space \"`Bob\" Enter" + enters(10) +
         " wait=50 Ctrl-C wait=300 \"0\" wait=50 Enter \"`0\" Enter" + leave,
     3,
     Kind::pair},
    {"deleting the first card", Program::manager, {}, deleting(0), 3, Kind::pair},
    {"deleting a middle card", Program::manager, {}, deleting(1), 3, Kind::pair},
    {"deleting the last card", Program::manager, {}, deleting(2), 3, Kind::pair},
    {"creating a pair in the file change",
     Program::manager,
     {},
     "Left Left Enter \"new1\" Enter wait=100" + leave,
     2,
     Kind::other,
     "NEW1.DTA"},
    {"the write probe",
     Program::manager,
     {},
     "Right Right Enter wait=3100 \"0\" Enter" + leave,
     2,
     Kind::other,
     "DUMMY.FIL"},
    {"converting", Program::converter, {"--convert"}, "", 3, Kind::other, "GENERAL2"},
    {"exporting to ADX",
     Program::converter,
     {"--convert", "--format=adx"},
     "",
     3,
     Kind::other,
     "GENERAL2.ADX"},
    {"importing", Program::converter, {"--import=LOG.ADI"}, "", 3, Kind::pair},
    {"repairing the index", Program::checker, {"--repair", "GENERAL2"}, "", 3, Kind::index, "", true},
    {"restoring a kept card",
     Program::checker,
     {"--restore=1", "GENERAL2"},
     "",
     3,
     Kind::append,
     "",
     false,
     true},
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FaultSweep : public Scenario, public ::testing::WithParamInterface<Operation> {
protected:
    void make_fixture(const Operation& op) {
        // The program's folder apart from the harness's own files.
        if (work_ == dir_) {
            work_ = dir_ / "work";
            fs::create_directories(work_);
            copy_logos();
        }
        for (const auto& entry : fs::directory_iterator(work_))
            if (entry.path().filename().string().rfind("LOGO", 0) != 0) fs::remove_all(entry.path());
        Bytes cards, index;
        for (int k = 0; k < op.cards; ++k) {
            const Bytes c = card("CALL" + std::to_string(k), "Op" + std::to_string(k));
            cards.insert(cards.end(), c.begin(), c.end());
            index.insert(index.end(), c.begin(), c.begin() + E);
        }
        if (op.damaged_index) {
            index.resize(index.size() - E);
            index[1] = 'X';
        }
        write("GENERAL2.DTA", cards);
        write("GENERAL2.IDX", index);
        if (op.kept_card) write("GENERAL2.HIS", history_of(2, {card("GONE", "Op gone")}));
        write("GENERAL2", {'o', 'l', 'd', '\r', '\n'});  // an earlier text file
        if (importing(op)) {
            const std::string log = "<EOH><CALL:5>W2XYZ<NAME:3>Ann<EOR><CALL:6>DL1ABC<NAME:4>Anna<EOR>";
            write("LOG.ADI", Bytes(log.begin(), log.end()));
        }
    }
    static bool importing(const Operation& op) {
        return !op.args.empty() && op.args[0].rfind("--import", 0) == 0;
    }

    // The files of the folder but the logos and the printer's.
    Files files() const {
        Files out;
        for (const auto& entry : fs::directory_iterator(work_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("LOGO", 0) == 0 || name == "LPT1.PRN" || !entry.is_regular_file()) continue;
            const std::string b = slurp(entry.path());
            out[name] = Bytes(b.begin(), b.end());
        }
        return out;
    }

    Result run_op(const Operation& op) {
        switch (op.program) {
            case Program::converter:
                return run_converter_args(2, op.args);
            case Program::checker:
                return run_checker(op.args);
            case Program::manager:
                break;
        }
        return run_keys(2, op.keys);
    }

    // What the folder holds after a run is the old state, the operation's
    // result, or (adding) the old cards with some of the new ones. A run that
    // went off its script (a disk prompt took keys meant for a screen, so the
    // script ran out) may have typed other cards: it must still keep every
    // card of before but the one its keys may have corrected or deleted.
    static std::string check(const Operation& op, const Files& before, const Files& clean, const Files& after,
                             bool crashed, bool off_script) {
        auto get = [](const Files& f, const std::string& name) {
            const auto it = f.find(name);
            return it == f.end() ? Bytes{} : it->second;
        };
        const Bytes cards = get(after, "GENERAL2.DTA"), index = get(after, "GENERAL2.IDX");
        if (cards.size() % R != 0) return "a part of a card in the card file";
        if (index.size() % E != 0) return "a part of an entry in the index";
        const std::size_t n = cards.size() / R;
        const Bytes old_cards = get(before, "GENERAL2.DTA"), new_cards = get(clean, "GENERAL2.DTA");
        // Every card of before is in the pair or in its history, or both.
        std::vector<Bytes> kept;
        if (!kept_cards(get(after, "GENERAL2.HIS"), kept)) return "the history is not whole";
        for (std::size_t k = 0; k < old_cards.size() / R; ++k) {
            const Bytes old(old_cards.begin() + k * R, old_cards.begin() + (k + 1) * R);
            bool found = std::find(kept.begin(), kept.end(), old) != kept.end();
            for (std::size_t i = 0; i < n && !found; ++i)
                found = std::equal(old.begin(), old.end(), cards.begin() + i * R);
            if (!found) return "card " + std::to_string(k) + " is neither in the pair nor in the history";
        }
        // Putting a card back never changes the history.
        if (op.kept_card && get(after, "GENERAL2.HIS") != get(before, "GENERAL2.HIS"))
            return "the history changed";
        if (op.kind == Kind::index) {
            // The repair starts from a broken index: the old one or the new.
            if (cards != old_cards) return "a card changed";
            if (index != get(before, "GENERAL2.IDX") && index != get(clean, "GENERAL2.IDX"))
                return "the index is neither the old one nor the new one";
            return strays(op, before, clean, after);
        }
        // Entry k is card k's first bytes; adding stopped or failing for good
        // between a card and its entry may leave the last one out.
        const bool one_short = op.kind == Kind::append && !crashed && n > 0 && index.size() == (n - 1) * E;
        if (index.size() != n * E && !one_short) return "the index does not follow the cards";
        for (std::size_t k = 0; k < index.size() / E; ++k)
            if (!same_keys(index.data() + k * E, cards.data() + k * R))
                return "entry " + std::to_string(k) + " is not its card's";
        const std::size_t old_n = old_cards.size() / R;
        auto old_card = [&](std::size_t k) {
            return Bytes(old_cards.begin() + k * R, old_cards.begin() + (k + 1) * R);
        };
        auto card_at = [&](std::size_t k) {
            return Bytes(cards.begin() + k * R, cards.begin() + (k + 1) * R);
        };
        switch (op.kind) {
            case Kind::pair:
                if (cards == old_cards || cards == new_cards) break;
                if (!off_script) return "the pair is neither the old one nor the new one";
                if (n == old_n) {
                    int changed = 0;
                    for (std::size_t k = 0; k < n; ++k) changed += card_at(k) != old_card(k);
                    if (changed > 1) return "off the script, more than one card changed";
                } else if (n + 1 == old_n) {
                    std::size_t k = 0;
                    while (k < n && card_at(k) == old_card(k)) ++k;
                    for (; k < n; ++k)
                        if (card_at(k) != old_card(k + 1)) return "off the script, a card was lost";
                } else {
                    return "off the script, cards were lost";
                }
                break;
            case Kind::append:
                if (cards.size() < old_cards.size() ||
                    !std::equal(old_cards.begin(), old_cards.end(), cards.begin()))
                    return "a card of before changed or was lost";
                if (!off_script && (cards.size() > new_cards.size() ||
                                    !std::equal(cards.begin(), cards.end(), new_cards.begin())))
                    return "the new cards are not the ones typed";
                break;
            case Kind::index:
                break;  // judged above
            case Kind::other: {
                if (cards != old_cards || index != get(before, "GENERAL2.IDX")) return "the pair changed";
                const bool had = before.count(op.file) != 0, has = after.count(op.file) != 0;
                const Bytes now = get(after, op.file);
                const bool is_old = had == has && now == get(before, op.file);
                const bool is_new = has && now == get(clean, op.file);
                const bool gone_new = !had && !has;  // a file that was to be made and was not
                if (!is_old && !is_new && !gone_new) return std::string(op.file) + " is half written";
                break;
            }
        }
        return strays(op, before, clean, after);
    }

    // No other file stays behind but a work file a stopped program left.
    static std::string strays(const Operation& op, const Files& before, const Files& clean,
                              const Files& after) {
        for (const auto& [name, content] : after) {
            if (before.count(name) || clean.count(name) || name == "DUMMY.FIL") continue;
            if (op.kind == Kind::other && name == op.file) continue;
            // A work file whose removal failed too, or that a stopped program
            // left: the next start or the next deletion deals with it.
            if (name.rfind("TEMP.", 0) == 0 || name.find(".$$$") != std::string::npos) continue;
            return "a stray file " + name;
        }
        return {};
    }
};

TEST_P(FaultSweep, EveryFailedCallAndEveryStopLeavesTheOldFilesOrTheNew) {
#ifndef CARDBASE_FAULT_HOOK
    GTEST_SKIP() << "the programs are built without the fault hook (CARDBASE_FAULT_HOOK)";
#endif
    const Operation& op = GetParam();
    make_fixture(op);
    const Files before = files();
    env_ = {{"CARDBASE_FAULT_COUNT", (dir_ / "calls.txt").string()}};
    const Result clean_run = run_op(op);
    ASSERT_EQ(clean_run.exit_code, 0) << clean_run.err;
    const Files clean = files();
    ASSERT_NE(clean, before) << op.name << ": the clean run changes nothing";
    const int calls = std::stoi(slurp(dir_ / "calls.txt"));
    // The record manager's own start and leave (the logo, the pair's open
    // test) come before the operation's calls and are the same for all: they
    // are swept by the start-up's own tests, so the sweep begins where the
    // operation does.
    int first = 1;
    if (op.program == Program::manager) {
        make_fixture(op);
        run_keys(2, "wait=100 Esc wait=50 Esc");
        first = std::max(1, std::stoi(slurp(dir_ / "calls.txt")) - 2);
    }
    ASSERT_GT(calls, first);

    struct Fault {
        const char* form;
        int error;
    };
    // The errors a call meets on a disk: full, failing, refused, write-protected.
    const Fault faults[] = {{"fail", ENOSPC}, {"fail", EIO},    {"fail", EACCES},
                            {"fail", EROFS},  {"from", ENOSPC}, {"from", EIO}};
    int runs = 0, kept = 0, stops = 0, stops_kept = 0;
    for (int n = first; n <= calls; ++n) {
        for (const Fault& f : faults) {
            make_fixture(op);
            env_ = {{"CARDBASE_FAULT",
                     std::string(f.form) + ":" + std::to_string(n) + ":" + std::to_string(f.error)}};
            const Result r = run_op(op);
            Files after = files();
            // A correction or a deletion cut short left its note that work is
            // due (the journal, the marker of the renames): the next start
            // finishes it, and the pair is judged after that.
            if (after.count("TEMP.COR") || after.count("TEMP.REN") || after.count("TEMP.IMP")) {
                env_.clear();
                run_keys(2, "wait=100 Esc wait=50 Esc");
                after = files();
                if (after.count("TEMP.COR") || after.count("TEMP.REN") || after.count("TEMP.IMP"))
                    ADD_FAILURE() << op.name << ": call " << n << ": the next start left the work due";
            }
            // A disk error of the device kind brings the Retry/Abort prompt,
            // which answers only R or A and drops the other keys.
            // After a failure the screens differ from the clean run's (a notice
            // waits for Enter, the Retry/Abort prompt for R or A), so the rest
            // of the script may type into other screens.
            std::string wrong = check(op, before, clean, after, false, true);
            const bool guarded_end = r.exit_code != 0 && r.exit_code != 254;
            if (wrong.empty() && guarded_end && r.err.empty() && r.out.empty())
                wrong = "ended with " + std::to_string(r.exit_code) + " without a word";
            if (wrong.empty() && op.program != Program::manager && after == before && r.exit_code == 0)
                wrong = "a failure reported as done";
            ++runs;
            kept += wrong.empty();
            EXPECT_EQ(wrong, "") << op.name << ": call " << n << " (" << f.form << ", "
                                 << std::strerror(f.error) << "), exit " << r.exit_code << ": " << r.err;
        }
        // Stopped at call n, as by a power cut; then started again, which
        // finishes or undoes what was left.
        make_fixture(op);
        env_ = {{"CARDBASE_FAULT", "stop:" + std::to_string(n)}};
        run_op(op);
        env_.clear();
        // The record manager's start finishes its own work; the converter
        // and the checker leave nothing to finish.
        // A restore stopped between a card and its entry leaves the index
        // one short, which the record manager's next start completes.
        // An import stopped on the way is cut back by the next start.
        const Result again = op.program == Program::manager || op.kept_card || importing(op)
                                 ? run_keys(2, "wait=100 Esc wait=50 Esc")
                                 : Result{};
        // Stopped in the middle of adding, a correction of the new card may
        // not have begun: the card as first typed is one of the right states.
        const std::string wrong = check(op, before, clean, files(), true, op.kind == Kind::append);
        ++stops;
        stops_kept += wrong.empty();
        EXPECT_EQ(wrong, "") << op.name << ": stopped at call " << n << "; the next start: " << again.err;
    }
    env_.clear();
    std::printf("%s: %d of %d failing runs and %d of %d stopped runs kept the files whole (calls %d to %d)\n",
                op.name, kept, runs, stops_kept, stops, first, calls);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(operations), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

}  // namespace
}  // namespace e2e
