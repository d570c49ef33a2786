#include "tools/cardcheck/cardcheck.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "common/pairstore/edition_rule.h"
#include "common/pairstore/history.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"
#include "common/pairstore/repair.h"
#include "platform/core/dos_files.h"
#include "tools/cardcheck/history_commands.h"
#include "tools/cardcheck/pair_check.h"
#include "tools/support/tool_options.h"

namespace cardcheck {

namespace {

constexpr tools::ToolCommand tool{
    "cardcheck",
    "usage: cardcheck [--edition=1|2] [--repair [--cut-partial] | --history | --restore=N [--again]] NAME",
    "Checks the card file NAME.DTA and its index NAME.IDX of the folder it works in.\n"
    "  --edition=1|2  the edition of the pair (else told by the sizes of the files)\n"
    "  --repair       writes the index anew from the cards; the cards are not touched\n"
    "  --cut-partial  with --repair: drops a partial card at the end of the card file\n"
    "  --history      lists the cards kept in NAME.HIS as they were before a deletion\n"
    "                 or a correction, numbered from 1, oldest first\n"
    "  --restore=N    puts kept card N back as the last card of the pair; the history\n"
    "                 keeps it (exit code 2 and nothing written when it cannot)\n"
    "  --again        with --restore: puts the card back though the pair holds it already\n"
    "Exit code: 0 the pair is sound, 1 problems found (with --history: damaged kept\n"
    "cards), 2 the pair or its history could not be read, the repair not written or\n"
    "the card not put back (then the files are as they were), 253 a bad command line\n"
    "(or, for the installed command, a card folder that cannot be made).\n"};
// Cards read at a time; the index goes in the same steps.
constexpr std::int64_t cards_per_read = 64;

struct Options {
    int edition = 0;  // 0: from the sizes
    bool repair = false;
    bool cut_partial = false;
    bool history = false;
    std::optional<std::string> restore;  // the card number as typed
    bool again = false;                  // a card the pair holds already goes back all the same
    std::string name;
};

// Why the run stopped: one line on standard error, exit code 2.
struct Stop {
    std::string line;
};

// NAME, NAME.DTA or NAME.IDX of the current folder, by the rule every
// program of the suite keeps; the base in capitals.
std::string base_name(const std::string& name) {
    const pairstore::BaseName b = pairstore::pair_base(name);
    switch (b.rule) {
        case pairstore::NameRule::pair:
            return b.base;
        case pairstore::NameRule::path:
            throw Stop{name + ": give the bare name of a pair in the current folder, without a path"};
        case pairstore::NameRule::reserved:
            throw Stop{name +
                       ": TEMP is kept for the work files of a deletion; rename TEMP.DTA and TEMP.IDX to "
                       "check that pair"};
        case pairstore::NameRule::not_name:
            // Falls out to the throw at the end, which also covers a value outside the
            // enumeration, so the function never ends without a result.
            break;
    }
    throw Stop{name + ": not the name of a pair (1 to 8 letters or digits, as NAME for NAME.DTA)"};
}

// Options and the name; a bad command line gets one line and 253.
std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& err, int& refused) {
    Options o;
    bool named = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--edition=1" || a == "--edition=2") {
            o.edition = a.back() - '0';
        } else if (a == "--repair") {
            o.repair = true;
        } else if (a == "--cut-partial") {
            o.cut_partial = true;
        } else if (a == "--history") {
            o.history = true;
        } else if (a == "--again") {
            o.again = true;
        } else if (a.rfind("--restore=", 0) == 0) {
            o.restore = a.substr(std::strlen("--restore="));
        } else if (a.size() > 1 && a[0] == '-') {
            refused = tools::refuse(tool, a + ": not an option", err);
            return std::nullopt;
        } else if (named) {
            refused = tools::refuse(tool, "one pair at a time", err);
            return std::nullopt;
        } else {
            o.name = a;
            named = true;
        }
    }
    if (!named) {
        refused = tools::refuse(tool, "no pair named", err);
        return std::nullopt;
    }
    if (int(o.repair) + int(o.history) + int(o.restore.has_value()) > 1) {
        refused = tools::refuse(tool, "--repair, --history and --restore go one at a time", err);
        return std::nullopt;
    }
    if (o.cut_partial && !o.repair) {
        refused = tools::refuse(tool, "--cut-partial goes with --repair", err);
        return std::nullopt;
    }
    if (o.again && !o.restore) {
        refused = tools::refuse(tool, "--again goes with --restore", err);
        return std::nullopt;
    }
    return o;
}

