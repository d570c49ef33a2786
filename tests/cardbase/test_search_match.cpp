// Which entries a search key finds: a run of bytes inside one key field's
// text, compared exactly, after the typed ASCII letters became capitals.
#include <gtest/gtest.h>

#include "cardbase/search.h"
#include "common/dialogs/dialogs.h"
#include "common/records/edition.h"

namespace cardbase {
namespace {

namespace ed = records::edition;

constexpr int last_key = ed::key_count - 1;  // key3 in edition 1, key4 in edition 2
constexpr int first_other = ed::key_count;   // the first field the entry does not hold

struct Case {
    const char* what;
    int field;           // where the text is stored
    const char* stored;  // its text
    const char* typed;   // as the operator typed it
    bool found;
};

TEST(SearchMatch, KeyInsideAKeyFieldMatchesAndNowhereElse) {
    const Case cases[] = {
        {"start of key1", 0, "DL1ABC", "DL1", true},
        {"middle of key1", 0, "DL1ABC", "1AB", true},
        {"end of key1", 0, "DL1ABC", "ABC", true},
        {"whole key1", 0, "DL1ABC", "DL1ABC", true},
        {"middle of key3", 2, "UPPER BAVARIA", "bav", true},
        {"end of the last key field", last_key, "GERMANY", "MANY", true},
        {"longer than the field", 0, "DL1", "DL1A", false},
        {"only in a field the entry does not hold", first_other, "DL1ABC", "DL1", false},
        {"lower case typed against capitals", 1, "ANNA", "anna", true},
        {"lower case typed against stored lower case", 1, "anna", "anna", false},
        {"mixed case stored", 1, "Anna", "ANNA", false},
        {"letter-set codes compare exactly", 1, "\xA1\xB5\xC7", "\xB5\xC7", true},
        {"letter-set codes are not made capitals", 1, "\xA1\xB5", "\x81\x95", false},
    };
    for (const Case& c : cases) {
        records::DataRecord card{};
        records::set_field_text(card, ed::fields[c.field], c.stored);
        const records::IndexEntry entry = records::entry_of(card);
        std::string key = c.typed;
        dialogs::upcase_ascii_letters(key);
        EXPECT_EQ(key_matches(entry, key), c.found) << c.what;
    }
}

TEST(SearchMatch, FieldsAreSearchedOneByOneAsFarAsTheirTextGoes) {
    records::IndexEntry entry{};
    records::set_field_text(entry, ed::fields[0], "AB");
    records::set_field_text(entry, ed::fields[1], "CD");
    EXPECT_FALSE(key_matches(entry, "BC")) << "no run across two fields";
    EXPECT_FALSE(key_matches(entry, "")) << "an empty key finds nothing";

    // Bytes after a field's text are not part of it, and a length byte above
    // the capacity is read as the capacity.
    entry[ed::fields[0].offset + 3] = 'X';
    EXPECT_FALSE(key_matches(entry, "ABX"));
    const records::Field& key1 = ed::fields[0];
    entry[key1.offset] = 255;
    for (int i = 0; i < key1.capacity; ++i) entry[key1.offset + 1 + i] = 'Q';
    entry[key1.offset + 1 + key1.capacity] = 'Z';  // the first byte of key2's length
    EXPECT_TRUE(key_matches(entry, std::string(key1.capacity, 'Q')));
    EXPECT_FALSE(key_matches(entry, "QZ"));
}

}  // namespace
}  // namespace cardbase
