// The text file's layout, byte for byte, in the edition the suite is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardconv/text_layout.h"
#include "common/records/edition.h"

namespace cardconv {
namespace {

namespace ed = records::edition;

// The caption stands between two 0x02 bytes, which take no cell, and is filled up to 13 cells. QTH
// with 3 cells gets 10 spaces, making 15 bytes in all. The cells are given by hand and must not
// exceed 13.
std::string marked(const std::string& caption, int cells) {
    return "\x02" + caption + "\x02" + std::string(13 - cells, ' ');
}
// For lines without a caption: 13 spaces and no marks, so it is two bytes shorter than a marked
// caption though equally wide.
const std::string blank(13, ' ');

// The caption column of every line, as a reader of the text file sees it.
std::vector<std::string> expected_captions() {
#if CARDBASE_EDITION == 1
    // One entry for each field, 14 in this edition; the first test compares the count with the
    // field table before anything is indexed.
    return {marked("QSO date", 8),
            marked("Call sign", 9),
            marked("Operator", 8),
            marked("QTH", 3),
            marked("Extra", 5),
            marked("Radio", 5),
            marked("Antenna(s)", 10),
            marked("Extra", 5),
            blank,
            blank,
            blank,
            blank,
            blank,
            blank};
#else
    return {marked("Call sign", 9),
            marked("Operator", 8),
            marked("Band", 4),
            marked("Country", 7),
            marked("QTH", 3),
            marked("Rig/antenna", 11),
            marked("RST we sent", 11),
            marked("RST we got", 10),
            marked("Power, watts", 12),
            blank,
            blank,
            blank};
#endif
}

std::string closing(int k) {
#if CARDBASE_EDITION == 2
    if (k >= 7 && k <= 9) return "  logged";
#endif
    (void)k;
    return {};
}

// Fills the fields in order from the first. Fields beyond the given texts keep the length 0 of the
// zeroed record.
records::DataRecord card_with(const std::vector<std::string>& texts) {
    records::DataRecord r{};
    for (std::size_t k = 0; k < texts.size(); ++k) records::set_field_text(r, ed::fields[k], texts[k]);
    return r;
}

TEST(TextLayout, AnEmptyCardGivesItsCaptionsClosingWordsAndTheSeparator) {
    std::string out;
    append_block(records::DataRecord{}, out);
    std::string want;
    const auto caps = expected_captions();
    // An ASSERT, because the loop below would read past the end of the list if it were shorter
    // than the field table.
    ASSERT_EQ(static_cast<int>(caps.size()), ed::field_count);
    for (int k = 1; k <= ed::field_count; ++k) want += caps[k - 1] + closing(k) + "\r\n";
    // The separator has two carriage returns before the line feed, unlike the ends of the other
    // lines.
    want += "\r\r\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(out.substr(out.size() - 3), "\r\r\n");
}

TEST(TextLayout, AFullCardHasEveryFieldAfterItsCaption) {
    // Every field is full and has a letter of its own, A for the first, B for the second, so
    // swapped fields or a text running into its neighbour would show.
    std::vector<std::string> texts;
    for (int k = 0; k < ed::field_count; ++k)
        texts.push_back(std::string(ed::fields[k].capacity, static_cast<char>('A' + k)));
    std::string out;
    append_block(card_with(texts), out);
    std::string want;
    const auto caps = expected_captions();
    for (int k = 1; k <= ed::field_count; ++k) want += caps[k - 1] + texts[k - 1] + closing(k) + "\r\n";
    want += "\r\r\n";
    EXPECT_EQ(out, want);
}

#if CARDBASE_EDITION == 1
TEST(TextLayout, Edition1sEighthLineCarriesTheCaptionOfText2) {
    EXPECT_EQ(caption(8), caption(5));
    EXPECT_EQ(line_text(8, "IC-7300"), marked("Extra", 5) + "IC-7300");
}
#else
TEST(TextLayout, NumberLinesEndInTheFormsClosingWord) {
    // The caption has 11 cells, so two spaces fill it up to 13 before the 599. In the line for the
    // power, one filling space and the two that belong to the closing word make three.
    EXPECT_EQ(line_text(7, "599"), "\x02RST we sent\x02  599  logged");
    EXPECT_EQ(line_text(9, ""),
              "\x02"
              "Power, watts\x02   logged");
    EXPECT_EQ(line_text(10, "QSL via bureau"), blank + "QSL via bureau");
}
#endif

TEST(TextLayout, A207MovesBehindTheRunOf224To227AfterIt) {
    struct Case {
        std::vector<int> in, out;
    };
    // The run has to follow directly: in 207, 65, 224 nothing moves, and 228 is just outside the
    // range. With two 207s only the one next to the run moves, and the first is not looked at
    // again.
    const Case cases[] = {
        {{207, 224, 226}, {224, 226, 207}},
        {{65, 207, 224, 225, 227, 66}, {65, 224, 225, 227, 207, 66}},
        {{65, 207}, {65, 207}},
        {{224, 207}, {224, 207}},
        {{207, 65, 224}, {207, 65, 224}},
        {{207, 228}, {207, 228}},
        {{207, 207, 224}, {207, 224, 207}},
    };
    for (const auto& c : cases) {
        const std::string in(c.in.begin(), c.in.end());
        const std::string out(c.out.begin(), c.out.end());
        EXPECT_EQ(reorder(in), out);
        // The last field serves in both editions, since its line has no caption and no closing
        // word to add.
        EXPECT_EQ(line_text(ed::field_count, in), blank + out) << "in a line";
    }
}

// The block of a card is its lines one by one, however its bytes fall:
// marks to reorder in any field, a 207 left in the bytes after a field's
// text, length bytes above the capacity.
TEST(TextLayout, ABlockIsTheLinesOfItsFieldsOneByOne) {
    // In numbers 207, 224, 227 and x, so the 207 has to move behind two bytes. It is cut below for
    // fields that hold less than four.
    const std::string moving{'\xCF', '\xE0', '\xE3', 'x'};
    std::vector<records::DataRecord> cards;
    for (int k = 0; k < ed::field_count; ++k) {
        std::vector<std::string> texts(ed::field_count, "ab");
        texts[k] = moving.substr(0, std::min<std::size_t>(moving.size(), ed::fields[k].capacity));
        cards.push_back(card_with(texts));
    }
    records::DataRecord stale = card_with(std::vector<std::string>(ed::field_count, "ab"));
    // The text ab fills offsets 1 and 2 behind the length byte, so offset 3 is the first byte
    // after it. A reordering that looked at raw record bytes would be misled by this 207.
    for (int k = 0; k < ed::field_count; ++k)
        if (ed::fields[k].capacity > 3) stale[ed::fields[k].offset + 3] = 207;  // after the text
    cards.push_back(stale);
    records::DataRecord long_bytes{};
    // Every length is beyond its field, so each field counts as full and its zero bytes belong to
    // the text. The first field also starts with a 207 and a 225 to reorder.
    for (int k = 0; k < ed::field_count; ++k) long_bytes[ed::fields[k].offset] = 255;
    long_bytes[ed::fields[0].offset + 1] = 207;
    long_bytes[ed::fields[0].offset + 2] = 225;
    cards.push_back(long_bytes);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const records::DataRecord& r = cards[i];
        std::string want;
        for (int k = 1; k <= ed::field_count; ++k) {
            const records::Field& f = ed::fields[k - 1];
            const std::size_t length = std::min<std::size_t>(r[f.offset], f.capacity);
            // Built with an explicit length, so that zero bytes inside a field are kept and do not
            // end the text.
            want += line_text(k, std::string(reinterpret_cast<const char*>(r.data()) + f.offset + 1, length));
            want += "\r\n";
        }
        want += "\r\r\n";
        // Something is already in the string, which shows that the block is appended and replaces
        // nothing.
        std::string out = "before";
        append_block(r, out);
        EXPECT_EQ(out, "before" + want);
    }
}

TEST(TextLayout, ALineIsCutAt160BytesAndTheClosingWordAfterIt) {
    const std::string long_text(300, 'x');
    EXPECT_EQ(line_text(1, long_text).size(), 160u);
    EXPECT_EQ(line_text(1, long_text), (expected_captions()[0] + long_text).substr(0, 160));
#if CARDBASE_EDITION == 2
    EXPECT_EQ(line_text(7, long_text).size(), 160u) << "no room left for the closing word";
    // The caption takes 15 bytes, so 142 more make 157 and leave room for three of the closing
    // word: its two spaces and the l. From byte 156 on, that is the last x and those three.
    EXPECT_EQ(line_text(7, std::string(142, 'x')).substr(156), "x  l");
#endif
}

TEST(TextLayout, ALengthByteAboveTheCapacityCopiesOnlyTheCapacity) {
    records::DataRecord r{};
    const auto& last = ed::fields[ed::field_count - 1];
    // The length byte says 255 while only the field's capacity is filled. unpack_record must limit
    // the copy itself, as append_block does in the test above.
    r[last.offset] = 255;
    for (int i = 0; i < last.capacity; ++i) r[last.offset + 1 + i] = 'n';
    FieldTable fields;
    unpack_record(r, fields);
    EXPECT_EQ(fields[ed::field_count - 1], std::string(last.capacity, 'n'));
}

}  // namespace
}  // namespace cardconv
