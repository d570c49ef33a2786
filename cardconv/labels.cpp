/*
 * Turns the cards of a card file into printed labels, as a PDF in a file or a job for a CUPS
 * queue, and then ends the program. The options become one Settings, the cards wanted are
 * collected as record numbers, sorted if the bureau's order is asked for, and each is then read a
 * second time by its number to make its label. The label writer hands its bytes back through a
 * callback, which sends them to the queue or gathers them in blocks for the file. The output is
 * opened only once there is at least one card to print, and before the writer is made. Errors
 * leave through one function that prints a line and does not return.
 */
#include "cardconv/labels.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

#include "cardconv/bureau_order.h"
#include "cardconv/convert.h"
#include "cardconv/export_file.h"
#include "common/letters/letters.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/names.h"
#include "common/pairstore/scan.h"
#include "common/records/record_files.h"
#include "common/records/search_match.h"
#include "platform/core/modules.h"
#include "platform/core/runtime.h"
#include "platform/core/whole_file.h"

namespace cardconv {

namespace ed = records::edition;
namespace lb = plat::labels;

namespace {

// Also the code when the label module does not load or will not make a writer for the job.
constexpr int bad_option = 253;
// Also the code when the fonts are not ready.
constexpr int nothing_to_print = 2;
// The queue did not take the job, or its server cannot be reached: the
// code of a device that is not ready.
constexpr int printer_not_ready = 152;

// The field that holds the call sign, and the edition's other lines.
constexpr int call_field = ed::number == 1 ? 1 : 0;

// Does not return, so the code after a failed check may rely on what was checked.
[[noreturn]] void fail_line(const std::string& line, int code) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    std::fflush(stderr);
    plat::exit_program(code);
}

// An option not given and one given without a value both come back empty here; given() tells them
// apart.
std::string option_value(const plat::ProgramOption& option) {
    return plat::program_option(option.name).value_or("");
}
bool given(const plat::ProgramOption& option) { return plat::program_option(option.name).has_value(); }

// These are references, not copies, bound by place in label_options: the table's order must match.
// refuse_label_options_alone compares addresses, which copies would break.
const plat::ProgramOption& labels_option = label_options[0];
const plat::ProgramOption& sheet_option = label_options[1];
const plat::ProgramOption& start_option = label_options[2];
const plat::ProgramOption& match_option = label_options[3];
const plat::ProgramOption& order_option = label_options[4];
const plat::ProgramOption& output_option = label_options[5];
const plat::ProgramOption& printer_option = label_options[6];

struct Settings {
    std::string base;  // NAME, in capitals
    std::string record_name;
    std::string index_name;
    // Not null once read_settings has returned.
    const lb::Sheet* sheet = nullptr;
    // The first label to fill on the first sheet, counted from 1 up to the sheet's per_sheet().
    int start = 1;
    // Without a value every card is printed; with one, the cards come from the search.
    std::optional<std::string> key;  // the search's key, in the letter set's codes
    bool bureau = true;
    bool cups = false;
    std::string queue;  // empty: the server's default one
    std::string pdf_name;
};

// Changes a to z only; any other byte, such as part of a UTF-8 letter, stays as it is.
std::string in_capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The name must be longer than the ending: "a.pdf" passes, ".pdf" alone does not.
bool ends_in_pdf(std::string_view name) {
    return name.size() > 4 && in_capitals(name.substr(name.size() - 4)) == ".PDF";
}

// Stops at the first option that is wrong. The sheet is settled before the start, because the
// start's upper limit is that sheet's number of labels.
Settings read_settings(std::string_view name) {
    Settings s;
    s.record_name = ed::default_record_file;
    if (!name.empty()) {
        if (!valid_base_name(name))
            fail_line("--labels=" + std::string(name) +
                          ": not a card file's base name (1 to 8 letters and digits, no path, no extension)",
                      bad_option);
        s.record_name = record_name_for(name);
    }
    // Taken from the record name, so that the default file gets its base the same way as a named
    // one. Without a dot the whole name is kept.
    s.base = s.record_name.substr(0, s.record_name.rfind('.'));
    s.index_name = pairstore::index_name_of(s.base);

    const std::string sheet =
        given(sheet_option) ? option_value(sheet_option) : std::string(lb::default_sheet);
    s.sheet = lb::find_sheet(sheet);
    if (s.sheet == nullptr)
        fail_line("--sheet=" + sheet + ": not a label sheet of ours (" + lb::sheet_names() + ")", bad_option);
    if (given(start_option)) {
        const std::string start = option_value(start_option);
        int n = 0;
        // The number must use up the whole text: "12a" parses as 12 but stops at the a and is
        // refused, as is an empty value. On a sheet of 24 labels, 24 is taken and 25 refused.
        const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), n);
        if (error != std::errc{} || end != start.data() + start.size() || n < 1 || n > s.sheet->per_sheet())
            fail_line("--start=" + start + ": the first free label is 1 to " +
                          std::to_string(s.sheet->per_sheet()) + " on the sheet " +
                          std::string(s.sheet->name),
                      bad_option);
        s.start = n;
    }
    if (given(order_option)) {
        const std::string order = option_value(order_option);
        if (order != "file" && order != "bureau")
            fail_line("--order=" + order + ": file or bureau", bad_option);
        s.bureau = order == "bureau";
    }
    if (given(match_option)) {
        // The key is compared with index entries, which are in the letter set's codes, so a letter
        // without a code there is refused here.
        const letters::FromUtf8 typed = letters::from_utf8(option_value(match_option));
        if (!typed.ok)
            fail_line("--match: the card's letters have no " + letters::code_point_name(typed.missing),
                      bad_option);
        s.key = records::search_key(typed.codes);
    }
    if (given(printer_option)) {
        const std::string printer = option_value(printer_option);
        // rfind from position 0 can match only at the start, so this asks whether the text begins
        // with "cups:".
        if (printer != "cups" && printer.rfind("cups:", 0) != 0)
            fail_line("--printer=" + printer +
                          ": labels go to a CUPS printer (cups or cups:QUEUE), or to a file with --output",
                      bad_option);
        if (given(output_option))
            fail_line("--output and --printer: the labels go to one of them", bad_option);
        s.cups = true;
        // "cups:" is five characters long. Both "cups" and "cups:" leave the queue empty, and
        // "cups:office" gives "office".
        s.queue = printer.size() > 5 ? printer.substr(5) : "";
    }
    s.pdf_name = s.base + ".PDF";
    if (given(output_option)) {
        // The name without its last four characters is checked as a base name, the ending by
        // itself. The min keeps the subtraction from going below zero for a short name: "ab"
        // leaves an empty base.
        s.pdf_name = option_value(output_option);
        // A bare name with the PDF's ending: nothing else of the folder, the
        // pair's files least of all, can be written over.
        if (!pairstore::plain_base_name(
                s.pdf_name.substr(0, s.pdf_name.size() - std::min<std::size_t>(4, s.pdf_name.size()))) ||
            !ends_in_pdf(s.pdf_name))
            fail_line("--output=" + s.pdf_name +
                          ": a name of the card folder, 1 to 8 letters and digits ending in .pdf (no path)",
                      bad_option);
    }
    return s;
}

