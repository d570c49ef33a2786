/*
 * Appends cards to the caller's string as ADI, ADX or CSV; nothing here opens or writes a file.
 * The caller asks for the head once, then for each card, then for the tail, with the same format
 * and edition throughout. The field mapping decides which names a value goes under, and tables of
 * those names are built once per edition and shared by all later calls. CSV's head and rows walk
 * the same column table, which keeps each cell under its heading. For the text format these
 * functions add nothing to the string.
 */
#include "cardconv/exchange/writers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "cardconv/exchange/mapping.h"
#include "common/letters/letters.h"

#ifndef CARDBASE_VERSION
#define CARDBASE_VERSION "0"
#endif

namespace exchange {

namespace {

constexpr std::string_view program_version = CARDBASE_VERSION;

// Digits come out lowest first and are then copied backwards: 120 is stored as 0, 2, 1 and
// appended as "120". The loop runs once even for zero, so an empty value gets the length "0". A
// 64-bit number has at most 20 digits, which fit in the 24.
void append_number(std::string& out, std::size_t n) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) out += digits[--k];
}

// The length counts bytes, not characters, and a reader takes exactly that many after the '>':
// CALL with DL1ABC gives "<CALL:6>DL1ABC ". So a value may hold '<' or '>' unescaped. The blank at
// the end lies outside the value and only parts the fields.
void adi_field(std::string& out, std::string_view name, std::string_view value) {
    out += '<';
    out += name;
    out += ':';
    append_number(out, value.size());
    out += '>';
    out += value;
    out += ' ';
}

// The apostrophe needs no escape, as the attributes written here stand in double quotes.
bool xml_special(char c) { return c == '&' || c == '<' || c == '>' || c == '"'; }