// How the folder holds a file: missing, a folder, or a file.
enum class Kind { missing, folder, file };

// Asks the folder listing instead of opening the file, so a folder with the right name can be told
// apart by attribute bit 0x10. The comparison is exact, and letter case counts.
Kind kind_of(const std::string& name, std::string_view extension) {
    const std::vector<dos::DirEntry> found = dos::search_directory(extension);
    for (const dos::DirEntry& e : found) {
        if (e.name == name) return (e.attributes & 0x10) != 0 ? Kind::folder : Kind::file;
    }
    return Kind::missing;
}

// One step of the check; a failure stops it with the step's own line.
template <class Call>
void step(Call&& call) {
    if (const std::uint16_t code = dos::code_of(std::forward<Call>(call)); code != dos::code::none)
        throw Stop{dos::failure_line(code)};
}

// Opened for reading only, as bytes: a check never writes to the pair.
void open_for_reading(dos::File& file, const std::string& name) {
    dos::assign(file, name);
    step([&] { dos::open_text(file); });
}

std::int64_t size_of(dos::File& file) {
    std::int64_t size = 0;
    step([&] { size = dos::file_size(file); });
    return size;
}

void read_bytes(dos::File& file, std::uint8_t* buffer, std::size_t count) {
    if (count == 0) return;
    step([&] { dos::read_block(file, buffer, count); });
}

// Closes what is still open after a stop, which has its line already.
void close_quietly(dos::File& file) {
    if (file.fd >= 0) dos::code_of([&] { dos::close_file(file); });
}

// Filled in stages: run sets the names, check sets the rest. edition stays null until check has
// chosen one, and cut_partial dereferences it, so it must not be called earlier.
struct Pair {
    std::string base, card_name, index_name;
    bool index_missing = false;
    const Edition* edition = nullptr;
    Findings findings;
    std::vector<std::uint8_t> new_index;  // filled for a repair
};

const Edition& choose_edition(const Options& o, const Pair& p) {
    using Answer = pairstore::EditionChoice::Answer;
    pairstore::EditionChoice c;
    const std::uint16_t code = dos::code_of(
        [&] { c = pairstore::choose_edition(o.edition, p.card_name, p.index_missing ? "" : p.index_name); });
    switch (c.answer) {
        case Answer::edition:
            return *c.edition;
        case Answer::empty:  // sound in either edition
            return edition2;
        case Answer::other_edition:
            throw Stop{p.card_name + ": " + std::to_string(c.card_bytes) + " bytes are " +
                       std::to_string(c.card_bytes / c.edition->record_size) + " cards of edition " +
                       std::to_string(c.edition->number) + ", not of edition " + std::to_string(o.edition)};
        case Answer::unread:
            throw Stop{dos::failure_line(code)};
        case Answer::untold:
            break;
    }
    throw Stop{p.base +
               ": the sizes of its files do not tell the edition; name it with --edition=1 or "
               "--edition=2"};
}

// True when the files read are no longer the pair's, or a deletion of
// another program is putting its copies in place: what was read may mix two
// pairs. A look that fails says so too.
bool replaced_while_read(dos::File& cards, dos::File& index, bool index_missing) {
    bool replaced = false;
    const std::uint16_t looked = dos::code_of([&] {
        replaced = !dos::still_bound(cards) || (!index_missing && !dos::still_bound(index)) ||
                   dos::file_exists(pairstore::renames_marker_name, dos::NameCase::exact) ||
                   dos::file_exists(pairstore::begun_marker_name, dos::NameCase::exact);
    });
    return replaced || looked != dos::code::none;
}

