#include <array>
#include <cstdint>

#include "cardconv/exchange/readers.h"

namespace exchange {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// What each byte may be in a tag, looked up once per byte of a name or a
// length: a file holds hundreds of thousands of tags.
enum : std::uint8_t { in_name = 1, ends_length = 2 };
constexpr std::array<std::uint8_t, 256> byte_roles = [] {
    std::array<std::uint8_t, 256> roles{};
    for (int b = 33; b < 127; ++b) roles[static_cast<std::size_t>(b)] = in_name;
    for (const char c : {':', '<', '>', ',', '{', '}'}) roles[static_cast<unsigned char>(c)] = 0;
    for (const char c : {':', '>', '<', '\n'}) roles[static_cast<unsigned char>(c)] |= ends_length;
    return roles;
}();

bool name_char(char c) { return (byte_roles[static_cast<unsigned char>(c)] & in_name) != 0; }
bool ends_length_text(char c) { return (byte_roles[static_cast<unsigned char>(c)] & ends_length) != 0; }

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// One data specifier at a '<': <NAME>, <NAME:LENGTH> or <NAME:LENGTH:TYPE>.
// Its name and length are views into the file: a tag costs no allocation.
struct Tag {
    enum State { ok, not_tag, no_close, bad_length, past_end } state = not_tag;
    std::string_view name;  // as the file writes it; same_word() compares it
    bool has_length = false;
    bool colon = false;  // a length was begun
    std::size_t length = 0;
    std::size_t value_at = 0;  // where the data begins
    std::size_t end = 0;       // after the data (after '>' without a length)
    std::string_view length_text;
};

Tag read_tag(std::string_view s, std::size_t at) {
    Tag t;
    std::size_t i = at + 1;
    while (i < s.size() && name_char(s[i])) ++i;
    if (i == at + 1) return t;  // "<" in a comment, "< " or "<<"
    t.name = s.substr(at + 1, i - at - 1);
    if (i >= s.size()) {
        t.state = Tag::no_close;
        return t;
    }
    if (s[i] == '>') {
        t.state = Tag::ok;
        t.end = t.value_at = i + 1;
        return t;
    }
    if (s[i] != ':') {
        t.state = Tag::no_close;
        return t;
    }
    ++i;
    t.colon = true;
    const std::size_t digits_at = i;
    while (i < s.size() && !ends_length_text(s[i]) && i - digits_at < 40) ++i;
    t.length_text = s.substr(digits_at, i - digits_at);
    if (i >= s.size() || (s[i] != ':' && s[i] != '>')) {
        t.state = Tag::no_close;
        return t;
    }
    bool digits = !t.length_text.empty();
    for (const char c : t.length_text) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        t.state = Tag::bad_length;
        return t;
    }
    if (s[i] == ':') {
        ++i;
        while (i < s.size() && s[i] != '>' && s[i] != '<' && s[i] != '\n' && i - digits_at < 80) ++i;
        if (i >= s.size() || s[i] != '>') {
            t.state = Tag::no_close;
            return t;
        }
    }
    t.value_at = i + 1;
    t.has_length = true;
    // Leading zeros count for nothing; more than 12 digits is past any file.
    std::size_t first = 0;
    while (first + 1 < t.length_text.size() && t.length_text[first] == '0') ++first;
    if (t.length_text.size() - first > 12) {
        t.state = Tag::past_end;
        return t;
    }
    std::uint64_t n = 0;
    for (std::size_t k = first; k < t.length_text.size(); ++k)
        n = n * 10 + static_cast<std::uint64_t>(t.length_text[k] - '0');
    if (n > s.size() - t.value_at) {
        t.state = Tag::past_end;
        return t;
    }
    t.length = static_cast<std::size_t>(n);
    t.end = t.value_at + t.length;
    t.state = Tag::ok;
    return t;
}

// `stored` (in capitals) is the tag's name as read.
bool same_name(const std::string& stored, std::string_view name) {
    if (stored.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (stored[i] != upper(name[i])) return false;
    return true;
}

std::string upper_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = upper(c);
    return out;
}

// The next <EOR> at or after `at`, or npos; the position after it in `after`.
std::size_t find_eor(std::string_view s, std::size_t at, std::size_t& after) {
    for (std::size_t i = s.find('<', at); i != std::string_view::npos; i = s.find('<', i + 1)) {
        if (i + 5 <= s.size() && same_word(s.substr(i, 5), "<EOR>")) {
            after = i + 5;
            return i;
        }
    }
    return std::string_view::npos;
}

