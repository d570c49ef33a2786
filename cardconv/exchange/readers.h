// Readers of the files other logbooks write: ADI, ADX and CSV, told apart by
// their content. Each gives the records it could read whole and, for each it
// could not, its number and the problem; never a part of a record. They take
// any bytes: every problem is a line, never a crash, and each reads in one
// pass over the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

struct Field {
    std::string name;   // in capitals: CALL, NAME_INTL, APP_CARDBASE_BAND
    std::string value;  // the bytes as the file holds them, entities decoded (UTF-8 in ADX and CSV)
};

struct Record {
    int number = 0;  // from 1, in file order (CSV: the rows after the header)
    std::vector<Field> fields;
    std::string problem;  // not empty: the record was not read, and has no fields
};

enum class FileKind { adi, adx, csv };

struct Read {
    FileKind kind = FileKind::adi;
    std::vector<Record> records;
    // A problem of the file as a whole (empty, no records, cut short
    // outside a record); the records read before it stand.
    std::string problem;
    // CSV: the header's columns, in capitals.
    std::vector<std::string> columns;
    int count = 0;  // the records read, whole or refused
};

// Given, each record goes to it as it is read and `records` stays empty:
// the memory of a reading does not grow with the file.
using RecordSink = std::function<void(Record&)>;

// What the bytes are: ADX when they begin (after a byte-order mark and
// blanks) with an XML declaration or <ADX>; ADI when they hold an ADIF tag
// (<EOH>, <EOR> or a field with a length); CSV otherwise.
FileKind kind_of(std::string_view bytes);
const char* kind_word(FileKind k);  // "ADI", "ADX", "CSV"

Read read_adi(std::string_view bytes, const RecordSink* each = nullptr);
Read read_adx(std::string_view bytes, const RecordSink* each = nullptr);
Read read_csv(std::string_view bytes, const RecordSink* each = nullptr);
Read read_any(std::string_view bytes, const RecordSink* each = nullptr);

// A problem's words as one line of ASCII: the file's own bytes in it that are
// not printable ASCII become '?'.
std::string printable(std::string_view text);

// Into the records, or to the sink; counted.
void put_record(Read& r, const RecordSink* each, Record&& rec);

}  // namespace exchange