// The whole check: reads both files once, and builds the new index for a
// repair. `replaced` says whether the pair changed under the read.
void check_once(const Options& o, Pair& p, bool& replaced) {
    switch (kind_of(p.card_name, ".DTA")) {
        case Kind::missing:
            throw Stop{p.card_name + ": no such card file " + in_this_folder()};
        case Kind::folder:
            throw Stop{p.card_name + ": a folder, not a card file"};
        case Kind::file:
            break;
    }
    switch (kind_of(p.index_name, ".IDX")) {
        case Kind::missing:
            if (!o.repair)
                throw Stop{p.index_name + ": no such index file " + in_this_folder() +
                           " (--repair writes it from the cards)"};
            p.index_missing = true;
            break;
        case Kind::folder:
            throw Stop{p.index_name + ": a folder, not an index file"};
        case Kind::file:
            break;
    }
    dos::File cards, index;
    try {
        open_for_reading(cards, p.card_name);
        const std::int64_t card_bytes = size_of(cards);
        std::int64_t index_bytes = 0;
        if (!p.index_missing) {
            open_for_reading(index, p.index_name);
            index_bytes = size_of(index);
        }
        const Edition& e = choose_edition(o, p);
        p.edition = &e;
        PairChecker checker(e, p.card_name, p.index_name);
        checker.begin(card_bytes, index_bytes);
        const std::int64_t count = checker.findings().cards;
        const std::int64_t entries = checker.findings().entries;
        const bool build = o.repair && count <= max_cards;
        if (build) p.new_index.resize(static_cast<std::size_t>(count) * e.entry_size);

        std::vector<std::uint8_t> card_chunk(cards_per_read * e.record_size);
        std::vector<std::uint8_t> entry_chunk(cards_per_read * e.entry_size);
        for (std::int64_t first = 0; first < count; first += cards_per_read) {
            const std::int64_t n = std::min(cards_per_read, count - first);
            const std::int64_t with_entry = std::clamp<std::int64_t>(entries - first, 0, n);
            read_bytes(cards, card_chunk.data(), n * e.record_size);
            read_bytes(index, entry_chunk.data(), with_entry * e.entry_size);
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint8_t* card = card_chunk.data() + i * e.record_size;
                checker.card(first + i, card,
                             i < with_entry ? entry_chunk.data() + i * e.entry_size : nullptr);
                if (build) entry_of(e, card, p.new_index.data() + (first + i) * e.entry_size);
            }
        }
        p.findings = checker.finish();
        replaced = replaced_while_read(cards, index, p.index_missing);
        step([&] {
            dos::close_file(cards);
            if (!p.index_missing) dos::close_file(index);
        });
    } catch (const Stop&) {
        close_quietly(cards);
        close_quietly(index);
        throw;
    }
}

// A check without the lock meets another program's deletion now and then
// (a repair holds the lock, so no deletion runs under it):
// read again, a little later, before anything is reported.
void check(const Options& o, Pair& p) {
    constexpr int reads = 4;
    for (int read = 1;; ++read) {
        Pair fresh;
        fresh.base = p.base;
        fresh.card_name = p.card_name;
        fresh.index_name = p.index_name;
        bool replaced = false;
        check_once(o, fresh, replaced);
        p = std::move(fresh);
        if (!replaced || read == reads || o.repair) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * read));
    }
}

void write_index(Pair& p) {
    // Worked out before the attempt, because a failure message must tell the user what state the
    // index is in.
    const std::string kept = p.index_missing ? "no index was written" : p.index_name + " is left as it was";
    const std::string line =
        pairstore::replace_whole(p.index_name, p.new_index.data(), p.new_index.size(), kept);
    // An empty line from replace_whole means success; any other text is the reason, ready to be
    // shown.
    if (!line.empty()) throw Stop{line};
}