// The numbers of the cards chosen, and for the bureau's order each one's
// sort key (in file order nothing more than the numbers is kept).
struct Chosen {
    // Record numbers counted from 0, as seek_unit takes them later.
    std::vector<std::int32_t> cards;
    // While filled, keys[i] belongs to cards[i]; both grow together in choose.
    std::vector<BureauKey> keys;
};

// Takes one card into the choice. The card must point to a whole record, as its call sign is read
// from there when a key is needed.
void choose(const Settings& s, const std::uint8_t* card, std::int32_t k, Chosen& chosen) {
    chosen.cards.push_back(k);
    if (!s.bureau) return;
    const auto* record = reinterpret_cast<const records::DataRecord*>(card);
    chosen.keys.push_back(bureau_key(records::field_view(*record, ed::fields[call_field])));
}

// The cards in the bureau's order; the file's among equal keys.
void sort_for_bureau(Chosen& chosen) {
    // Sorts positions rather than cards, since the keys are found by position. With cards 4, 7, 9
    // whose keys rank third, first, second, the order becomes 1, 2, 0 and the cards 7, 9, 4.
    std::vector<std::int32_t> order(chosen.cards.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
    // A plain sort could shuffle cards of equal keys; the stable one keeps them as they were
    // collected.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return bureau_before(chosen.keys[static_cast<std::size_t>(a)],
                             chosen.keys[static_cast<std::size_t>(b)]);
    });
    // Each position is replaced by the card number it stands for; the numbers are read from the
    // old list, so writing over order in place loses nothing.
    for (std::int32_t& i : order) i = chosen.cards[static_cast<std::size_t>(i)];
    chosen.cards = std::move(order);
    // The keys still have the old order and no longer fit the cards, so they are dropped.
    chosen.keys = {};
}

