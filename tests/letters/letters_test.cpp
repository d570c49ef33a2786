// The letter set's table against itself, the glyph table and UTF-8.
#include "common/letters/letters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/screen/text.h"

namespace {

using letters::Kind;

std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s += static_cast<char>(c);
    return s;
}

TEST(LetterTable, EveryCodeGoesToItsCharacterAndBack) {
    int thai = 0;
    int alt = 0;
    std::set<char32_t> seen;
    for (const letters::Letter& l : letters::table) {
        EXPECT_EQ(letters::code_of(l.unicode), l.code) << int(l.code);
        EXPECT_TRUE(seen.insert(l.unicode).second) << "two codes for " << letters::code_point_name(l.unicode);
        EXPECT_FALSE(l.name.empty());
        (l.kind == Kind::alt_sign ? alt : thai) += 1;
        const std::string one(1, static_cast<char>(l.code));
        int unknown = 0;
        const letters::FromUtf8 back = letters::from_utf8(letters::to_utf8(one, unknown));
        EXPECT_EQ(unknown, 0);
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.codes, one) << int(l.code);
    }
    EXPECT_EQ(thai, letters::thai_codes);
    EXPECT_EQ(alt, letters::alt_codes);
    for (int c = 32; c <= 126; ++c) EXPECT_EQ(letters::unicode_of(static_cast<std::uint8_t>(c)), char32_t(c));
}

// The glyph tables draw each code as the kind of character it is.
TEST(LetterTable, KindsAgreeWithTheGlyphTables) {
    using screen::GlyphKind;
    for (const auto set : {screen::GlyphSet::record_manager, screen::GlyphSet::converter}) {
        for (const letters::Letter& l : letters::table) {
            // The converter draws frames with 150 and 151 in place of signs.
            if (set == screen::GlyphSet::converter && (l.code == 150 || l.code == 151)) continue;
            const GlyphKind g = screen::glyph_kind(set, l.code);
            switch (l.kind) {
                case Kind::spacing:
                case Kind::alt_sign:
                    EXPECT_EQ(g, GlyphKind::spacing) << int(l.code);
                    break;
                case Kind::mark_below:
                case Kind::mark_above:
                    EXPECT_EQ(g, GlyphKind::mark) << int(l.code);
                    break;
                case Kind::lifted_mark_below:
                case Kind::lifted_mark_above:
                    EXPECT_EQ(g, GlyphKind::lifted_mark) << int(l.code);
                    break;
                default:
                    ADD_FAILURE() << int(l.code);
            }
        }
        for (int c = 128; c < 256; ++c) {
            const auto code = static_cast<std::uint8_t>(c);
            if (letters::kind_of(code) == Kind::none &&
                !(set == screen::GlyphSet::converter && c >= 149 && c <= 159)) {
                EXPECT_EQ(screen::glyph_kind(set, code), GlyphKind::none) << c;
            }
        }
    }
}

TEST(LetterTable, ExportPutsToneMarksBeforeSaraAmAsUnicodeDoes) {
    int unknown = 0;
    // no nu, sara am, mai tho as typed; mai tho, sara am in Unicode's order.
    EXPECT_EQ(letters::to_utf8(codes({183, 207, 225}), unknown), "\u0E19\u0E49\u0E33");
    // Already in Unicode's order: a file made elsewhere.
    EXPECT_EQ(letters::to_utf8(codes({183, 225, 207}), unknown), "\u0E19\u0E49\u0E33");
    EXPECT_EQ(letters::to_utf8(codes({183, 207, 224, 225}), unknown), "\u0E19\u0E48\u0E49\u0E33");
    EXPECT_EQ(unknown, 0);
    // SARA AM at the end and before a letter stays.
    EXPECT_EQ(letters::to_utf8(codes({183, 207, 'A'}), unknown), "\u0E19\u0E33A");
    EXPECT_EQ(letters::from_utf8("\u0E19\u0E49\u0E33").codes, codes({183, 207, 225}));
    EXPECT_EQ(letters::from_utf8("\u0E19\u0E48\u0E49\u0E33").codes, codes({183, 207, 224, 225}));
}

TEST(LetterTable, CodesWithoutACharacterBecomeTheReplacementAndAreCounted) {
    int unknown = 0;
    EXPECT_EQ(letters::to_utf8(codes({'A', 2, 160, 255, 'B'}), unknown), "A\uFFFD\uFFFD\uFFFDB");
    EXPECT_EQ(unknown, 3);
}

// A long call sign goes eight codes at a time while it is plain ASCII: a
// code just outside 32 to 126, or a Thai letter, at any place of the text
// still comes out as itself alone would.
TEST(LetterTable, ACodeOutsidePrintableAsciiIsFoundAtAnyPlaceOfALongText) {
    for (const int odd : {31, 127, 161, 0}) {
        int unknown = 0;
        const std::string alone = letters::to_utf8(codes({odd}), unknown);
        for (std::size_t at = 0; at < 19; ++at) {
            SCOPED_TRACE("code " + std::to_string(odd) + " at " + std::to_string(at));
            std::string text(19, 'W');
            text[at] = static_cast<char>(odd);
            text[0] = at == 0 ? text[0] : ' ';
            text[18] = at == 18 ? text[18] : '~';
            std::string expected = text.substr(0, at) + alone + text.substr(at + 1);
            unknown = 0;
            EXPECT_EQ(letters::to_utf8(text, unknown), expected);
        }
    }
}

TEST(LetterTable, ImportFoldsWhatItCanAndNamesWhatItCannot) {
    struct Case {
        const char* in;
        std::string codes;
        int folded;
        bool ok;
        char32_t missing;
    };
    const Case cases[] = {
        {"DL1ABC", "DL1ABC", 0, true, 0},
        {"\u0E51\u0E52\u0E53", "123", 0, true, 0},             // Thai digits
        {"Jos\u00E9 M\u00FCller", "Jose Muller", 2, true, 0},  // precomposed
        {"Jose\u0301", "Jose", 1, true, 0},                    // letter and diacritic apart
        {"\u0141\u00F3d\u017A", "Lodz", 3, true, 0},
        {"20\u00B0", codes({'2', '0', 135}), 0, true, 0},  // an Alt sign
        {"\u0E26", "", 0, false, 0x0E26},                  // LU: not in the set
        {"\u0E3F5", "5", 0, false, 0x0E3F},                // the baht sign
        {"\u00DF", "", 0, false, 0x00DF},                  // eszett has no base letter
        {"a\tb", "ab", 0, false, U'\t'},
        {"\xC3", "", 0, false, 0xFFFD},          // cut short
        {"\xC0\xAF", "", 0, false, 0xFFFD},      // overlong
        {"\xED\xA0\x80", "", 0, false, 0xFFFD},  // a surrogate
        {"\u4E2D", "", 0, false, 0x4E2D},
    };
    for (const Case& c : cases) {
        const letters::FromUtf8 r = letters::from_utf8(c.in);
        EXPECT_EQ(r.ok, c.ok) << c.in;
        EXPECT_EQ(r.folded, c.folded) << c.in;
        EXPECT_EQ(r.missing, c.missing) << c.in;
        if (c.ok) {
            EXPECT_EQ(r.codes, c.codes) << c.in;
        }
    }
}

}  // namespace
