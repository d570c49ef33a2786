#include "cardconv/convert.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cardconv/screens.h"
#include "cardconv/state.h"
#include "cardconv/text_layout.h"
#include "cardconv/texts.h"
#include "common/dialogs/dialogs.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/names.h"
#include "common/pairstore/scan.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardconv {

namespace t = texts::cardconv;
namespace ed = records::edition;
using namespace screen;

namespace {

// Cards read in one call, and text written in one call: the memory of a
// conversion does not grow with the card file.
constexpr std::int32_t cards_per_read = 64;
constexpr std::size_t write_block = 256 * 1024;

[[noreturn]] void fail_line(const std::string& line, int code) {
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), line.c_str());
    std::fflush(stderr);
    plat::exit_program(code);
}

// The status of a failed step; the files opened so far closed again and the
// work file removed when this run made it, the status as the failing step
// left it.
std::uint16_t give_up(dos::File& record_file, dos::File& work, bool made, std::string* failure) {
    if (failure != nullptr) *failure = dos::failure_line();
    const std::uint16_t code = dos::io_result();
    if (record_file.fd >= 0) dos::close_file(record_file);
    if (work.fd >= 0) dos::close_file(work);
    if (made) dos::erase_file(work);
    dos::io_result();
    return code;
}

std::uint16_t refuse(std::string* failure, std::string line) {
    if (failure != nullptr) *failure = std::move(line);
    return 5;
}

std::string base_of(const std::string& record_name) { return record_name.substr(0, record_name.rfind('.')); }

}  // namespace

std::string work_name(std::string_view text_name) { return pairstore::work_name(text_name); }

bool of_other_edition(const std::string& record_name, const std::string& index_name) {
    return pairstore::of_other_edition(records::own_edition(), record_name, index_name);
}

std::uint16_t write_text_file(dos::File& record_file, std::string_view text_name, std::string* failure) {
    const std::uint16_t earlier = dos::io_result();
    if (of_other_edition(record_file.name, pairstore::index_name_of(base_of(record_file.name))))
        return refuse(failure, record_file.name + ": cards of edition " + std::to_string(3 - ed::number) +
                                   ", for cardconv" + std::to_string(3 - ed::number));
    // Where the text goes: the file itself or a link's target, and only
    // when this user could write it there in place.
    const std::string target = dos::replace_point(text_name);
    if (target.empty()) {
        if (failure != nullptr) *failure = dos::failure_line();
        return dos::io_result();
    }
    dos::set_io_status(earlier);
    dos::File work;
    dos::assign(work, work_name(text_name));
    std::int32_t cards = 0;
    if (!pairstore::open_cards(records::own_edition(), record_file, cards))
        return give_up(record_file, work, false, failure);
    // A file under the work name is never taken over: it may be anyone's.
    const dos::Standing there = dos::standing(work.name);
    if (dos::io_status() != 0) return give_up(record_file, work, false, failure);
    if (there != dos::Standing::missing) {
        give_up(record_file, work, false, nullptr);
        return refuse(failure, work.name + " is in the way (a file this program did not make)");
    }
    dos::create_work_text(work);
    if (dos::io_status() != 0) {
        // Made, but a step after the open failed: the file is this run's.
        const bool made = work.fd >= 0;
        return give_up(record_file, work, made, failure);
    }

    // Neither buffer is cleared first: both are written before they are read,
    // and an empty card file touches neither.
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(cards_per_read) * ed::record_size);
    // Laid out in place: a block of text and the chunk of cards that crosses it.
    const auto text = std::make_unique_for_overwrite<char[]>(write_block + cards_per_read * block_limit);
    char* end = text.get();
    for (std::int32_t done = 0; done < cards;) {
        const std::int32_t n = std::min(cards_per_read, cards - done);
        if (!pairstore::read_cards(record_file, chunk.get(), n)) {
            // Cut short by another program's write that was taken back: the
            // cards that are there now are converted.
            const std::int32_t now = dos::io_status() == 100 ? pairstore::cards_now(record_file) : cards;
            if (now >= cards) return give_up(record_file, work, true, failure);
            dos::io_result();
            cards = now;
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i)
            end = lay_out_block(chunk.get() + static_cast<std::size_t>(i) * ed::record_size, end);
        done += n;
        const auto size = static_cast<std::size_t>(end - text.get());
        if (size >= write_block || done == cards) {
            dos::write_text(work, std::string_view(text.get(), size));
            if (dos::io_status() != 0) return give_up(record_file, work, true, failure);
            end = text.get();
        }
    }
    // What a file cut short by another program left unwritten.
    if (end != text.get()) {
        dos::write_text(work, std::string_view(text.get(), static_cast<std::size_t>(end - text.get())));
        if (dos::io_status() != 0) return give_up(record_file, work, true, failure);
    }
    dos::close_file(record_file);
    if (dos::io_status() != 0) return give_up(record_file, work, true, failure);
    // Closing flushes what was written to the disk; only then does it
    // replace the text file, and the folder is flushed.
    dos::close_file(work);
    if (dos::io_status() != 0) return give_up(record_file, work, true, failure);
    dos::replace_file_at(work, target);
    if (dos::io_status() != 0) {
        // Renamed, but the folder was not flushed: the new file is in place
        // and must not be removed as a work file.
        if (work.name != work_name(text_name)) {
            if (failure != nullptr) *failure = dos::failure_line();
            return dos::io_result();
        }
        return give_up(record_file, work, true, failure);
    }
    return 0;
}

