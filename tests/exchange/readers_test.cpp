// The readers of other logbooks' files: what they write (ADIF's own
// examples, headers with comments and user-defined fields, lower-case tags,
// any order, CR LF or LF, a last record without EOR, CSV with quoted commas
// and line ends), and a table of bad input, each met with one line naming the
// record and the problem, never a part of a record.
#include "cardconv/exchange/readers.h"

#include <gtest/gtest.h>

#include <string>

namespace exchange {
namespace {

std::string value(const Record& r, const std::string& name) {
    for (const Field& f : r.fields)
        if (f.name == name) return f.value;
    return "<none>";
}

TEST(AdiReader, AdifsOwnExampleWithAHeaderOfCommentsAndUserFields) {
    // The header mixes free text with tagged fields, and the first record has each field on a line
    // of its own, the second nearly all on one. A value ends by its length, so the CR LF after it
    // does not join it.
    const std::string file =
        "Generated on 2011-11-22 at 02:15:23Z for WN4AZY\r\n"
        "<adif_ver:5>3.0.5\r\n"
        "<programid:7>monolog\r\n"
        "<USERDEF1:8:N>QRP_ARCI\r\n"
        "<USERDEF2:19:E>SweaterSize,{S,M,L}\r\n"
        "<EOH>\r\n"
        "<qso_date:8>19900620\r\n"
        "<time_on:4>1523\r\n"
        "<call:5>VK9NS\r\n"
        "<band:3>20M\r\n"
        "<mode:4>RTTY\r\n"
        "<sweatersize:1>M\r\n"
        "<qrp_arci:3>13\r\n"
        "<app_monolog_bbb:2>76\r\n"
        "<eor>\r\n"
        "<qso_date:8>20101022<time_on:4>0111<call:5>ON4UN<band:3>40M<mode:3>PSK<submode:5>PSK63\n"
        "<eor>\n";
    // read_any is given no file name or format, only the bytes, so the kind checked next was found
    // from the content.
    const Read r = read_any(file);
    EXPECT_EQ(r.kind, FileKind::adi);
    EXPECT_TRUE(r.problem.empty()) << r.problem;
    // An ASSERT, not an EXPECT: the lines below index the records, and with fewer than two they
    // would read past the vector's end.
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(value(r.records[0], "CALL"), "VK9NS");
    EXPECT_EQ(value(r.records[0], "BAND"), "20M");
    EXPECT_EQ(value(r.records[0], "SWEATERSIZE"), "M");
    EXPECT_EQ(value(r.records[0], "APP_MONOLOG_BBB"), "76");
    EXPECT_EQ(value(r.records[0], "ADIF_VER"), "<none>") << "the header's fields are no record's";
    EXPECT_EQ(value(r.records[1], "SUBMODE"), "PSK63");
    // Records are numbered from 1, so the second element, at index 1, is record 2.
    EXPECT_EQ(r.records[1].number, 2);
}

TEST(AdiReader, NoHeaderFieldsInAnyOrderTypesAndALastRecordWithoutEor) {
    // The first tag carries a type letter after its length, and the blank after W1AW lies beyond
    // the four bytes counted, so it belongs to no value. With no <EOH> the records begin at once.
    // The second record has its name before its call and ends with the file.
    const Read r = read_any("<CALL:4:S>W1AW <Band:3>20m<EOR><name:4>Anna<call:6>DL1ABC");
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(value(r.records[0], "CALL"), "W1AW");
    EXPECT_EQ(value(r.records[1], "CALL"), "DL1ABC");
    EXPECT_EQ(value(r.records[1], "NAME"), "Anna");
    // A value may hold '<' and '>': its length says where it ends.
    const Read odd = read_any("<EOH><COMMENT:9><b>x</b> <CALL:3>K1A<EOR>");
    ASSERT_EQ(odd.records.size(), 1u);
    // The nine bytes are the eight of <b>x</b> and the blank after it, so a trailing blank inside
    // the length is kept and not trimmed.
    EXPECT_EQ(value(odd.records[0], "COMMENT"), "<b>x</b> ");
    // A header that begins with '<' is still the header.
    const Read tagged = read_any("<ADIF_VER:5>3.1.4<PROGRAMID:3>Log<EOH><CALL:4>W1AW<EOR>");
    ASSERT_EQ(tagged.records.size(), 1u);
    // Only CALL remains: the two tagged fields before <EOH> must not slip into the first record.
    EXPECT_EQ(tagged.records[0].fields.size(), 1u);
    // Leading zeros of a length count for nothing.
    EXPECT_EQ(value(read_adi("<CALL:0004>W1AW<EOR>").records.at(0), "CALL"), "W1AW");
}

TEST(AdxReader, RecordsWithEntitiesAppAndUserFieldsAndThai) {
    // A UTF-8 byte order mark and a comment stand before the root, and neither may hide from
    // read_any that this is ADX.
    const std::string file =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- written elsewhere -->\n"
        "<ADX>\n<HEADER><ADIF_VER>3.1.4</ADIF_VER><USERDEF FIELDID=\"1\" TYPE=\"N\">EPC</USERDEF></HEADER>\n"
        "<RECORDS>\n"
        "<RECORD><QSO_DATE>20200311</QSO_DATE><CALL>KG0KG</CALL><BAND>80M</BAND>"
        "<USERDEF FIELDNAME=\"EPC\">01234</USERDEF>"
        "<APP PROGRAMID=\"MonoLog\" FIELDNAME=\"Compression\" TYPE=\"S\">off</APP>"
        "<NAME_INTL>\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 &amp; &#65;&#x42; <![CDATA[<c>]]></NAME_INTL>"
        "<NOTES/></RECORD>\r\n"
        "<RECORD><call>W1AW</call></RECORD>\n"
        "</RECORDS></ADX>\n";
    const Read r = read_any(file);
    EXPECT_EQ(r.kind, FileKind::adx);
    EXPECT_TRUE(r.problem.empty()) << r.problem;
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(value(r.records[0], "CALL"), "KG0KG");
    // A user field takes its name from the FIELDNAME attribute, not from the element, which is
    // USERDEF for such fields.
    EXPECT_EQ(value(r.records[0], "EPC"), "01234");
    // The name is put together as APP_, the PROGRAMID, an underscore and the FIELDNAME, all in
    // upper case, which is the form an ADI file spells out in its tag.
    EXPECT_EQ(value(r.records[0], "APP_MONOLOG_COMPRESSION"), "off");
    // Each way of writing a character is undone: &amp; gives &, decimal 65 gives A, hexadecimal 42
    // gives B, and the CDATA part keeps <c> as text instead of opening an element.
    EXPECT_EQ(value(r.records[0], "NAME_INTL"), "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 & AB <c>");
    EXPECT_EQ(value(r.records[0], "NOTES"), "");
    EXPECT_EQ(value(r.records[1], "CALL"), "W1AW");
}

TEST(CsvReader, QuotedCommasQuotesAndLineEndsAndCaseOfTheHeader) {
    // The rows are one with quoted cells, an empty line, one with fewer cells than the header, and
    // one whose last three cells are empty. CR LF and a bare LF both end a row.
    const std::string file =
        "call,Name,qth,comment\r\n"
        "DL1ABC,\"Anna, Berlin\",\"a \"\"quoted\"\" word\",\"two\r\nlines\"\r\n"
        "\r\n"
        "W1AW,Hiram\n"
        "K1A,,,\n";
    const Read r = read_any(file);
    EXPECT_EQ(r.kind, FileKind::csv);
    ASSERT_EQ(r.records.size(), 3u);
    // The header's names are kept in the file's order, in upper case whatever their case in the
    // file.
    EXPECT_EQ(r.columns, (std::vector<std::string>{"CALL", "NAME", "QTH", "COMMENT"}));
    EXPECT_EQ(value(r.records[0], "NAME"), "Anna, Berlin");
    EXPECT_EQ(value(r.records[0], "QTH"), "a \"quoted\" word");
    // A line end inside quotes is part of the cell, CR and LF both kept, and does not begin a new
    // row.
    EXPECT_EQ(value(r.records[0], "COMMENT"), "two\r\nlines");
    EXPECT_EQ(value(r.records[1], "NAME"), "Hiram") << "cells left out at the end are empty";
    EXPECT_EQ(value(r.records[1], "QTH"), "<none>");
    // K1A has all four cells, but the three empty ones make no fields, so only CALL is left. An
    // empty ADX element, by contrast, does make one.
    EXPECT_EQ(r.records[2].fields.size(), 1u);
    EXPECT_EQ(r.records[2].number, 3) << "an empty line is no record";
}

// One row of the table: the input and what the reader must say of it.
struct Bad {
    // Also the source of the test's name, so two rows must still differ once all but letters and
    // digits are taken out.
    const char* what;
    // A std::string, since some rows hold a NUL byte, which needs the length given beside the
    // literal.
    std::string bytes;
    std::size_t records;  // read whole, and refused
    int refused_number;   // the refused record's number, 0 for a problem of the file
    std::string problem;  // a part of the line that names it
};

// A refused record counts among the records, and reading goes on after it where it can: with the
// negative length, record 2 of 3 is refused and K1A is still read. A problem of the file can stand
// beside whole records, as where </ADX> is lacking after one good record.
const Bad bad_inputs[] = {
    {"an empty file", "", 0, 0, "empty"},
    {"blanks only", " \r\n\t", 0, 0, "empty"},
    {"ADI: a length past the end", "<CALL:4>W1AW<EOR><CALL:50>DL1", 2, 2, "runs past the end"},
    {"ADI: an enormous length", "<EOH><CALL:99999999999999999999>DL1<EOR>", 1, 1, "runs past the end"},
    {"ADI: a negative length", "<EOH><CALL:4>W1AW<EOR><CALL:-4>W1AW<EOR><CALL:3>K1A<EOR>", 3, 2,
     "no length of digits"},
    {"ADI: a tag without >", "<EOH><CALL:4>W1AW<NAME:4 Anna<EOR><CALL:3>K1A<EOR>", 2, 1, "no closing >"},
    {"ADI: a tag without > at the end", "<EOH><CALL:4>W1AW<EOR><CALL:4", 2, 2, "no closing >"},
    {"ADI: a field without a length", "<EOH><CALL>W1AW<EOR>", 1, 1, "has no length"},
    {"ADI: binary bytes", std::string("<EOH>\0\x01\xFF<\x80\x02:\xFE>\0", 16), 0, 0, "no ADIF record"},
    {"ADX: cut short in a record",
     "<?xml version=\"1.0\"?><ADX><RECORDS><RECORD><CALL>W1AW</CALL></RECORD><RECORD><CALL>DL1", 2, 2,
     "ends inside"},
    {"ADX: cut short before </ADX>",
     "<?xml version=\"1.0\"?><ADX><RECORDS><RECORD><CALL>W1AW</CALL></RECORD>", 1, 0, "ends before"},
    {"ADX: an unknown entity",
     "<ADX><RECORDS><RECORD><CALL>W1&nbsp;AW</CALL></RECORD><RECORD><CALL>K1A</CALL></RECORD></RECORDS></"
     "ADX>",
     2, 1, "unknown entity"},
    {"ADX: an entity over a line end, said on one line",
     "<ADX><RECORDS><RECORD><CALL>W0&>\n;</CALL></RECORD></RECORDS></ADX>", 1, 1, "unknown entity &>?;"},
    {"ADI: a control byte in a broken tag, said on one line", "<EOH><CALL:4\rx<EOR>", 1, 1, "<CALL:4?x"},
    {"ADX: a field inside a field", "<ADX><RECORDS><RECORD><CALL><B>W1AW</B></CALL></RECORD></RECORDS></ADX>",
     1, 1, "inside <CALL>"},
    {"ADX: a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><ADX></ADX>", 0, 0, "DOCTYPE"},
    {"ADX: another root", "<?xml version=\"1.0\"?><LOG></LOG>", 0, 0, "where <ADX> belongs"},
    {"CSV: a row with too many cells", "CALL,NAME\r\nW1AW,Hiram\r\nDL1ABC,Anna,Berlin\r\nK1A,x\r\n", 3, 2,
     "3 cells where the header has 2"},
    {"CSV: a quote to the end", "CALL,NAME\nW1AW,\"Hiram\n", 1, 1, "runs to the end"},
    {"CSV: text after a closing quote", "CALL,NAME\nW1AW,\"Hi\"ram\nK1A,x\n", 2, 1,
     "after the closing quote"},
    {"CSV: a header alone", "CALL,NAME\r\n", 0, 0, "no row"},
    {"CSV: binary bytes", std::string("\x01\x02\x03\nabc", 7), 0, 0, "binary"},
};

// Holds no state; it only lets each row run as a test of its own.
class BadInput : public ::testing::TestWithParam<Bad> {};

TEST_P(BadInput, OneLineNamesTheRecordAndTheProblemAndNoHalfRecord) {
    const Bad& b = GetParam();
    const Read r = read_any(b.bytes);
    // The exact count shows that no record was lost after the bad one and none was made up.
    ASSERT_EQ(r.records.size(), b.records) << r.problem;
    // Counted because the checks in the loop would pass unseen if no record were refused at all.
    int refused = 0;
    for (const Record& rec : r.records) {
        if (rec.problem.empty()) continue;
        ++refused;
        EXPECT_TRUE(rec.fields.empty()) << "record " << rec.number << " has fields beside its problem";
        EXPECT_EQ(rec.problem.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(rec.number, b.refused_number);
        EXPECT_NE(rec.problem.find(b.problem), std::string::npos) << rec.problem;
    }
    // For a problem of the file the text is looked for in the Read itself, and no record may carry
    // one.
    if (b.refused_number == 0) {
        EXPECT_EQ(refused, 0);
        EXPECT_NE(r.problem.find(b.problem), std::string::npos) << r.problem;
        EXPECT_EQ(r.problem.find('\n'), std::string::npos);
    } else {
        EXPECT_EQ(refused, 1);
    }
}

// GoogleTest takes only letters, digits and underscores in these names, so "CSV: a header alone"
// becomes CSVaheaderalone.
INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(bad_inputs), [](const auto& info) {
    std::string name;
    // The cast matters: isalnum is undefined for a negative char.
    for (const char c : std::string(info.param.what))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

// Every prefix of a good file reads without a crash and without a part of a
// record: each record is whole or refused.
TEST(Readers, EveryPrefixOfAGoodFileIsReadWholeOrRefused) {
    const std::string files[] = {
        "head<EOH><CALL:4>W1AW<NAME:5>Hiram<EOR><CALL:3>K1A<EOR>",
        "<?xml version=\"1.0\"?><ADX><RECORDS><RECORD><CALL>W1AW</CALL><NAME>Hi&amp;ram</NAME></RECORD>"
        "</RECORDS></ADX>",
        "CALL,NAME\r\nW1AW,\"Hi,ram\"\r\nK1A,x\r\n",
    };
    // The end is inclusive, so both the empty input and the whole file are tried.
    for (const std::string& f : files)
        for (std::size_t n = 0; n <= f.size(); ++n) {
            const Read r = read_any(f.substr(0, n));
            for (const Record& rec : r.records) {
                if (!rec.problem.empty()) {
                    EXPECT_TRUE(rec.fields.empty());
                    continue;
                }
                for (const Field& field : rec.fields) {
                    if (field.name == "CALL") {
                        // A CALL cut short, such as W1A, must not pass for whole. The CSV file,
                        // the one that begins with C, is let off: its cells have neither a length
                        // nor a closing tag, so a cut one looks like any other.
                        EXPECT_TRUE(field.value == "W1AW" || field.value == "K1A" || f[0] == 'C')
                            << field.value;
                    }
                }
            }
        }
}

}  // namespace
}  // namespace exchange
