/*
 * Recognises which of three formats a file is in, reads CSV rows into records named by the header
 * row, and holds the helpers that the readers share. read_any() picks a reader by the content;
 * read_csv() reads the header once and then a row at a time. Records leave the readers through
 * put_record(), which gives them to the caller's sink or, without one, stores them in the result.
 * A row that cannot be read becomes a record with a problem and no fields, and the reading goes on
 * with the next row.
 */
#include "cardconv/exchange/readers.h"

namespace exchange {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One row of RFC 4180: cells split at commas, quoted cells with "" for a
// quote and with commas and line ends inside. False with `problem` for a
// row that cannot be read; `at` is then past its end (the next line end
// outside quotes, or the end of the file).
bool read_row(std::string_view s, std::size_t& at, std::vector<std::string>& cells, std::string& problem) {
    // The cells of the row before keep their room: the next row's texts
    // take it, with no allocation once the first rows are read.
    std::size_t used = 0;
    auto next_cell = [&]() -> std::string& {
        if (used == cells.size()) cells.emplace_back();
        std::string& cell = cells[used++];
        cell.clear();
        return cell;
    };
    // Taken again for each cell, because growing the vector may move the cells and leave an older
    // pointer dangling.
    std::string* cell = &next_cell();
    bool bad = false;
    for (;;) {
        // A quote opens a quoted cell only as its first byte; in ab"c it is plain text. The cell
        // "a""b" gives a"b.
        if (at < s.size() && s[at] == '"') {
            ++at;
            for (;;) {
                const std::size_t q = s.find('"', at);
                if (q == std::string_view::npos) {
                    at = s.size();
                    problem = "a quoted cell runs to the end of the file";
                    cells.resize(used);
                    return false;
                }
                cell->append(s.substr(at, q - at));
                at = q + 1;
                if (at < s.size() && s[at] == '"') {
                    *cell += '"';
                    ++at;
                    continue;
                }
                break;
            }
            // The rest of a bad row is still read, so the next call starts at a new row. In 1,"2"x
            // the message names cell 2.
            if (at < s.size() && s[at] != ',' && s[at] != '\r' && s[at] != '\n' && !bad) {
                bad = true;
                problem = "text after the closing quote of cell " + std::to_string(used);
            }
        }
        const std::size_t from = at;
        // A carriage return ends the cell only before a line feed or at the end of the file.
        while (at < s.size() && s[at] != ',' && s[at] != '\n' &&
               !(s[at] == '\r' && (at + 1 == s.size() || s[at + 1] == '\n')))
            ++at;
        cell->append(s.substr(from, at - from));
        if (at < s.size() && s[at] == ',') {
            ++at;
            cell = &next_cell();
            continue;
        }
        // Drops the cells left over from a longer row before this one.
        cells.resize(used);
        if (at < s.size() && s[at] == '\r') ++at;
        if (at < s.size() && s[at] == '\n') ++at;
        return !bad;
    }
}

// A blank line reads as one empty cell; a row of bare commas has more and is not empty here.
bool empty_row(const std::vector<std::string>& cells) { return cells.size() == 1 && cells[0].empty(); }

}  // namespace

