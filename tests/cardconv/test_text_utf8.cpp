// The text file's lines with the field texts in UTF-8: the cut to 160 codes
// is made on the codes, before they become UTF-8, and so is the reordering
// of SARA AM; everything around the field's text stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "cardconv/text_layout.h"
#include "cardconv/text_utf8.h"
#include "common/records/edition.h"

namespace cardconv {
namespace {

namespace ed = records::edition;

// "no nu, sara am, mai tho" as typed, and its Unicode order in UTF-8.
const std::string water_typed = "\xB7\xCF\xE1";
const std::string water_utf8 = "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3";

TEST(TextUtf8, TheCaptionColumnStaysAndTheFieldComesOutInUnicodesOrder) {
    std::int64_t unknown = 0;
    const std::string plain = line_text(2, water_typed);
    const std::string utf8 = line_text_utf8(2, water_typed, unknown);
    EXPECT_EQ(utf8, std::string(caption(2)) + water_utf8);
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(plain.substr(0, caption(2).size()), utf8.substr(0, caption(2).size()));
    // ASCII stays byte for byte.
    EXPECT_EQ(line_text_utf8(1, "DL1ABC", unknown), line_text(1, "DL1ABC"));
}

TEST(TextUtf8, TheCutTo160CountsCodesNotBytes) {
    std::int64_t unknown = 0;
    // Ninety Thai letters after a caption of 13 cells: the line is cut to 160
    // codes as the plain file is, whatever their UTF-8 takes.
    const std::string thai(100, '\xA1');
    const std::string plain = line_text(ed::field_count, thai);
    ASSERT_EQ(plain.size(), 13u + 100u);
    const std::string long_text(ed::fields[ed::field_count - 1].capacity, '\xA1');
    const std::string utf8 = line_text_utf8(ed::field_count, long_text, unknown);
    EXPECT_EQ(utf8.size(), 13u + 3u * long_text.size());
    // A text that the cut reaches: the same codes as the plain line keeps.
    const std::string wide = std::string(150, '\xA1');
    const std::string cut_plain = line_text(1, wide);
    const std::string cut_utf8 = line_text_utf8(1, wide, unknown);
    EXPECT_EQ(cut_plain.size(), 160u);
    EXPECT_EQ(cut_utf8.size(), caption(1).size() + 3 * (160 - caption(1).size()));
}

TEST(TextUtf8, ACodeWithoutACharacterIsUFFFDAndCounted) {
    std::int64_t unknown = 0;
    const std::string utf8 = line_text_utf8(ed::field_count,
                                            std::string("a\x07"
                                                        "b\xE6",
                                                        4),
                                            unknown);
    EXPECT_EQ(utf8, std::string(caption(ed::field_count)) +
                        "a\xEF\xBF\xBD"
                        "b\xEF\xBF\xBD");
    EXPECT_EQ(unknown, 2);
}

TEST(TextUtf8, TheBlockHasTheLinesAndTheSeparatorOfThePlainOne) {
    records::DataRecord r{};
    records::set_field_text(r, ed::fields[0], "HS1A");
    records::set_field_text(r, ed::fields[ed::field_count - 1], water_typed);
    std::string plain;
    append_block(r, plain);
    std::string utf8(block_limit_utf8, '\0');
    std::int64_t unknown = 0;
    utf8.resize(static_cast<std::size_t>(lay_out_block_utf8(r.data(), utf8.data(), unknown) - utf8.data()));
    std::string want = plain;
    const std::size_t at = want.find(reorder(water_typed));
    ASSERT_NE(at, std::string::npos);
    want.replace(at, water_typed.size(), water_utf8);
    EXPECT_EQ(utf8, want);
}

}  // namespace
}  // namespace cardconv