[[noreturn]] void unreadable(const std::string& name) {
    // The line is fetched first, because io_result takes the pending status away. When no status
    // is pending, the code is 5.
    const std::string line = dos::failure_line();
    const std::uint16_t code = dos::io_result();
    fail_line(line.empty() ? name + " cannot be read" : line, code != 0 ? code : 5);
}

// Every card of the card file, read as the converter reads it.
Chosen every_card(const Settings& s) {
    dos::File file;
    dos::assign(file, s.record_name);
    std::int32_t cards = 0;
    if (!pairstore::open_cards(records::own_edition(), file, cards)) unreadable(s.record_name);
    Chosen chosen;
    chosen.cards.reserve(static_cast<std::size_t>(cards));
    if (s.bureau) chosen.keys.reserve(static_cast<std::size_t>(cards));
    // Cards are read 64 at a time and the last read takes the rest: 150 cards make reads of 64, 64
    // and 22.
    constexpr std::int32_t per_read = 64;
    const auto chunk =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(per_read) * ed::record_size);
    for (std::int32_t done = 0; done < cards;) {
        const std::int32_t n = std::min(per_read, cards - done);
        // Only status 100 leads to a new count. If 150 cards were counted, 64 are done and 100 are
        // there now, the loop goes on with the next 36. A count that has not shrunk means a real
        // read failure, so the loop cannot repeat forever.
        if (!pairstore::read_cards(file, chunk.get(), n)) {
            // Cut short by another program: the cards that are there now.
            const std::int32_t now = dos::io_status() == 100 ? pairstore::cards_now(file) : cards;
            if (now >= cards) unreadable(s.record_name);
            // Clears the status of the failed read before the next one is tried.
            dos::io_result();
            cards = now;
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i)
            choose(s, chunk.get() + static_cast<std::size_t>(i) * ed::record_size, done + i, chosen);
        done += n;
    }
    // Every card is read: a close that fails changes nothing.
    dos::code_of([&] { dos::close_file(file); });
    return chosen;
}

// The cards the search finds for the key, by the search's own road: the
// index scanned, an entry without its card passed by.
Chosen matching_cards(const Settings& s) {
    records::RecordFiles pair;
    records::bind_pair(pair, s.record_name, s.index_name);
    const auto opened = pairstore::open_scan(pair);
    // failed and line hold the answer of the latest step, so the one check after the loop covers
    // opening, scanning and reading. A failed open skips the loop.
    std::uint16_t failed = opened.code;
    std::string line = opened.line;
    Chosen chosen;
    records::IndexEntry entry{};
    records::DataRecord card{};
    while (failed == 0) {
        const auto next = pairstore::next_entry(pair, entry.data());
        failed = next.code;
        line = next.line;
        // Ends the scan. With code 0 the cards found so far are the result; any other code is
        // reported below.
        if (!next.is(pairstore::Step::got)) break;
        const std::int32_t k = next.value;
        // The key is used without a test: this function may be called only when one was given.
        if (!records::key_matches(entry, *s.key)) continue;
        const auto read = pairstore::read_card(pair, k, card.data());
        failed = read.code;
        line = read.line;
        // Goes back through the loop's own test, so a missing card is passed by as long as its
        // answer carries code 0.
        if (read.is(pairstore::Step::missing)) continue;
        if (!read.is(pairstore::Step::got)) break;
        choose(s, card.data(), k, chosen);
    }
    // The pair is closed however the loop ended, before any failure is reported, and the result of
    // closing does not replace the scan's code.
    dos::code_of([&] { pairstore::close_pair(pair); });
    if (failed != 0) fail_line(line, failed);
    return chosen;
}

