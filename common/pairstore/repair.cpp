/*
 * Rewrites a file of the pair by filling a work copy beside it and then putting that copy in its
 * place. The new content comes either from memory in one write or from the card file itself, read
 * in blocks up to its last whole card. Both ways go through the same order of begin, write and
 * finish, and stop at the first step that is not done. The caller gets an empty string for
 * success, else one line saying what failed and how the target stands.
 */
#include "common/pairstore/repair.h"

#include <algorithm>
#include <string_view>

#include "common/pairstore/answer.h"
#include "common/pairstore/names.h"
#include "platform/core/whole_file.h"

namespace pairstore {

namespace {

// Cards read at a time.
constexpr std::int64_t cards_per_read = 64;

// Closes what is still open without touching the status a failure reports.
void close_quietly(dos::File& file) {
    if (file.fd >= 0) dos::code_of([&] { dos::close_file(file); });
}

// The checker's line for a copy that did not take the target's place.
std::string line_of(const dos::CopyAnswer& a, const dos::NewCopy& copy, const std::string& target,
                    const std::string& kept) {
    switch (a.end) {
        case dos::CopyEnd::done:
            return {};
        case dos::CopyEnd::in_the_way:
            return copy.work.name + ": is in the way (a file cardcheck did not make); " + kept;
        // The new content is already in place here, so `kept`, which says the target was left
        // alone, would be untrue and is not added.
        case dos::CopyEnd::unflushed:
            return a.line + "; " + target + " is written anew, but the folder may not hold it yet";
        case dos::CopyEnd::not_made:
        case dos::CopyEnd::failed:
            break;
    }
    return a.line + "; " + kept;
}

// The copy's place found and its work file made, beside the target.
dos::CopyAnswer begin(dos::NewCopy& copy, const std::string& target) {
    if (dos::CopyAnswer a = dos::place_copy(copy, target); !a.done()) return a;
    return dos::begin_copy(copy, work_name(target));
}

}  // namespace

std::string replace_whole(const std::string& target, const std::uint8_t* bytes, std::size_t count,
                          const std::string& kept) {
    dos::NewCopy copy;
    dos::CopyAnswer a = begin(copy, target);
    if (a.done()) a = dos::write_copy(copy, std::string_view(reinterpret_cast<const char*>(bytes), count));
    if (a.done()) a = dos::finish_copy(copy);
    return line_of(a, copy, target, kept);
}

std::string cut_partial_card(const Edition& e, const std::string& card_name, std::int64_t card_bytes) {
    const std::string kept = card_name + " is left as it was";
    // Whole cards only, as the division rounds down: 2000 bytes at 676 a card give 2 cards, so
    // 1352 bytes are copied and 648 dropped.
    const std::int64_t cards = card_bytes / e.record_size;
    dos::File file;
    dos::NewCopy copy;
    // Callers build the line first, so line_of has read the copy's name before the copy is
    // dropped.
    auto fail = [&](const std::string& line) {
        close_quietly(file);
        dos::drop_copy(copy);
        return line;
    };
    dos::assign(file, card_name);
    Steps steps;
    std::int64_t size = 0;
    if (!steps.run([&] { dos::open_text(file); }) || !steps.run([&] { size = dos::file_size(file); }))
        return fail(steps.line);
    if (size != card_bytes) return fail(card_name + ": changed while it was checked; nothing cut");
    if (const dos::CopyAnswer a = begin(copy, card_name); !a.done())
        return fail(line_of(a, copy, card_name, kept));
    Bytes chunk(static_cast<std::size_t>(cards_per_read * e.record_size));
    // The last block may be smaller: 130 cards are read as 64, 64 and 2. With no whole card the
    // loop is passed over and an empty copy is finished.
    for (std::int64_t first = 0; first < cards; first += cards_per_read) {
        const std::size_t bytes =
            static_cast<std::size_t>(std::min(cards_per_read, cards - first) * e.record_size);
        if (!steps.run([&] { dos::read_block(file, chunk.data(), bytes); }))
            return fail(steps.line + "; " + kept);
        const dos::CopyAnswer a =
            dos::write_copy(copy, std::string_view(reinterpret_cast<const char*>(chunk.data()), bytes));
        if (!a.done()) return fail(line_of(a, copy, card_name, kept));
    }
    if (!steps.run([&] { dos::close_file(file); })) return fail(steps.line + "; " + kept);
    const dos::CopyAnswer a = dos::finish_copy(copy);
    if (!a.done()) return fail(line_of(a, copy, card_name, kept));
    return {};
}

}  // namespace pairstore