void cut_partial(Pair& p) {
    // Passes on the size that check measured, which is the size the partial card was found with.
    const std::string line = pairstore::cut_partial_card(*p.edition, p.card_name, p.findings.card_bytes);
    if (!line.empty()) throw Stop{line};
}

int run(const Options& o, std::ostream& out, std::ostream& err) {
    Pair p;
    p.base = base_name(o.name);
    pairstore::set_lock_notice_name("cardcheck");
    if (o.history) return list_history(p.base, o.edition, out, err);
    if (o.restore) return restore_card(p.base, *o.restore, o.edition, o.again, out, err);
    p.card_name = pairstore::record_name_of(p.base);
    p.index_name = pairstore::index_name_of(p.base);
    // A repair writes what the check read: no other program writes in between.
    // The check alone takes nothing.
    std::optional<pairstore::WriteLock> lock;
    if (o.repair) {
        pairstore::set_lock_file_like(p.card_name);
        lock.emplace();
        if (lock->busy()) throw Stop{busy_line(p.base)};
    }
    check(o, p);
    if (p.index_missing) p.findings.lines[1] = p.index_name + ": missing";
    for (const std::string& line : p.findings.lines) out << line << "\n";
    if (!o.repair) {
        // The record managers refuse every deletion and correction while a
        // stranger's file stands in the history's place.
        pairstore::Pair pair;
        pairstore::bind_pair(pair, *p.edition, p.card_name, p.index_name);
        const std::string in_way = pairstore::history_in_the_way(pair).line;
        if (!in_way.empty())
            out << in_way << ": not a history of this pair's cards; no card is deleted or corrected until "
                << "it is moved away\n";
        out << summary_line(p.base, p.findings) << "\n";
        return p.findings.sound() && in_way.empty() ? 0 : 1;
    }

    const Findings& f = p.findings;
    if (f.too_many_cards) throw Stop{p.card_name + ": too many cards for one index; nothing written"};
    bool mended = false;
    if (f.index_needs_writing || p.index_missing) {
        mended = true;
        out.flush();
        write_index(p);
        out << p.index_name << ": written anew from " << f.cards << (f.cards == 1 ? " card\n" : " cards\n");
    } else {
        out << p.index_name << ": agrees with the cards; not written\n";
    }
    bool left = false;
    if (f.partial_card > 0) {
        if (o.cut_partial) {
            cut_partial(p);
            mended = true;
            out << p.card_name << ": the partial card of " << f.partial_card << " bytes cut off\n";
        } else {
            out << p.card_name << ": the partial card stays (--cut-partial drops it)\n";
            left = true;
        }
    }
    if (f.long_card_lengths) {
        out << p.card_name
            << ": cards with length bytes above capacity stay as they are; the programs read "
               "them cut to their fields\n";
        left = true;
    }
    if (mended)
        out << p.base << (left ? ": repaired as far as cardcheck goes\n" : ": repaired; the pair is sound\n");
    else
        out << p.base
            << (left ? ": nothing to repair as far as cardcheck goes\n"
                     : ": the pair is sound; nothing to repair\n");
    return left ? 1 : 0;
}

}  // namespace

std::string work_name(const std::string& name) { return pairstore::work_name(name); }

std::string in_this_folder() {
    std::string folder;
    dos::code_of([&] { folder = dos::current_directory(); });
    if (folder.size() > 1) folder.pop_back();  // the separator it ends in
    return folder.empty() ? "in the folder it works in" : "in " + folder;
}

int cardcheck_command(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = given;
    if (const std::optional<int> ended = tools::common_options(tool, args, out)) return *ended;
    int refused = 0;
    const std::optional<Options> options = parse(args, err, refused);
    if (!options) return refused;
    // A command starts with a clear status, as a program does: the folder's
    // search leaves a failure it does not report, and tests run many
    // commands in one process.
    dos::io_result();
    try {
        return run(*options, out, err);
    } catch (const Stop& stop) {
        out.flush();
        err << "cardcheck: " << stop.line << "\n";
        return 2;
    }
}

}  // namespace cardcheck