void convert_to_text() {
    dos::assign(state.record_file, state.record_name);
    if (!can_open_record_file(state.record_file)) {
        beep();
        panel(180, 100, 460, 225, 8, 7, 0, 3);
        set_ink(colour::blue);
        draw_text(centre_x(t::cannot_open_1), 125, t::cannot_open_1);
        draw_text(centre_x(t::cannot_open_2), 148, t::cannot_open_2);
        wait_for_enter();
        return;
    }
    dos::assign(state.text_file, state.text_name);
    panel(170, 100, 470, 205, 8, 7, 0, 5);
    set_ink(colour::yellow);
    draw_text(centre_x(t::working), 145, t::working);
    std::string failure;
    const std::uint16_t code = write_text_file(state.record_file, state.text_name, &failure);
    // As a guarded step: the program ends with the code. The text file is
    // still the one that was there before.
    if (code != 0) fail_line(failure, code);
    panel(190, 120, 450, 225, 7, 15, 0, 1);
    set_ink(colour::yellow);
    draw_text(centre_x(t::done), 145, t::done);
    wait_for_enter();
}

bool valid_base_name(std::string_view name) {
    return pairstore::pair_base(name).rule == pairstore::NameRule::pair && pairstore::plain_base_name(name);
}

std::string record_name_for(std::string_view base) {
    std::string name(base);
    name += ".DTA";
    if (name.size() > text_limit) name.resize(text_limit);
    dialogs::upcase_ascii_letters(name);
    return name;
}

void convert_without_screen(std::string_view name) {
    std::string record_name = ed::default_record_file;
    std::string text_name = record_name.substr(0, record_name.find('.'));
    if (!name.empty()) {
        if (pairstore::pair_base(name).rule == pairstore::NameRule::reserved)
            fail_line("--convert=" + std::string(name) +
                          ": TEMP is kept for the work files of a deletion; rename TEMP.DTA and TEMP.IDX to "
                          "convert that pair",
                      253);
        if (!valid_base_name(name))
            fail_line("--convert=" + std::string(name) +
                          ": not a card file's base name (1 to 8 letters and digits, no path, no extension)",
                      253);
        record_name = record_name_for(name);
        text_name = std::string(name);
    }
    dos::io_result();
    const bool text_there = dos::file_exists(text_name);
    dos::io_result();
    dos::File record_file;
    dos::assign(record_file, record_name);
    std::string failure;
    const std::uint16_t code = write_text_file(record_file, text_name, &failure);
    if (code != 0)
        fail_line(record_name + " was not converted to " + text_name + ": " + failure + "; " +
                      (text_there ? text_name + " is as it was" : "no text file was made"),
                  code);
    plat::exit_program(0);
}

}  // namespace cardconv
