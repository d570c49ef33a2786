#include "cardconv/text_layout.h"

#include <algorithm>
#include <cstring>

#include "common/screen/text.h"
#include "common/texts/form_captions.h"

namespace cardconv {

namespace ed = records::edition;
namespace form = texts::form;

namespace {

constexpr int caption_cells = 13;
constexpr std::size_t line_limit = 160;
constexpr char marker = 2;
// Bytes copied at once in the layout of a card.
constexpr std::size_t step = 16;

// Where line k's caption comes from: a row caption of the form, the opening
// of a number sentence, or none.
struct CaptionSource {
    enum Kind { row, sentence, blank } kind;
    int index;
};

#if CARDBASE_EDITION == 1
constexpr std::array<CaptionSource, ed::field_count> sources{{
    {CaptionSource::row, 0},
    {CaptionSource::row, 1},
    {CaptionSource::row, 2},
    {CaptionSource::row, 3},
    {CaptionSource::row, 4},
    {CaptionSource::row, 5},
    {CaptionSource::row, 6},
    {CaptionSource::row, 4},  // text5 is shown under text2's caption
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
}};
#else
constexpr std::array<CaptionSource, ed::field_count> sources{{
    {CaptionSource::row, 0},
    {CaptionSource::row, 1},
    {CaptionSource::row, 2},
    {CaptionSource::row, 3},
    {CaptionSource::row, 4},
    {CaptionSource::row, 5},
    {CaptionSource::sentence, 0},
    {CaptionSource::sentence, 1},
    {CaptionSource::sentence, 2},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
    {CaptionSource::blank, 0},
}};
#endif

// The form pads its captions with blanks to fit their boxes; the text file
// gets the words alone.
constexpr std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

constexpr std::string_view caption_text(const CaptionSource& s) {
    if (s.kind == CaptionSource::row) return trimmed(form::field_captions[s.index]);
    if (s.kind == CaptionSource::sentence) return form::sentence_opening(form::number_sentences[s.index]);
    return {};
}

constexpr bool captions_fit_column() {
    for (const auto& s : sources)
        if (screen::counted_cells(caption_text(s)) > caption_cells) return false;
    return true;
}
static_assert(captions_fit_column(), "a caption is wider than the text file's caption column");

constexpr bool sentences_share_closing_word() {
    for (const auto& s : form::number_sentences)
        if (form::sentence_closing_word(s) != form::sentence_closing_word(form::number_sentences[0]))
            return false;
    return true;
}
static_assert(sentences_share_closing_word(), "the number sentences must end in the same word");

struct Captions {
    std::array<std::string, ed::field_count> column;
    std::string closing;
    bool with_207 = false;  // a caption or the closing word holds a 207
    // The columns of at most one step, each in a whole step of its own.
    std::array<std::array<char, step>, ed::field_count> stepped{};
};

Captions make_captions() {
    Captions c;
    for (int k = 0; k < ed::field_count; ++k) {
        const std::string_view text = caption_text(sources[k]);
        std::string& out = c.column[k];
        if (sources[k].kind == CaptionSource::blank) {
            out.assign(caption_cells, ' ');
            continue;
        }
        out.push_back(marker);
        out.append(text);
        out.push_back(marker);
        out.append(caption_cells - screen::counted_cells(text), ' ');
    }
    if (!form::number_sentences.empty()) {
        c.closing = "  ";
        c.closing += form::sentence_closing_word(form::number_sentences[0]);
    }
    for (int k = 0; k < ed::field_count; ++k)
        if (c.column[k].size() <= step)
            std::copy(c.column[k].begin(), c.column[k].end(), c.stepped[k].begin());
    for (const std::string& text : c.column)
        c.with_207 = c.with_207 || text.find('\xCF') != std::string::npos;
    c.with_207 = c.with_207 || c.closing.find('\xCF') != std::string::npos;
    return c;
}

const Captions& captions() {
    static const Captions c = make_captions();
    return c;
}

bool lifted_vowel(unsigned char c) { return c >= 224 && c <= 227; }

}  // namespace

void unpack_record(const records::DataRecord& record, FieldTable& fields) {
    for (int k = 0; k < ed::field_count; ++k) {
        fields[k] = records::field_text(record, ed::fields[k]);
        if (fields[k].size() > line_limit) fields[k].resize(line_limit);
    }
}

std::string_view caption(int k) {
    if (k < 1 || k > ed::field_count) return {};
    return captions().column[k - 1];
}

std::string_view closing_word() { return captions().closing; }

bool has_closing_word(int k) {
    return k >= 1 && k <= ed::field_count && sources[k - 1].kind == CaptionSource::sentence;
}

namespace {

// Reorders [first, last) in place: the same exchanges as copying byte by
// byte and testing after each one.
void reorder_range(char* first, char* last) {
    if (first == last || std::memchr(first, 207, static_cast<std::size_t>(last - first)) == nullptr) return;
    for (char* q = first + 1; q < last; ++q) {
        if (static_cast<unsigned char>(q[-1]) == 207 && lifted_vowel(static_cast<unsigned char>(q[0])))
            std::swap(q[-1], q[0]);
    }
}

void reorder_in_place(std::string& out, std::size_t from) {
    reorder_range(out.data() + from, out.data() + out.size());
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Copies `count` bytes in whole steps, which the compiler turns into a few
// wide moves: reads and writes up to step - 1 bytes beyond them, so both
// sides must have that room.
char* put_in_steps(char* out, const char* from, std::size_t count) {
    for (std::size_t i = 0; i < count; i += step) std::memcpy(out + i, from + i, step);
    return out + count;
}

std::size_t whole_steps(std::size_t count) { return (count + step - 1) / step * step; }

// Line k appended to `out`, without its line end.
void append_line(int k, std::string_view field, std::string& out) {
    const std::size_t start = out.size();
    out.append(caption(k));
    out.append(field.substr(0, line_limit - std::min(line_limit, out.size() - start)));
    if (has_closing_word(k)) {
        out.append(closing_word());
        if (out.size() - start > line_limit) out.resize(start + line_limit);
    }
    reorder_in_place(out, start);
}

}  // namespace

std::string reorder(std::string_view text) {
    std::string out(text);
    reorder_in_place(out, 0);
    return out;
}

std::string line_text(int k, std::string_view field) {
    std::string out;
    append_line(k, field, out);
    return out;
}

// Line by line as append_line lays them out, into memory the caller has
// made room in: a conversion lays out hundreds of thousands of lines.
char* lay_out_block(const std::uint8_t* record, char* out) {
    const Captions& c = captions();
    // Only a 207 is ever moved: a card without one, under captions without
    // one, is written as it stands.
    const bool reordered = c.with_207 || std::memchr(record, 207, ed::record_size) != nullptr;
    for (int k = 1; k <= ed::field_count; ++k) {
        const records::Field& f = ed::fields[k - 1];
        char* const start = out;
        const std::string& column = c.column[k - 1];
        // A line has room for line_limit + 2 bytes: the caption may be copied
        // in whole steps when they fit, and so may the text when they stay
        // within the card and the line.
        if (column.size() <= step)
            out = put_in_steps(out, c.stepped[k - 1].data(), column.size());
        else
            out = put(out, column);
        // The text as far as its length byte says, never past its capacity.
        const std::size_t length = std::min<std::size_t>(record[f.offset], f.capacity);
        const std::size_t room = line_limit - std::min(line_limit, column.size());
        const std::size_t n = std::min(length, room);
        const char* text = reinterpret_cast<const char*>(record) + f.offset + 1;
        if (f.offset + 1 + whole_steps(n) <= ed::record_size &&
            column.size() + whole_steps(n) <= line_limit + 2)
            out = put_in_steps(out, text, n);
        else
            out = put(out, std::string_view(text, n));
        if (sources[k - 1].kind == CaptionSource::sentence) {
            const auto used = static_cast<std::size_t>(out - start);
            out = put(out, std::string_view(c.closing).substr(0, line_limit - used));
        }
        if (reordered) reorder_range(start, out);
        out = put(out, "\r\n");
    }
    return put(out, "\r\r\n");
}

void append_block(const records::DataRecord& record, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + block_limit);
    char* const end = lay_out_block(record.data(), out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace cardconv
