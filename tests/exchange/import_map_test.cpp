// A record's text as a card where the converter's quick paths end: a line
// end or a byte that is not ASCII on either side of each run of eight bytes,
// and a file read record by record, whose fields take the room of the record
// before, giving what a reading of it whole gives.
#include "cardconv/exchange/import_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardconv/exchange/readers.h"
#include "common/pairstore/edition.h"

namespace exchange {
namespace {

std::string comment_of(const CardOfRecord& c) {
    const records::Field& f = pairstore::edition2.fields[9];
    return std::string(reinterpret_cast<const char*>(c.card.data()) + f.offset + 1, c.card[f.offset]);
}

TEST(CardOfRecord, ALineEndOrABadByteIsFoundAtEveryPlaceOfTheText) {
    for (const std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 25u}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            Record r;
            r.fields = {{"CALL", "K1A"}, {"COMMENT", text}};
            EXPECT_EQ(comment_of(card_of_record(pairstore::edition2, r)), text);

            text[at] = '\t';
            r.fields[1].value = text;
            const CardOfRecord tab = card_of_record(pairstore::edition2, r);
            std::string blank = text;
            blank[at] = ' ';
            EXPECT_EQ(comment_of(tab), blank) << length << " " << at;
            EXPECT_EQ(tab.line_ends, 1) << length << " " << at;

            text[at] = '\x80';
            r.fields[1].value = text;
            EXPECT_NE(card_of_record(pairstore::edition2, r).refusal, "") << length << " " << at;
        }
    }
}

TEST(AdiReader, RecordByRecordGivesWhatTheWholeFileGives) {
    const std::string file =
        "<EOH>\n"
        "<CALL:3>K1A<NAME:4>Anna<QTH:6>Berlin<COMMENT:20>a comment of twenty.<EOR>\n"
        "<call:4>W1AW<band:3>20m<EOR>\n"
        "<Band:3>40m<CALL:5>DL1AB<NOTES:2>ok<RIG:7>IC-7300<QTH:4>Bonn<EOR>\n"
        "<CALL:2>G1<EOR>\n";
    const Read whole = read_adi(file);
    std::vector<Record> one_by_one;
    const RecordSink keep = [&](Record& r) { one_by_one.push_back(r); };
    const Read read = read_adi(file, &keep);
    ASSERT_EQ(whole.records.size(), 4u);
    ASSERT_EQ(one_by_one.size(), 4u);
    EXPECT_EQ(read.count, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(one_by_one[k].fields.size(), whole.records[k].fields.size()) << k;
        for (std::size_t i = 0; i < whole.records[k].fields.size(); ++i) {
            EXPECT_EQ(one_by_one[k].fields[i].name, whole.records[k].fields[i].name);
            EXPECT_EQ(one_by_one[k].fields[i].value, whole.records[k].fields[i].value);
        }
    }
    EXPECT_EQ(one_by_one[2].fields[0].name, "BAND");
    EXPECT_EQ(one_by_one[3].fields.size(), 1u);
}

}  // namespace
}  // namespace exchange
