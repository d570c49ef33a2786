#include "cardconv/export_file.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cardconv/text_layout.h"
#include "cardconv/text_utf8.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/names.h"
#include "common/pairstore/scan.h"
#include "common/records/edition.h"
#include "common/records/record_files.h"
#include "platform/core/whole_file.h"

namespace cardconv {

namespace ed = records::edition;

namespace {

// Cards read in one call, and text written in one call: the memory of a
// conversion does not grow with the card file.
constexpr std::int32_t cards_per_read = 64;
constexpr std::size_t write_block = 256 * 1024;

// The status of a failed step; the card file closed again and the work
// file removed, the status as the failing step left it.
std::uint16_t give_up(dos::File& record_file, dos::NewCopy& copy, std::string* failure) {
    if (failure != nullptr) *failure = dos::failure_line();
    const std::uint16_t code = dos::io_result();
    if (record_file.fd >= 0) dos::close_file(record_file);
    dos::drop_copy(copy);
    dos::io_result();
    return code;
}

std::uint16_t refuse(std::string* failure, std::string line) {
    if (failure != nullptr) *failure = std::move(line);
    return 5;
}

std::string base_of(const std::string& record_name) { return record_name.substr(0, record_name.rfind('.')); }

bool has_folder(std::string_view name) { return name.find('/') != std::string_view::npos; }

// The most bytes one card takes in the request's format.
std::size_t card_room(const ExportRequest& r) {
    if (r.format != exchange::Format::text) return exchange::card_limit(records::own_edition());
    return r.utf8 ? block_limit_utf8 : block_limit;
}

}  // namespace

bool replaces_the_pair(const std::string& target, const std::string& record_name) {
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    };
    const std::string index_name = pairstore::index_name_of(base_of(record_name));
    // In this folder a name is found without regard to case, as DOS finds it.
    if (target.find('/') == std::string::npos &&
        (upper(target) == upper(record_name) || upper(target) == upper(index_name)))
        return true;
    for (std::string name : {record_name, index_name}) {
        for (int lower = 0; lower < 2; ++lower) {
            if (lower == 1)
                for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            std::error_code error;
            if (std::filesystem::equivalent(target, name, error)) return true;
        }
    }
    return false;
}

std::string export_work_name(std::string_view target_given, std::string_view target_found) {
    if (has_folder(target_given)) return pairstore::work_name(target_found);
    return pairstore::work_name(target_given);
}

std::uint16_t write_export(dos::File& record_file, const ExportRequest& request, ExportResult& result,
                           std::string* failure) {
    const std::uint16_t earlier = dos::io_result();
    if (pairstore::of_other_edition(records::own_edition(), record_file.name,
                                    pairstore::index_name_of(base_of(record_file.name))))
        return refuse(failure, record_file.name + ": cards of edition " + std::to_string(3 - ed::number) +
                                   ", for cardconv" + std::to_string(3 - ed::number));
    // Where the file goes: the file itself or a link's target, and only
    // when this user could write it there in place.
    dos::NewCopy copy;
    auto answer = [&](const dos::CopyAnswer& a) {
        if (failure != nullptr) *failure = a.line;
        return a.code;
    };
    if (const dos::CopyAnswer a = dos::place_copy(copy, request.target, has_folder(request.target));
        !a.done())
        return answer(a);
    const std::string& target = copy.place;
    // A link planted under the target's name never turns the cards into text.
    if (replaces_the_pair(target, record_file.name))
        return refuse(failure, request.target + " stands for " + record_file.name +
                                   " or its index (a link to it); the cards are never written over");
    dos::set_io_status(earlier);
    std::int32_t cards = 0;
    // The copy's own failures have dropped it already; the card file's
    // drop it in give_up.
    auto give_up_copy = [&](const dos::CopyAnswer& a) {
        if (record_file.fd >= 0) {
            dos::close_file(record_file);
            dos::io_result();
        }
        return answer(a);
    };
    auto give_up_cards = [&]() { return give_up(record_file, copy, failure); };
    if (!pairstore::open_cards(records::own_edition(), record_file, cards)) return give_up_cards();
    if (const dos::CopyAnswer a = dos::begin_copy(copy, export_work_name(request.target, target)); !a.done())
        return give_up_copy(a);

    const pairstore::Edition& e = records::own_edition();
    const std::size_t room = card_room(request);
    // Neither buffer is cleared first: both are written before they are read,
    // and an empty card file touches neither.
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(cards_per_read) * ed::record_size);
    // Laid out in place: a block of text and the chunk of cards that crosses it.
    std::string text;
    text.reserve(write_block + cards_per_read * room);
    std::int64_t unknown = 0;
    const std::string source = record_file.name;
    exchange::write_head(request.format, e, source, text);
    dos::CopyAnswer written;
    auto flush_text = [&]() {
        written = dos::write_copy(copy, text);
        text.clear();
        return written.done();
    };
    for (std::int32_t done = 0; done < cards;) {
        const std::int32_t n = std::min(cards_per_read, cards - done);
        if (!pairstore::read_cards(record_file, chunk.get(), n)) {
            // Cut short by another program's write that was taken back: the
            // cards that are there now are converted.
            const std::int32_t now = dos::io_status() == 100 ? pairstore::cards_now(record_file) : cards;
            if (now >= cards) return give_up_cards();
            dos::io_result();
            cards = now;
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t* card = chunk.get() + static_cast<std::size_t>(i) * ed::record_size;
            if (request.format == exchange::Format::text) {
                const std::size_t old = text.size();
                text.resize(old + room);
                char* const end = request.utf8 ? lay_out_block_utf8(card, text.data() + old, unknown)
                                               : lay_out_block(card, text.data() + old);
                text.resize(static_cast<std::size_t>(end - text.data()));
                ++result.counts.cards;
            } else {
                exchange::write_card(request.format, e, card, text, result.counts);
            }
        }
        done += n;
        if ((text.size() >= write_block || done == cards) && !flush_text()) return give_up_copy(written);
    }
    result.counts.unknown_codes += unknown;
    exchange::write_tail(request.format, text);
    // What a file cut short by another program left unwritten, and the tail.
    if (!text.empty() && !flush_text()) return give_up_copy(written);
    dos::close_file(record_file);
    if (dos::io_status() != 0) return give_up_cards();
    if (const dos::CopyAnswer a = dos::finish_copy(copy); !a.done()) return answer(a);
    result.written = target;
    return 0;
}

}  // namespace cardconv
