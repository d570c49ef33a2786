#include "tools/cardcheck/history_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "common/letters/letters.h"
#include "common/pairstore/append.h"
#include "common/pairstore/edition_rule.h"
#include "common/pairstore/history.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"
#include "tools/cardcheck/cardcheck.h"

namespace cardcheck {

namespace {

using pairstore::HistoryCard;
using pairstore::HistoryReader;

// Why a command stopped: one line on standard error, exit code 2.
struct Refusal {
    // Without the "cardcheck: " prefix and the line end, which reported adds.
    std::string line;
};

// The call sign: the first field of an edition 2 card; edition 1 cards
// begin with the date of the contact and hold the call sign second.
const records::Field& call_sign_field(const pairstore::Edition& e) { return e.fields[e.number == 1 ? 1 : 0]; }

// In UTF-8 for the terminal and other programs, added to `to`; a byte that
// stands for no letter becomes U+FFFD and is counted in `unknown`.
void add_call_sign(std::string& to, const pairstore::Edition& e, const std::uint8_t* card, int& unknown) {
    const records::Field& call = call_sign_field(e);
    const int n = pairstore::text_length(card, call);
    const auto* text = reinterpret_cast<const char*>(card + call.offset + 1);
    letters::append_utf8(to, std::string_view(text, static_cast<std::size_t>(n)), unknown);
}

std::string call_sign_of(const pairstore::Edition& e, const pairstore::Bytes& card) {
    std::string to;
    int unknown = 0;
    add_call_sign(to, e, card.data(), unknown);
    return to;
}

// "00" to "99": two digits of a stamp in one step.
constexpr auto two_digit_table = [] {
    std::array<char, 200> t{};
    for (int v = 0; v < 100; ++v) {
        t[static_cast<std::size_t>(2 * v)] = static_cast<char>('0' + v / 10);
        t[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
    }
    return t;
}();

// The last two decimal digits of `value` (not negative) at `at`; the end.
char* put_two(char* at, int value) {
    const char* d = two_digit_table.data() + 2 * (value % 100);
    at[0] = d[0];
    at[1] = d[1];
    return at + 2;
}

// The longest line: its number, stamp and kind, and a call sign of a whole
// field in UTF-8; or the damaged line.
constexpr std::size_t line_room = 64 + letters::utf8_room(255);

// One line a card at `at`, which has line_room bytes; the end. A listing of
// a full history has 32,767.
char* put_line(char* at, std::int32_t number, const HistoryReader& h, const HistoryCard& c, int& unknown) {
    at = std::to_chars(at, at + 12, number).ptr;
    if (!c.sound) {
        constexpr std::string_view damaged = "  damaged: its checksum does not match; it cannot be put back";
        return std::copy(damaged.begin(), damaged.end(), at);
    }
    // "  2024-05-01 17:30:05  deleted    "
    *at++ = ' ';
    *at++ = ' ';
    at = put_two(at, c.year / 100);
    at = put_two(at, c.year);
    *at++ = '-';
    at = put_two(at, c.month);
    *at++ = '-';
    at = put_two(at, c.day);
    *at++ = ' ';
    at = put_two(at, c.hour);
    *at++ = ':';
    at = put_two(at, c.minute);
    *at++ = ':';
    at = put_two(at, c.second);
    const std::string_view kind =
        c.kind == pairstore::ChangeKind::deletion ? "  deleted    " : "  corrected  ";
    at = std::copy(kind.begin(), kind.end(), at);
    const records::Field& call = call_sign_field(*h.edition);
    const int n = pairstore::text_length(c.bytes, call);
    const auto* text = reinterpret_cast<const char*>(c.bytes + call.offset + 1);
    return letters::put_utf8(std::string_view(text, static_cast<std::size_t>(n)), at, unknown);
}

// The history opened and told apart; refused when it cannot be read, is
// not a history, or is not of the edition asked for.
void open_checked(const std::string& name, int edition, HistoryReader& h) {
    if (const auto opened = pairstore::open_history(name, h); opened.is(pairstore::Opening::failed))
        throw Refusal{opened.line};
    if (h.state == HistoryReader::State::not_history)
        throw Refusal{name + ": not a history of cards; left as it is"};
    if (edition != 0 && h.edition != nullptr && h.edition->number != edition)
        throw Refusal{name + ": a history of edition " + std::to_string(h.edition->number) +
                      " cards, not of edition " + std::to_string(edition)};
}

// Closes the history however the scope is left, also when a Refusal is thrown while cards are
// being read.
struct Closer {
    HistoryReader& h;
    ~Closer() { pairstore::close_history(h); }
};

int list(const std::string& base, int edition, std::ostream& out, std::ostream& err) {
    const std::string name = pairstore::history_name_of(pairstore::record_name_of(base));
    HistoryReader h;
    open_checked(name, edition, h);
    Closer closer{h};
    if (h.state == HistoryReader::State::missing) {
        out << name << ": no history here; no card was deleted or corrected since it was removed\n";
        return 0;
    }
    bool damaged = false;
    int unknown = 0;
    HistoryCard c;
    // Written some KiB at a time, laid out in place.
    constexpr std::size_t block = 64 * 1024;
    const auto lines = std::make_unique_for_overwrite<char[]>(block + line_room);
    char* at = lines.get();
    for (std::int32_t n = 0; n < h.count; ++n) {
        if (const auto read = pairstore::read_history_card(h, n, c, false);
            read.is(pairstore::Reading::failed)) {
            out.write(lines.get(), at - lines.get());
            throw Refusal{read.line};
        }
        damaged = damaged || !c.sound;
        at = put_line(at, n + 1, h, c, unknown);
        *at++ = '\n';
        if (static_cast<std::size_t>(at - lines.get()) >= block) {
            out.write(lines.get(), at - lines.get());
            at = lines.get();
        }
    }
    out.write(lines.get(), at - lines.get());
    if (unknown > 0) {
        out.flush();
        err << "cardcheck: " << name << ": " << unknown << (unknown == 1 ? " byte stands" : " bytes stand")
            << " for no letter; listed as U+FFFD\n";
    }
    if (h.cut_short > 0)
        out << name << ": the last " << h.cut_short
            << " bytes are a card whose keeping was stopped; the pair did not change then\n";
    if (h.count == 0) {
        out << name << ": holds no cards\n";
    } else {
        out << name << ": " << h.count << (h.count == 1 ? " card" : " cards") << " of edition "
            << h.edition->number << " kept\n";
    }
    return damaged ? 1 : 0;
}

// A card number as typed: 1 up to the history's count.
std::int32_t card_number(const std::string& typed, std::int32_t count, const std::string& name) {
    // Nine digits at most, up to 999999999, fit a long of 32 bits, so stol below can neither
    // overflow nor meet text it cannot read. Signs, spaces and an empty number are refused here.
    bool digits = !typed.empty() && typed.size() <= 9;
    for (const char c : typed) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw Refusal{"--restore=" + typed + ": not a card number; give one from --history"};
    const long number = std::stol(typed);
    // 0 passes the digit test and is refused here; with an empty history every number is.
    if (number < 1 || number > count)
        throw Refusal{"--restore=" + typed + ": " + name + " holds " +
                      (count == 0 ? std::string("no cards") : "cards 1 to " + std::to_string(count)) +
                      "; nothing written"};
    return static_cast<std::int32_t>(number);
}

// One step of a command; a failure refuses it with the step's own line
// and `then` after it.
template <class Call>
void step(Call&& call, std::string_view then = {}) {
    if (const std::uint16_t code = dos::code_of(std::forward<Call>(call)); code != dos::code::none)
        throw Refusal{dos::failure_line(code) + std::string(then)};
}

bool exists(const std::string& name) {
    bool there = false;
    step([&] { there = dos::file_exists(name); });
    return there;
}

// The pair's edition by the store's rule, the one asked for, or the card's
// own when the pair is empty.
const pairstore::Edition& pair_edition(const std::string& base, int edition, const pairstore::Edition& card) {
    const std::string card_name = pairstore::record_name_of(base),
                      index_name = pairstore::index_name_of(base);
    if (!exists(card_name))
        throw Refusal{card_name + ": no such card file " + in_this_folder() + "; nothing written"};
    if (!exists(index_name))
        throw Refusal{index_name + ": no such index file " + in_this_folder() +
                      " (--repair writes it); nothing written"};
    using Answer = pairstore::EditionChoice::Answer;
    pairstore::EditionChoice c;
    const std::uint16_t code =
        dos::code_of([&] { c = pairstore::choose_edition(edition, card_name, index_name); });
    switch (c.answer) {
        case Answer::edition:
            return *c.edition;
        case Answer::empty:
            return card;
        case Answer::other_edition:
            throw Refusal{card_name + ": cards of edition " + std::to_string(c.edition->number) +
                          ", not of edition " + std::to_string(edition) + "; nothing written"};
        case Answer::unread:
            throw Refusal{dos::failure_line(code) + "; nothing written"};
        case Answer::untold:
            break;
    }
    throw Refusal{base +
                  ": the sizes of its files do not tell the edition; name it with --edition=1 or "
                  "--edition=2; nothing written"};
}

// The number, from 0, of the first whole card of the open card file that
// holds exactly `card`, or -1. A read that fails refuses the restore.
std::int32_t card_already_there(dos::File& cards, const pairstore::Edition& e, const pairstore::Bytes& card) {
    constexpr std::int32_t per_read = 64;
    std::int32_t count = 0;
    step([&] { count = dos::file_size(cards); }, "; nothing written");
    const auto R = static_cast<std::size_t>(e.record_size);
    pairstore::Bytes block(static_cast<std::size_t>(per_read) * R);
    step([&] { dos::seek_unit(cards, 0); }, "; nothing written");
    for (std::int32_t first = 0; first < count; first += per_read) {
        const std::int32_t n = std::min(per_read, count - first);
        step([&] { dos::read_block(cards, block.data(), static_cast<std::size_t>(n)); }, "; nothing written");
        for (std::int32_t i = 0; i < n; ++i)
            if (std::equal(card.begin(), card.end(), block.begin() + static_cast<long>(i * R)))
                return first + i;
    }
    return -1;
}

int restore(const std::string& base, const std::string& typed, int edition, bool again, std::ostream& out) {
    const std::string name = pairstore::history_name_of(pairstore::record_name_of(base));
    HistoryReader h;
    open_checked(name, edition, h);
    HistoryCard c;
    {
        Closer closer{h};
        if (h.state == HistoryReader::State::missing)
            throw Refusal{name + ": no history here; nothing written"};
        const std::int32_t n = card_number(typed, h.count, name);
        if (const auto read = pairstore::read_history_card(h, n - 1, c); read.is(pairstore::Reading::failed))
            throw Refusal{read.line};
        if (!c.sound) throw Refusal{name + ": card " + typed + " is damaged; nothing written"};
    }
    // Held from the markers' look to the card's last byte: no deletion of
    // another program starts or ends in between.
    pairstore::set_lock_file_like(pairstore::record_name_of(base));
    const pairstore::WriteLock lock;
    if (lock.busy()) throw Refusal{busy_line(base)};
    // A deletion's marker says its copies of the pair may still take the
    // pair's place: a card appended now would go with the old files.
    for (const char* marker : {pairstore::begun_marker_name, pairstore::renames_marker_name}) {
        if (exists(marker))
            throw Refusal{
                std::string(marker) +
                ": a deletion was under way; start the card manager once to finish it, then put the "
                "card back; nothing written"};
    }
    const pairstore::Edition& card_edition = *h.edition;
    const pairstore::Edition& e = pair_edition(base, edition, card_edition);
    if (&e != &card_edition)
        throw Refusal{name + ": card " + typed + " is of edition " + std::to_string(card_edition.number) +
                      ", " + base + " of edition " + std::to_string(e.number) + "; nothing written"};

    pairstore::Pair pair;
    pairstore::bind_pair(pair, e, pairstore::record_name_of(base), pairstore::index_name_of(base));
    // As the record managers hold it: a pair whose files or folder refuse
    // writing is only looked at.
    if (pairstore::open_as_found(pair).is(pairstore::Opening::open) && pair.read_only)
        throw Refusal{pair.record_name +
                      ": read-only (its files or its folder may not be written); nothing written"};
    const auto opened = pairstore::open_for_append(pair);
    auto give_up = [&](const std::string& line) {
        pairstore::close_checked(pair.record_file);
        pairstore::close_checked(pair.index_file);
        return Refusal{line};
    };
    if (opened.is(pairstore::Opened::full))
        throw give_up(pair.record_name + ": holds " + std::to_string(pairstore::max_cards) +
                      " cards, the most a card file can; nothing written");
    if (opened.is(pairstore::Opened::failed)) throw give_up(opened.line + "; nothing written");
    if (opened.is(pairstore::Opened::busy)) throw give_up(busy_line(base));
    // Put back twice by mistake, a card would stand twice in the pair.
    if (!again) {
        std::int32_t there = -1;
        try {
            there = card_already_there(pair.record_file, e, c.card);
        } catch (const Refusal& r) {
            throw give_up(r.line);
        }
        if (there >= 0)
            throw give_up(pair.record_name + ": card " + typed + " of " + name + " (" +
                          call_sign_of(e, c.card) + ") is card " + std::to_string(there + 1) +
                          " of the pair already; nothing written (--again puts it back once more)");
    }
    pairstore::Bytes entry(static_cast<std::size_t>(e.entry_size));
    pairstore::entry_of(e, c.card.data(), entry.data());
    const auto appended = pairstore::append_card(pair, c.card.data(), entry.data());
    if (appended.is(pairstore::Append::damaged))
        throw give_up(appended.line + "; the disk kept a part of the card, cardcheck " + base +
                      " tells what");
    if (appended.is(pairstore::Append::not_stored)) throw give_up(appended.line + "; nothing written");
    if (appended.is(pairstore::Append::busy)) throw give_up(busy_line(base));
    const std::int32_t number = appended.value;
    const auto cards_closed = pairstore::close_checked(pair.record_file);
    const auto index_closed = pairstore::close_checked(pair.index_file);
    if (!cards_closed.is(pairstore::Saved::saved) || !index_closed.is(pairstore::Saved::saved))
        throw Refusal{(cards_closed.code != 0 ? cards_closed.line : index_closed.line) +
                      "; the card may not be on the disk, cardcheck " + base + " tells what"};
    out << pair.record_name << ": card " << typed << " of " << name << " (" << call_sign_of(e, c.card)
        << ") put back as card " << number + 1 << "; the history keeps it\n";
    return 0;
}

int reported(std::ostream& err, const Refusal& r) {
    err << "cardcheck: " << r.line << "\n";
    return 2;
}

}  // namespace

std::string busy_line(const std::string& base) {
    return base + ": another program has been writing " + in_this_folder() + " for " +
           std::to_string(pairstore::lock_wait_ms / 1000) + " seconds; nothing written";
}

int list_history(const std::string& base, int edition, std::ostream& out, std::ostream& err) {
    try {
        return list(base, edition, out, err);
    } catch (const Refusal& r) {
        out.flush();
        return reported(err, r);
    }
}

int restore_card(const std::string& base, const std::string& number, int edition, bool again,
                 std::ostream& out, std::ostream& err) {
    try {
        return restore(base, number, edition, again, out);
    } catch (const Refusal& r) {
        return reported(err, r);
    }
}

}  // namespace cardcheck