Read read_csv(std::string_view s, const RecordSink* each) {
    Read r;
    r.kind = FileKind::csv;
    std::size_t at = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    if (s.find_first_not_of(" \t\r\n", at) == std::string_view::npos) {
        r.problem = "the file is empty";
        return r;
    }
    std::vector<std::string> cells;
    std::string problem;
    // The header: the first row that is not empty.
    for (;;) {
        // Reached when the rows hold nothing but quotes, as in a file of just "".
        if (at >= s.size()) {
            r.problem = "the file is empty";
            return r;
        }
        if (!read_row(s, at, cells, problem)) {
            r.problem = "the header row cannot be read: " + problem;
            return r;
        }
        if (!empty_row(cells)) break;
    }
    // kind_of() answers CSV for whatever it does not recognise, so files of other kinds arrive
    // here too.
    for (const std::string& c : cells)
        for (const char ch : c)
            if (static_cast<unsigned char>(ch) < 32 && ch != '\t') {
                r.problem = "the header row holds binary bytes: not a CSV file";
                return r;
            }
    // "Tx Pwr" becomes TXPWR.
    for (std::string& c : cells) {
        std::string name;
        for (const char ch : c)
            if (ch != ' ') name += upper(ch);
        r.columns.push_back(std::move(name));
    }
    // As in the cells, the fields of the record before keep their room.
    Record rec;
    while (at < s.size()) {
        rec.number = r.count + 1;
        rec.problem.clear();
        problem.clear();
        if (!read_row(s, at, cells, problem)) {
            rec.fields.clear();
            rec.problem = problem;
            put_record(r, each, std::move(rec));
            continue;
        }
        if (empty_row(cells)) continue;
        // A trailing comma makes one more cell: a,b, has three.
        if (cells.size() > r.columns.size()) {
            rec.fields.clear();
            rec.problem = std::to_string(cells.size()) + " cells where the header has " +
                          std::to_string(r.columns.size()) + " columns";
            put_record(r, each, std::move(rec));
            continue;
        }
        // Cells the row leaves out at its end are empty, as a spreadsheet
        // saves them.
        std::size_t used = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Under the header CALL,,BAND the row A,x,20M gives two fields, CALL and BAND; an
            // empty cell gives none.
            if (cells[i].empty() || r.columns[i].empty()) continue;
            if (used == rec.fields.size()) rec.fields.emplace_back();
            Field& f = rec.fields[used++];
            f.name = r.columns[i];
            // The swap hands the field's old buffer back to the cell; read_row() clears it before
            // use.
            f.value.swap(cells[i]);
        }
        rec.fields.resize(used);
        put_record(r, each, std::move(rec));
    }
    if (r.count == 0) r.problem = "no row after the header";
    r.problem = printable(r.problem);
    return r;
}

namespace {

// "<CALL:5" passes, while "<b>" and "<CALL:x" do not, so markup in a CSV cell is not taken for
// ADI.
bool tag_at(std::string_view s, std::size_t i) {
    // <EOH>, <EOR>, or <NAME:digits
    std::size_t k = i + 1;
    std::string name;
    while (k < s.size() && k - i < 64) {
        const char c = s[k];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            name += upper(c);
            ++k;
        } else {
            break;
        }
    }
    if (name.empty() || k >= s.size()) return false;
    if (s[k] == '>') return name == "EOH" || name == "EOR";
    return s[k] == ':' && k + 1 < s.size() && s[k + 1] >= '0' && s[k + 1] <= '9';
}

}  // namespace

FileKind kind_of(std::string_view s) {
    std::size_t at = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
    const std::string_view rest = s.substr(at);
    if (rest.substr(0, 5) == "<?xml" || rest.substr(0, 4) == "<ADX" || rest.substr(0, 4) == "<adx")
        return FileKind::adx;
    // The whole file is searched, since an ADI header may begin with free text.
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1))
        if (tag_at(s, i)) return FileKind::adi;
    return FileKind::csv;
}

const char* kind_word(FileKind k) {
    switch (k) {
        case FileKind::adi:
            return "ADI";
        case FileKind::adx:
            return "ADX";
        case FileKind::csv:
            break;
    }
    return "CSV";
}

Read read_any(std::string_view bytes, const RecordSink* each) {
    switch (kind_of(bytes)) {
        case FileKind::adi:
            return read_adi(bytes, each);
        case FileKind::adx:
            return read_adx(bytes, each);
        case FileKind::csv:
            break;
    }
    return read_csv(bytes, each);
}

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return out;
}

void put_record(Read& r, const RecordSink* each, Record&& rec) {
    ++r.count;
    rec.problem = printable(rec.problem);
    if (each != nullptr)
        (*each)(rec);
    else
        r.records.push_back(std::move(rec));
}

}  // namespace exchange
