// The ADIF mapping's values and the writers read back by our readers: each
// field where a logbook program looks for it, the stored text beside a value that differs.
#include "cardconv/exchange/writers.h"

#include <gtest/gtest.h>

#include "cardconv/exchange/mapping.h"
#include "cardconv/exchange/readers.h"

namespace exchange {
namespace {

TEST(Mapping, BandsAreNormalisedOnlyWhereThatIsUnambiguous) {
    // A null band means the text must be refused. One blank before the unit is accepted and two
    // are not, blanks around the text are dropped, and a bare 20 is not guessed to be metres.
    const struct {
        const char* text;
        const char* band;
    } cases[] = {{"20 M", "20m"},    {"20m", "20m"},  {"70CM", "70cm"},    {" 2 m ", "2m"},
                 {"1.25M", "1.25m"}, {"20", nullptr}, {"14 MHz", nullptr}, {"20  m", nullptr},
                 {"21m", nullptr},   {"", nullptr}};
    for (const auto& c : cases) {
        const auto b = band_of(c.text);
        EXPECT_EQ(b.has_value(), c.band != nullptr) << c.text;
        // Without this test a band wrongly refused would lead to reading an empty optional.
        if (b && c.band) {
            EXPECT_EQ(*b, c.band) << c.text;
        }
    }
}

TEST(Mapping, DatesAreReadInTheBuddhistCalendarTheCardsAreTypedIn) {
    // The Buddhist year is 543 ahead: 2569 - 543 = 2026. The "-" stands for a refused date, so one
    // comparison serves both outcomes.
    EXPECT_EQ(date_of("22.12.2569").value_or("-"), "20261222");
    EXPECT_EQ(date_of("1/2/2568").value_or("-"), "20250201");
    EXPECT_EQ(date_of("2569-12-22").value_or("-"), "20261222");
    EXPECT_EQ(date_of("25690229").value_or("-"), "-") << "2026 has no 29th of February";
    // 2567 is 2024, a leap year, so the day exists: the check must be made on the converted year,
    // not the typed one.
    EXPECT_EQ(date_of("29.02.2567").value_or("-"), "20240229");
    EXPECT_EQ(date_of("22.12.2026").value_or("-"), "-") << "the year 1483 is before ADIF's dates";
    // A year of two digits is refused, not completed.
    EXPECT_EQ(date_of("22.12.69").value_or("-"), "-");
    EXPECT_EQ(date_of("yesterday").value_or("-"), "-");
    // The way back adds the 543 again, and the next line shows that it too refuses a month 13.
    EXPECT_EQ(buddhist_date("20261222").value_or("-"), "22.12.2569");
    EXPECT_EQ(buddhist_date("20261322").value_or("-"), "-");
}

TEST(Mapping, NumbersAreAdifNumbers) {
    // A minus may only come first, one point is allowed even with no digit before it, at least one
    // digit is needed, and there is no exponent.
    for (const char* good : {"100", "1.5", "-3", "0.25", ".5"}) EXPECT_TRUE(adif_number(good)) << good;
    for (const char* bad : {"", "-", ".", "1.2.3", "5-9", "1e3"}) EXPECT_FALSE(adif_number(bad)) << bad;
}

// Lays the texts into the fields of edition 2 in order, each as a length byte followed by its
// bytes. Each text must fit its field, and there may be no more texts than fields.
std::vector<std::uint8_t> card2(const std::vector<std::string>& texts) {
    // Zero filled, so a field that gets no text has length 0 and is empty.
    std::vector<std::uint8_t> card(static_cast<std::size_t>(pairstore::edition2.record_size), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const records::Field& f = pairstore::edition2.fields[i];
        card[static_cast<std::size_t>(f.offset)] = static_cast<std::uint8_t>(texts[i].size());
        std::copy(texts[i].begin(), texts[i].end(), card.begin() + f.offset + 1);
    }
    return card;
}

std::string value(const Record& r, const std::string& name) {
    for (const Field& f : r.fields)
        if (f.name == name) return f.value;
    return "<none>";
}

TEST(Writers, EachFormatReadsBackWithTheStoredTextBesideANormalisedValue) {
    // Call, operator (Thai: "thai"), band, ..., power "5-" that is no number.
    const auto card = card2({"DL1ABC", "\xD4\xB5\xC0", "20 M", "Germany", "Berlin, Mitte", "", "599", "57",
                             "5-", "tnx", "", "QSL \"direct\""});
    // One card goes through all three formats, with new counts each time, so what is counted
    // belongs to that format alone.
    for (const Format f : {Format::adi, Format::adx, Format::csv}) {
        SCOPED_TRACE(format_word(f));
        std::string out;
        ExportCounts counts;
        // Head, card and tail must come in this order to make a whole file that read_any can
        // recognise and read.
        write_head(f, pairstore::edition2, "GENERAL2.DTA", out);
        write_card(f, pairstore::edition2, card.data(), out, counts);
        write_tail(f, out);
        const Read r = read_any(out);
        EXPECT_EQ(r.kind, f == Format::adi   ? FileKind::adi
                          : f == Format::adx ? FileKind::adx
                                             : FileKind::csv);
        ASSERT_EQ(r.records.size(), 1u) << r.problem << "\n" << out;
        const Record& rec = r.records[0];
        EXPECT_TRUE(rec.problem.empty()) << rec.problem;
        EXPECT_EQ(value(rec, "CALL"), "DL1ABC");
        EXPECT_EQ(value(rec, "BAND"), "20m");
        // The band goes out as 20m, and because that differs from the stored 20 M, the stored text
        // goes along in a field of the program's own.
        EXPECT_EQ(value(rec, "APP_CARDBASE_BAND"), "20 M");
        // The comma here and the quotes in REMARK3 come back unchanged from CSV only if the writer
        // quotes such cells and doubles the quotes.
        EXPECT_EQ(value(rec, "QTH"), "Berlin, Mitte");
        EXPECT_EQ(value(rec, "TX_PWR"), "<none>") << "5- is no number";
        EXPECT_EQ(value(rec, "APP_CARDBASE_TX_PWR"), "5-");
        EXPECT_EQ(value(rec, "APP_CARDBASE_REMARK3"), "QSL \"direct\"");
        EXPECT_EQ(value(rec, "RIG"), "<none>") << "an empty field is written as none";
        const std::string thai = "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2";
        // The Thai name is not ASCII, so ADI leaves it out and counts it, while ADX carries it in
        // NAME_INTL and CSV under plain NAME.
        if (f == Format::adi) {
            EXPECT_EQ(value(rec, "NAME"), "<none>");
            EXPECT_EQ(counts.left_out_fields, 1);
        }
        if (f == Format::adx) {
            EXPECT_EQ(value(rec, "NAME_INTL"), thai);
        }
        if (f == Format::csv) {
            EXPECT_EQ(value(rec, "NAME"), thai);
        }
    }
}

}  // namespace
}  // namespace exchange
