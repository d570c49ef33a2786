#include "common/pairstore/repair.h"

#include <algorithm>
#include <string_view>

#include "common/pairstore/names.h"

namespace pairstore {

namespace {

// Cards read at a time.
constexpr std::int64_t cards_per_read = 64;
// Bytes given to one write of a work file.
constexpr std::size_t write_block = 256 * 1024;

void write_all(dos::File& work, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t done = 0; done < count && dos::io_status() == 0; done += write_block) {
        const std::size_t n = std::min(write_block, count - done);
        dos::write_text(work, std::string_view(reinterpret_cast<const char*>(bytes) + done, n));
    }
}

// Closes what is still open without touching the status a failure reports.
void close_quietly(dos::File& file) {
    if (file.fd < 0) return;
    const std::uint16_t kept = dos::io_result();
    dos::close_file(file);
    dos::set_io_status(kept);
}

// Drops a work file that will not be used; its failure changes nothing.
void drop_work(dos::File& work) {
    const std::uint16_t kept = dos::io_result();
    close_quietly(work);
    dos::erase_file(work);
    dos::set_io_status(kept);
}

// Puts the closed, whole work file in the place of `target`: where a link
// of that name points, the link kept, and only where the file could be
// written in place.
std::string put_in_place(dos::File& work, const std::string& target, const std::string& kept) {
    dos::close_file(work);
    std::string at;
    if (dos::io_status() == 0) at = dos::replace_point(target);
    if (dos::io_status() == 0) dos::replace_file_at(work, at);
    if (dos::io_status() == 0) return {};
    if (!at.empty() && work.name == at)
        return dos::failure_line() + "; " + target + " is written anew, but the folder may not hold it yet";
    const std::string line = dos::failure_line() + "; " + kept;
    drop_work(work);
    return line;
}

}  // namespace

namespace {

// The work file made new; a file already under its name is someone else's
// and is neither written through nor removed: "" or the refusal.
std::string make_work(dos::File& work, const std::string& target, const std::string& kept) {
    dos::assign(work, work_name(target));
    const dos::Standing there = dos::standing(work.name);
    if (dos::io_status() == 0 && there != dos::Standing::missing)
        return work.name + ": is in the way (a file cardcheck did not make); " + kept;
    if (dos::io_status() == 0) dos::create_work_text(work);
    if (dos::io_status() == 0) return {};
    if (work.fd >= 0) dos::close_file(work);
    const std::string line = dos::failure_line() + "; " + kept;
    dos::io_result();
    return line;
}

}  // namespace

std::string replace_whole(const std::string& target, const std::uint8_t* bytes, std::size_t count,
                          const std::string& kept) {
    dos::File work;
    if (std::string refused = make_work(work, target, kept); !refused.empty()) return refused;
    write_all(work, bytes, count);
    if (dos::io_status() != 0) {
        const std::string line = dos::failure_line() + "; " + kept;
        drop_work(work);
        return line;
    }
    return put_in_place(work, target, kept);
}

std::string cut_partial_card(const Edition& e, const std::string& card_name, std::int64_t card_bytes) {
    const std::string kept = card_name + " is left as it was";
    const std::int64_t cards = card_bytes / e.record_size;
    dos::File file, work;
    auto fail = [&](const std::string& line) {
        close_quietly(file);
        if (work.fd >= 0) drop_work(work);
        return line;
    };
    dos::assign(file, card_name);
    dos::open_text(file);
    if (dos::io_status() != 0) return fail(dos::failure_line());
    const std::int64_t size = dos::file_size(file);
    if (dos::io_status() != 0) return fail(dos::failure_line());
    if (size != card_bytes) return fail(card_name + ": changed while it was checked; nothing cut");
    if (std::string refused = make_work(work, card_name, kept); !refused.empty()) {
        close_quietly(file);
        return refused;
    }
    Bytes chunk(static_cast<std::size_t>(cards_per_read * e.record_size));
    for (std::int64_t first = 0; first < cards && dos::io_status() == 0; first += cards_per_read) {
        const std::size_t bytes =
            static_cast<std::size_t>(std::min(cards_per_read, cards - first) * e.record_size);
        dos::read_block(file, chunk.data(), bytes);
        if (dos::io_status() == 0) write_all(work, chunk.data(), bytes);
    }
    if (dos::io_status() == 0) dos::close_file(file);
    if (dos::io_status() != 0) return fail(dos::failure_line() + "; " + kept);
    const std::string line = put_in_place(work, card_name, kept);
    if (!line.empty()) return fail(line);
    return {};
}

}  // namespace pairstore