// Blanks are cut from both ends before the codes are converted, so a field of blanks becomes empty
// and its line is left out of the label.
std::string utf8_of(std::string_view codes) {
    while (!codes.empty() && codes.front() == ' ') codes.remove_prefix(1);
    while (!codes.empty() && codes.back() == ' ') codes.remove_suffix(1);
    int unknown = 0;
    return letters::to_utf8(codes, unknown);
}

std::string field_utf8(const records::DataRecord& card, int field) {
    return utf8_of(records::field_view(card, ed::fields[field]));
}

// An empty text adds no line, so the lines below move up instead of leaving a gap.
void add_line(lb::Label& label, std::string text, bool large = false) {
    if (!text.empty()) label.lines.push_back({std::move(text), large});
}

// Pieces joined by two blanks, the empty ones left out (edition 2's band line).
[[maybe_unused]] std::string joined(std::initializer_list<std::string> pieces) {
    // For example "20m", "" and "rcvd 59" give "20m  rcvd 59", with no extra blanks for the
    // missing piece.
    std::string out;
    for (const std::string& p : pieces) {
        if (p.empty()) continue;
        if (!out.empty()) out += "  ";
        out += p;
    }
    return out;
}

// An empty value stays empty, so its words are not printed alone: "100" with " W" gives "100 W",
// nothing gives nothing.
std::string with(const char* before, std::string value, const char* after = "") {
    return value.empty() ? value : before + value + after;
}

// Where the document goes: the PDF file, written under a work name and put
// in place once whole, or the CUPS queue's job.
struct Output {
    // The file.
    dos::NewCopy copy;
    dos::CopyAnswer written;  // the file's first failed step; the work file is gone then
    // Bytes taken from the writer but not yet passed to write_copy.
    std::string buffer;
    // The queue.
    std::unique_ptr<lb::LabelQueue> queue;
    // Once set it stays set, and write_out refuses everything that follows.
    bool failed = false;
};

constexpr std::size_t write_block = 256 * 1024;

// An empty buffer counts as success and leaves the last answer alone. The buffer is emptied even
// after a failure, since the file is then given up.
bool flush_file(Output& out) {
    if (out.buffer.empty()) return true;
    out.written = dos::write_copy(out.copy, out.buffer);
    out.buffer.clear();
    return out.written.done();
}

// The writer's sink; context is the Output of print_labels. False tells the writer that its bytes
// were not taken.
bool write_out(void* context, const char* data, std::size_t size) {
    auto& out = *static_cast<Output*>(context);
    if (out.failed) return false;
    if (out.queue) {
        out.failed = !out.queue->write(data, size);
        return !out.failed;
    }
    out.buffer.append(data, size);
    // The test comes after the append, so a block may be larger than 256 KB: 200 KB held and 100
    // KB arriving are written as 300 KB. What stays below the limit waits for the last flush in
    // print_labels.
    if (out.buffer.size() >= write_block) out.failed = !flush_file(out);
    return !out.failed;
}

[[noreturn]] void not_written(const std::string& record_name, const std::string& line, std::uint16_t code) {
    fail_line("the labels of " + record_name +
                  " were not written: " + (line.empty() ? "the PDF could not be made" : line),
              code != 0 ? code : 5);
}