void xml_text(std::string& out, std::string_view text) {
    // Most texts hold nothing to escape: they go in at once.
    if (std::none_of(text.begin(), text.end(), xml_special)) {
        out += text;
        return;
    }
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// Only the value is escaped. The name goes in as it is, so it must be a valid element name.
void adx_field(std::string& out, std::string_view name, std::string_view value) {
    out += '<';
    out += name;
    out += '>';
    xml_text(out, value);
    out += "</";
    out += name;
    out += '>';
}

// A field of our own, which ADX holds as an APP element with the name in an attribute.
// `international` chooses type I, for text beyond ASCII, over type S; the caller must pass true
// whenever the value is not pure ASCII.
void adx_app(std::string& out, std::string_view field, std::string_view value, bool international) {
    out += "<APP PROGRAMID=\"";
    out += program_id;
    out += "\" FIELDNAME=\"";
    out += field;
    out += international ? "\" TYPE=\"I\">" : "\" TYPE=\"S\">";
    xml_text(out, value);
    out += "</APP>";
}

// Quotes a cell only where it must: for a comma, a quote or a line end, and for a leading blank,
// which some readers would drop. Quotes inside are doubled, so 5" rod becomes "5"" rod". The test
// for an empty value comes before front(), which needs at least one character.
void csv_cell(std::string& out, std::string_view value) {
    const bool plain = std::none_of(value.begin(), value.end(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain && (value.empty() || value.front() != ' ')) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string app_name(const FieldMap& m) { return std::string(app_prefix) + m.app; }

// The names a card's fields are written under, made once per edition.
struct Names {
    // Four lists in the order of the mapping, later indexed by a FieldMap's `field`. This holds
    // only while the mapping lists its fields in order from 0 without gaps. A missing name is kept
    // as an empty string, so that the lists stay in step.
    std::vector<std::string> adif, intl, own, app;
    explicit Names(const pairstore::Edition& e) {
        for (const FieldMap& m : mapping(e)) {
            adif.emplace_back(m.adif != nullptr ? m.adif : "");
            intl.emplace_back(m.intl != nullptr ? m.intl : "");
            own.push_back(app_name(m));
            app.emplace_back(m.app);
        }
    }
};

// Both editions' tables are made at the first call and live until the program ends, so the
// reference may be kept.
const Names& names_of(const pairstore::Edition& e) {
    static const Names one(pairstore::edition1), two(pairstore::edition2);
    return e.number == 1 ? one : two;
}

// The CSV's columns: the standard field and our own for every field that has
// one, our own alone for the others.
struct Columns {
    std::vector<std::string> names;
    std::vector<int> standard;  // by field: its standard column, or -1
    std::vector<int> own;       // by field: our column
};

// A column's number is the size of `names` just before its name is added. If the first field has a
// standard name and the second has none, the first gets standard 0 and own 1, the second standard
// -1 and own 2. As in Names, `standard` and `own` are indexed by field and rely on the mapping's
// order.
Columns make_columns(const pairstore::Edition& e) {
    Columns c;
    for (const FieldMap& m : mapping(e)) {
        c.standard.push_back(m.adif != nullptr ? static_cast<int>(c.names.size()) : -1);
        if (m.adif != nullptr) c.names.emplace_back(m.adif);
        c.own.push_back(static_cast<int>(c.names.size()));
        c.names.push_back(app_name(m));
    }
    return c;
}

const Columns& columns(const pairstore::Edition& e) {
    static const Columns one = make_columns(pairstore::edition1), two = make_columns(pairstore::edition2);
    return e.number == 1 ? one : two;
}

}  // namespace

const char* format_word(Format f) {
    switch (f) {
        case Format::adi:
            return "adi";
        case Format::adx:
            return "adx";
        case Format::csv:
            return "csv";
        case Format::text:
            break;
    }
    // Reached for the text format, and for a value outside the enumeration, so a word is returned
    // in every case.
    return "text";
}

// Compares with format_word's own words, so the two cannot drift apart; a new format must also
// join this list. Case counts: "ADI" is not found. `f` is left untouched when the answer is false.
bool format_from_word(std::string_view word, Format& f) {
    for (const Format g : {Format::text, Format::adi, Format::adx, Format::csv})
        if (word == format_word(g)) {
            f = g;
            return true;
        }
    return false;
}

const char* extension_of(Format f) {
    switch (f) {
        case Format::adi:
            return ".ADI";
        case Format::adx:
            return ".ADX";
        case Format::csv:
            return ".CSV";
        case Format::text:
            break;
    }
    return "";
}

// With a record size of 200 and 10 fields this gives 1200 + 1280 + 256 = 2736 bytes. write_export
// uses it to reserve its text buffer for ADI, ADX and CSV.
std::size_t card_limit(const pairstore::Edition& e) {
    // Every code of a card may take three bytes of UTF-8 and be quoted or
    // escaped (at most six bytes for "&quot;"), beside names and tags.
    return static_cast<std::size_t>(e.record_size) * 6 + 128 * e.fields.size() + 256;
}

void write_head(Format f, const pairstore::Edition& e, std::string_view source, std::string& out) {
    switch (f) {
        // ADI readers take a file that begins with '<' as one without a header, so a line of plain
        // words must come before the first tag.
        case Format::adi:
            out += "QSL cards of ";
            out += source;
            out += ", written by cardconv";
            // One character, so the edition's number must stay a single digit.
            out += static_cast<char>('0' + e.number);
            out += "\r\n";
            adi_field(out, "ADIF_VER", adif_version);
            adi_field(out, "PROGRAMID", program_id);
            adi_field(out, "PROGRAMVERSION", program_version);
            out += "<EOH>\r\n";
            break;
        case Format::adx:
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n  <HEADER>\n";
            out += "    <ADIF_VER>";
            out += adif_version;
            out += "</ADIF_VER>\n    <PROGRAMID>";
            out += program_id;
            out += "</PROGRAMID>\n    <PROGRAMVERSION>";
            // The version comes from the build's definition and may hold any character, so it is
            // escaped here.
            xml_text(out, program_version);
            out += "</PROGRAMVERSION>\n  </HEADER>\n  <RECORDS>\n";
            break;
        case Format::csv: {
            const Columns& c = columns(e);
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                if (i != 0) out += ',';
                out += c.names[i];
            }
            out += "\r\n";
            break;
        }
        case Format::text:
            break;
    }
}

void write_tail(Format f, std::string& out) {
    // ADI and CSV end with their last record; ADX alone has elements left open by write_head.
    if (f == Format::adx) out += "  </RECORDS>\n</ADX>\n";
}

// Appends one record and adds to `counts`, which run on from card to card. Each field that is not
// empty takes one of two ways: pure ASCII goes under its standard name, our own or both, while
// other text is converted to UTF-8 or, for ADI, left out.
void write_card(Format f, const pairstore::Edition& e, const std::uint8_t* card, std::string& out,
                ExportCounts& counts) {
    ++counts.cards;
    bool dated = false;
    std::int64_t left_out = 0;
    // CSV: the cells of the row, by column; the others write as they go.
    std::array<std::string, 32> cells;
    // Not null only for CSV, and used below as the test for that format.
    const Columns* csv = f == Format::csv ? &columns(e) : nullptr;
    if (csv != nullptr)
        for (std::size_t i = 0; i < csv->names.size(); ++i) cells[i].clear();
    // Writes under a standard name. A column of -1 means the field has none in CSV; the other
    // formats ignore the column.
    auto emit = [&](std::string_view name, int column, std::string_view value) {
        if (f == Format::adi) adi_field(out, name, value);
        if (f == Format::adx) adx_field(out, name, value);
        if (csv != nullptr && column >= 0 && column < 32) cells[static_cast<std::size_t>(column)] = value;
    };
    const Names& names = names_of(e);
    auto emit_own = [&](const FieldMap& m, std::string_view value, bool international) {
        const auto k = static_cast<std::size_t>(m.field);
        if (f == Format::adi) adi_field(out, names.own[k], value);
        if (f == Format::adx) adx_app(out, names.app[k], value, international);
        if (csv != nullptr)
            cells[static_cast<std::size_t>(csv->own[static_cast<std::size_t>(m.field)])] = value;
    };
    // ADX: a record to a line.
    if (f == Format::adx) out += "    <RECORD>";
    for (const FieldMap& m : mapping(e)) {
        const records::Field& field = e.fields[static_cast<std::size_t>(m.field)];
        const int n = pairstore::text_length(card, field);
        // An empty field gives no tag at all in ADI and ADX, and an empty cell in CSV.
        if (n == 0) continue;
        // The text starts one byte after the field's offset. This is a view into the card, so
        // nothing is copied.
        const std::string_view codes(reinterpret_cast<const char*>(card) + field.offset + 1,
                                     static_cast<std::size_t>(n));
        const int standard_column = csv != nullptr ? csv->standard[static_cast<std::size_t>(m.field)] : -1;
        const std::string& adif = names.adif[static_cast<std::size_t>(m.field)];
        if (ascii_only(codes)) {
            if (m.adif != nullptr && (m.kind == Kind::text || m.kind == Kind::report)) {
                // Written as it stands.
                emit(adif, standard_column, codes);
            } else if (m.adif != nullptr) {
                // A value that cannot be put in ADIF's form yields nothing, and then only our own
                // field carries it. One that changed is written twice: had 24.12.1990 become
                // 19901224, the standard field would hold the new form and ours the card's codes.
                // An unchanged value needs no second copy.
                const std::optional<std::string> value = adif_value(m.kind, codes);
                if (value) {
                    emit(adif, standard_column, *value);
                    dated = dated || m.kind == Kind::date;
                }
                if (!value || *value != codes) emit_own(m, codes, false);
            } else {
                emit_own(m, codes, false);
            }
            continue;
        }
        // Letters beyond ASCII: ADI cannot hold them.
        if (f == Format::adi) {
            // The field leaves no trace in the record, so these counts are the only sign of the
            // loss.
            ++left_out;
            continue;
        }
        int unknown = 0;
        const std::string utf8 = letters::to_utf8(codes, unknown);
        counts.unknown_codes += unknown;
        const bool as_text = m.kind == Kind::text || m.kind == Kind::report;
        // CSV is UTF-8 throughout and can keep such text in the standard column. ADX needs the
        // field's international name, passed with -1 because no column is involved. Dates and
        // other converted kinds, and texts without a suitable name, go to our own field marked as
        // international.
        if (m.adif != nullptr && as_text && csv != nullptr) {
            emit(adif, standard_column, utf8);
        } else if (m.intl != nullptr && as_text && f == Format::adx) {
            emit(names.intl[static_cast<std::size_t>(m.field)], -1, utf8);
        } else {
            emit_own(m, utf8, true);
        }
    }
    counts.with_date += dated;
    // A card that lost three fields adds 3 to the fields but 1 to the cards.
    if (left_out != 0) {
        counts.left_out_fields += left_out;
        ++counts.left_out_cards;
    }
    switch (f) {
        case Format::adi:
            out += "<EOR>\r\n";
            break;
        case Format::adx:
            out += "</RECORD>\n";
            break;
        case Format::csv:
            // Goes over the columns, not the filled cells, so that every row has as many cells as
            // the header row.
            for (std::size_t i = 0; i < csv->names.size(); ++i) {
                if (i != 0) out += ',';
                csv_cell(out, cells[i]);
            }
            out += "\r\n";
            break;
        case Format::text:
            break;
    }
}

}  // namespace exchange