std::string shown(const Tag& t) {
    std::string out(1, '<');
    out += upper_name(t.name);
    if (!t.length_text.empty() || t.has_length) {
        out += ':';
        out += t.length_text;
    }
    return out;
}

}  // namespace

Read read_adi(std::string_view s, const RecordSink* each) {
    Read r;
    r.kind = FileKind::adi;
    std::size_t pos = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r' || s[pos] == '\n')) ++pos;
    if (pos >= s.size()) {
        r.problem = "the file is empty";
        return r;
    }
    // A header is any text that does not begin with '<', up to <EOH>; its
    // fields (ADIF_VER, PROGRAMID, USERDEF) say nothing a card keeps.
    if (s[pos] != '<') {
        std::size_t i = pos;
        bool found = false;
        while (!found && (i = s.find('<', i)) != std::string_view::npos) {
            const Tag t = read_tag(s, i);
            if (t.state == Tag::ok && same_word(t.name, "EOH") && !t.has_length) {
                pos = t.end;
                found = true;
            } else if (t.state == Tag::ok) {
                i = t.end;
            } else {
                ++i;
            }
        }
        // No header after all: records from the start, the text before the
        // first one a comment.
    }
    // The fields of the record being read: the first `used` of them. They
    // stay between records, so that each record's texts take the room of the
    // one before and reading costs no allocation once the first is read.
    Record current;
    current.number = 1;
    std::size_t used = 0;
    auto finish = [&](Record& rec) {
        // Two <EOR> in a row hold no record between them.
        if (used == 0 && rec.problem.empty()) return;
        rec.fields.resize(used);
        put_record(r, each, std::move(rec));
        used = 0;
        rec.problem.clear();
        rec.number = r.count + 1;
    };
    auto drop_fields = [&] {
        current.fields.clear();
        used = 0;
    };
    auto refuse = [&](std::string problem, std::size_t from) {
        drop_fields();
        current.problem = std::move(problem);
        std::size_t after = 0;
        const bool more = find_eor(s, from, after) != std::string_view::npos;
        finish(current);
        return more ? after : s.size();
    };
    while (pos < s.size()) {
        const std::size_t lt = s.find('<', pos);
        if (lt == std::string_view::npos) break;
        const Tag t = read_tag(s, lt);
        switch (t.state) {
            case Tag::not_tag:
                pos = lt + 1;
                continue;
            case Tag::no_close:
                // "<word" in a comment between records is text.
                if (!t.colon && used == 0) {
                    pos = lt + 1;
                    continue;
                }
                pos = refuse("the tag " + shown(t) + " has no closing >", lt + 1);
                continue;
            case Tag::bad_length:
                pos = refuse("the tag " + shown(t) + "> has no length of digits", lt + 1);
                continue;
            case Tag::past_end:
                // Nothing after it can be told apart from its data.
                drop_fields();
                current.problem = "the length " + std::string(t.length_text) + " of <" + upper_name(t.name) +
                                  "> runs past the end of the file";
                finish(current);
                pos = s.size();
                continue;
            case Tag::ok:
                break;
        }
        pos = t.end;
        if (!t.has_length) {
            if (same_word(t.name, "EOR")) {
                finish(current);
            } else if (same_word(t.name, "EOH")) {
                // A header that began with '<' (some programs write it so):
                // what stood before its end was the header, not a record.
                drop_fields();
            } else {
                pos = refuse("the field <" + upper_name(t.name) + "> has no length", pos);
            }
            continue;
        }
        if (used == current.fields.size()) current.fields.emplace_back();
        Field& f = current.fields[used++];
        // The records of a file mostly name their fields in the same order:
        // the name in this place is often the one already there.
        if (!same_name(f.name, t.name)) {
            f.name.assign(t.name);
            for (char& c : f.name) c = upper(c);
        }
        f.value.assign(s.substr(t.value_at, t.length));
    }
    // A last record without its <EOR> is still a record.
    if (used > 0) finish(current);
    if (r.count == 0) r.problem = "no ADIF record in the file";
    r.problem = printable(r.problem);
    return r;
}

}  // namespace exchange