// A step of the file's writing failed: the work file goes, the PDF that
// was there stays, and the program ends with the step's code.
[[noreturn]] void give_up_file(Output& out, const std::string& record_name) {
    if (!out.written.done()) not_written(record_name, out.written.line, out.written.code);
    // A card that could not be read, or a page the writer could not make.
    const std::string line = dos::failure_line();
    // The status is taken before the work file is dropped, as that step could put its own in its
    // place.
    const std::uint16_t code = dos::io_result();
    dos::drop_copy(out.copy);
    not_written(record_name, line, code);
}

// The order matters: place_copy finds where the name leads, the check looks at that place, and
// only then is the work file begun. A refusal at the check therefore has no work file to remove.
void open_file_output(const Settings& s, Output& out) {
    out.written = dos::place_copy(out.copy, s.pdf_name);
    if (!out.written.done()) give_up_file(out, s.record_name);
    // A link planted under the PDF's name never turns the cards into a PDF.
    if (replaces_the_pair(out.copy.place, s.record_name))
        fail_line("the labels of " + s.record_name + " were not written: " + s.pdf_name + " stands for " +
                      s.record_name + " or its index (a link to it); the cards are never written over",
                  5);
    out.written = dos::begin_copy(out.copy, pairstore::work_name(in_capitals(s.pdf_name)));
    if (!out.written.done()) give_up_file(out, s.record_name);
}

}  // namespace

// The field numbers differ between the editions, and ed::number picks the set when the program is
// built. Lines are added in the order they are printed, five at most, with the call sign large.
lb::Label label_of(const records::DataRecord& card) {
    lb::Label label;
    if constexpr (ed::number == 2) {
        add_line(label, field_utf8(card, 0), true);  // call sign
        add_line(label, field_utf8(card, 1));        // operator
        add_line(label, field_utf8(card, 4));        // QTH
        add_line(label, field_utf8(card, 3));        // country
        // With all four fields filled this reads like "20m  RST 59  rcvd 57  100 W".
        add_line(label, joined({field_utf8(card, 2), with("RST ", field_utf8(card, 6)),
                                with("rcvd ", field_utf8(card, 7)), with("", field_utf8(card, 8), " W")}));
    } else {
        add_line(label, field_utf8(card, 1), true);  // call sign
        add_line(label, field_utf8(card, 2));        // operator
        add_line(label, field_utf8(card, 3));        // QTH
        add_line(label, with("QSO ", field_utf8(card, 0)));
        add_line(label, with("Radio ", field_utf8(card, 5)));
    }
    return label;
}

// Options are told apart by address, not by name. The output option is let through here, and the
// first other one found ends the program.
void refuse_label_options_alone() {
    for (const plat::ProgramOption& o : label_options)
        if (&o != &labels_option && &o != &output_option && given(o))
            fail_line(std::string(o.name) + " goes with --labels", bad_option);
}

// Does not return: it ends the program with 0 or a failure's code. The module, the fonts and the
// edition are checked before any card is read.
void print_labels(std::string_view name) {
    const Settings s = read_settings(name);
    std::string error;
    const lb::LabelServices* services = plat::label_services_from_module(&error);
    if (services == nullptr) fail_line(error, bad_option);
    if (!services->fonts_ready(&error)) fail_line(error, nothing_to_print);
    // 3 minus the edition's number names the other one: 1 gives 2, and 2 gives 1.
    if (of_other_edition(s.record_name, s.index_name))
        fail_line(s.record_name + ": cards of edition " + std::to_string(3 - ed::number) + ", for cardconv" +
                      std::to_string(3 - ed::number),
                  5);

    // Only numbers and keys are kept from this pass, so memory does not grow with whole records.
    Chosen chosen = s.key ? matching_cards(s) : every_card(s);
    if (chosen.cards.empty())
        fail_line(s.key ? "no card of " + s.record_name + " matches " + option_value(match_option)
                        : s.record_name + " holds no card",
                  nothing_to_print);
    if (s.bureau) sort_for_bureau(chosen);

    Output out;
    if (s.cups) {
        bool unknown = false;
        out.queue.reset(services->open_queue(&s.queue, &unknown, &error));
        // A queue name that is not known is the user's mistake; any other failure is reported as a
        // printer that is not ready.
        if (!out.queue) fail_line(error, unknown ? bad_option : printer_not_ready);
        // The job is begun before the writer exists, so write_out never sends bytes to a queue
        // without a job.
        if (!out.queue->begin(s.base + " labels", s.sheet->a4, &error)) fail_line(error, printer_not_ready);
    } else {
        open_file_output(s, out);
    }
    // The writer is given the address of this job and of out, so both are declared before it and
    // outlive it.
    const lb::Job job{s.sheet, s.start, s.base + " labels", plat::program_name()};
    std::unique_ptr<lb::LabelWriter> writer(services->make_writer(&job, lb::Sink{&out, write_out}, &error));
    if (!writer) fail_line(error, bad_option);

    dos::File cards;
    dos::assign(cards, s.record_name);
    // The unit is one record, so seek_unit can take a card's number directly.
    dos::open_file_reading(cards, ed::record_size);
    // Stays true only while the open, each read and each label have succeeded; the first failure
    // ends the loop and skips finish.
    bool whole = dos::io_status() == 0;
    records::DataRecord card{};
    for (std::size_t i = 0; whole && i < chosen.cards.size(); ++i) {
        dos::seek_unit(cards, chosen.cards[i]);
        dos::read_unit(cards, card.data());
        whole = dos::io_status() == 0 && writer->add(label_of(card));
    }
    if (cards.fd >= 0) dos::close_file(cards);
    whole = whole && writer->finish();
    // Asked while the writer still exists. It is destroyed before the job is ended or the file put
    // in place, so it can add nothing afterwards.
    const int sheets = writer->sheets();
    writer.reset();
    if (s.cups) {
        if (!whole) {
            // The job is cancelled, so that a part of the labels is not ended as if it were the
            // whole.
            out.queue->cancel();
            const std::string line = dos::failure_line();
            // A pending status means a card could not be read; without one, the queue is named as
            // the cause.
            fail_line("the labels of " + s.record_name + " were not printed: " +
                          (dos::io_status() != 0
                               ? line
                               : "the CUPS printer " + out.queue->name() + " stopped taking them"),
                      dos::io_status() != 0 ? dos::io_status() : printer_not_ready);
        }
        if (!out.queue->end(&error)) fail_line(error, printer_not_ready);
    } else {
        // finish may leave less than a full block in the buffer, so it is flushed here, before
        // finish_copy puts the file in place.
        if (!whole || !flush_file(out)) give_up_file(out, s.record_name);
        out.written = dos::finish_copy(out.copy);
        // Renamed, but the folder was not flushed: the new file stays in place.
        if (out.written.end == dos::CopyEnd::unflushed) fail_line(out.written.line, out.written.code);
        if (!out.written.done()) give_up_file(out, s.record_name);
    }
    const std::size_t n = chosen.cards.size();
    std::string line = std::to_string(n) + (n == 1 ? " label" : " labels") + " on " + std::to_string(sheets) +
                       (sheets == 1 ? " sheet" : " sheets") + " of " + std::string(s.sheet->name);
    if (s.cups)
        line += " sent to the CUPS printer " + out.queue->name() + ", which is " + out.queue->state_words();
    else
        line += " in " + s.pdf_name;
    // The result goes to standard output, while failures go to standard error.
    plat::write_stdout(line + "\n");
    plat::exit_program(0);
}

}  // namespace cardconv

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig, loaded by Pango on a thread of its own, keeps a few hundred
// bytes of its configuration unreachable: not ours to free, and not a leak
// of the labels.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Keeps the leak checker from listing the suppressions it used, which would otherwise mix with the
// program's own messages.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
