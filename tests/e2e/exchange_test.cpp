// The converter's ways out for other software, as a user meets them: the
// text file in UTF-8, ADIF's ADI and ADX and CSV, each read back by a reader
// we did not write (Python's UTF-8 decoder and csv module, an ADIF parser
// from the npm registry, xmllint and Python's XML parser).
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/letters/letters.h"
#include "tests/e2e/exchange_cards.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Exchange : public Scenario, public ::testing::WithParamInterface<ExchangeEdition> {
protected:
    Bytes card_of(const std::vector<std::string>& fields) const { return GetParam().card_of(fields); }
    std::vector<std::string> every_code_fields() const { return e2e::every_code_fields(GetParam()); }
    // The second card: a call sign, the word "water" typed as the card
    // manager stores it (no nu, sara am, mai tho), and two codes without a
    // character in its last field.
    std::vector<std::string> second_fields() const {
        std::vector<std::string> f(GetParam().capacities.size());
        if (GetParam().number == 2) {
            f[0] = "HS1A";
            f[1] = "\xB7\xCF\xE1";
            f[2] = "20 M";
            f[6] = "59";
        } else {
            f[0] = "22.12.2569";
            f[1] = "HS1A";
            f[2] = "\xB7\xCF\xE1";
        }
        f.back() = "x\x07y\xE6";
        return f;
    }
    void write_pair(const std::vector<Bytes>& cards) {
        Bytes dta, idx;
        for (const Bytes& c : cards) {
            dta.insert(dta.end(), c.begin(), c.end());
            idx.insert(idx.end(), c.begin(), c.begin() + static_cast<long>(GetParam().entry));
        }
        write(std::string(GetParam().base) + ".DTA", dta);
        write(std::string(GetParam().base) + ".IDX", idx);
    }
    void write_every_code_pair() { write_pair({card_of(every_code_fields()), card_of(second_fields())}); }

    // A command that is not ours, run in the program's folder.
    Result outside(const std::vector<std::string>& args) {
        std::vector<std::string> full{"/usr/bin/env"};
        full.insert(full.end(), args.begin(), args.end());
        return run_command(full);
    }
    bool have(const char* command) {
        return outside({"sh", "-c", std::string("command -v ") + command + " >/dev/null"}).exit_code == 0;
    }
};

TEST_P(Exchange, WithoutTheOptionTheTextFileIsTodaysByteForByte) {
    const auto& e = GetParam();
    write_every_code_pair();
    const Result r = run_converter_args(e.number, {"--convert"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string golden = slurp(fs::path(CARDBASE_SOURCE_DIR) / "tests/e2e/golden" /
                                     ("every_code" + std::to_string(e.number) + ".txt"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text(e.base), golden);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, std::string(e.base) + ".DTA: 2 cards to " + e.base + "\n");
}

TEST_P(Exchange, WithUtf8TheFieldsAreTheTablesCharactersAndAllElseStays) {
    const auto& e = GetParam();
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed: it decodes the UTF-8";
    write_every_code_pair();
    ASSERT_EQ(run_converter_args(e.number, {"--convert"}).exit_code, 0);
    const std::string plain = text(e.base);
    const Result r = run_converter_args(e.number, {"--convert", "--encoding=utf-8"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "cardconv" + std::to_string(e.number) + ": " + e.base +
                         ": 2 codes without a character written as U+FFFD\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // Python decodes the file strictly and gives each line's code points.
    const Result decoded = outside({"python3", "-c",
                                    "import sys\n"
                                    "t = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')\n"
                                    "for line in t.split('\\r\\n'):\n"
                                    "    print(' '.join('%X' % ord(c) for c in line))\n",
                                    e.base});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    // The same from the plain file and the table: the captions, markers,
    // closing words and line ends as they are, each code of a field's text
    // (the part after the caption column) as its character.
    const auto first = every_code_fields(), second = second_fields();
    std::string want;
    std::size_t at = 0, field = 0, card = 0;
    while (at < plain.size()) {
        const std::size_t end = plain.find("\r\n", at);
        const std::string line = plain.substr(at, end - at);
        at = end + 2;
        std::size_t from = line.size(), to = line.size();
        if (line == "\r") {
            ++card;
            field = 0;
        } else {
            // A marked caption takes 13 cells and its two marker bytes.
            from = line[0] == '\x02' ? 15 : 13;
            const std::size_t n = (card == 0 ? first : second)[field].size();
            to = from + std::min(n, 160 - from);
            ++field;
        }
        std::string codes;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char32_t u = static_cast<unsigned char>(line[i]);
            if (i >= from && i < to) {
                u = letters::unicode_of(static_cast<std::uint8_t>(line[i]));
                if (u == 0) u = 0xFFFD;
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(u));
            codes += (codes.empty() ? "" : " ") + std::string(hex);
        }
        want += codes + "\n";
    }
    want += "\n";  // what follows the last line end
    EXPECT_EQ(decoded.out, want);
    // Every code's character stands in the file in the table's order, and
    // the word typed as no nu, sara am, mai tho comes out in Unicode's order.
    const std::string utf8 = text(e.base);
    std::string run;
    for (const char c : every_code().substr(95))
        letters::append_utf8(run, letters::unicode_of(static_cast<std::uint8_t>(c)));
    std::string in_file;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) in_file += utf8[i];
    EXPECT_EQ(in_file.substr(0, run.size()), run);
    EXPECT_NE(utf8.find("\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3"), std::string::npos);
}

TEST_P(Exchange, AnUnknownEncodingIsRefusedWith253AndNothingIsWritten) {
    const auto& e = GetParam();
    write_every_code_pair();
    for (const char* bad : {"--encoding=latin1", "--encoding=UTF8", "--encoding="}) {
        SCOPED_TRACE(bad);
        const Result r = run_converter_args(e.number, {"--convert", bad});
        EXPECT_EQ(r.exit_code, 253);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(exists(e.base));
        EXPECT_TRUE(r.out.empty());
    }
    const Result r = run_converter_args(e.number, {"--convert", "--encoding=latin1"});
    EXPECT_NE(r.err.find("utf-8"), std::string::npos) << r.err;
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--convert", "--format=xml"},
                                               {"--format=adi"},
                                               {"--convert", "--format=adi", "--encoding=utf-8"},
                                               {"--encoding=utf-8"},
                                               {"--into=ABC"},
                                               {"--convert", "--import=x.adi"}}) {
        const Result refused = run_converter_args(e.number, bad);
        EXPECT_EQ(refused.exit_code, 253) << bad.back();
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
    EXPECT_FALSE(exists(e.base));
    EXPECT_FALSE(exists(std::string(e.base) + ".ADI"));
}

TEST_P(Exchange, EachFormatGoesBesideThePairAndSaysHowManyCardsWentWhere) {
    const auto& e = GetParam();
    write_every_code_pair();
    const std::string base = e.base;
    struct Case {
        const char* format;
        std::string file;
        bool adif;
    } cases[] = {{"adi", base + ".ADI", true}, {"adx", base + ".ADX", true}, {"csv", base + ".CSV", false}};
    const Bytes cards_before = bytes(base + ".DTA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Result r = run_converter_args(e.number, {"--convert", std::string("--format=") + c.format});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        ASSERT_TRUE(exists(c.file));
        std::string line = base + ".DTA: 2 cards to " + c.file;
        if (c.adif)
            line += std::string("; 2 cards lack what upload services require (") +
                    (e.number == 1 ? "QSO_DATE 1, " : "QSO_DATE 2, ") + "TIME_ON 2, MODE 2)";
        EXPECT_EQ(r.out, line + "\n");
        EXPECT_EQ(bytes(base + ".DTA"), cards_before) << "the card file is only read";
        EXPECT_FALSE(exists(c.file + ".$$$"));
    }
    // ADI holds ASCII only: the fields with other letters are left out and
    // counted, naming ADX.
    const Result adi = run_converter_args(e.number, {"--convert", "--format=adi"});
    EXPECT_NE(adi.err.find(" left out"), std::string::npos) << adi.err;
    EXPECT_NE(adi.err.find("--format=adx"), std::string::npos) << adi.err;
    const std::string adi_text = text(base + ".ADI");
    EXPECT_TRUE(std::all_of(adi_text.begin(), adi_text.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return (b >= 32 && b < 127) || ch == '\r' || ch == '\n';
    })) << "ASCII only";
    EXPECT_NE(adi_text.find("<CALL:4>HS1A"), std::string::npos);
    EXPECT_NE(adi_text.find("<PROGRAMID:8>CARDBASE"), std::string::npos);
    if (e.number == 1) {
        EXPECT_NE(adi_text.find("<QSO_DATE:8>20261222"), std::string::npos) << adi_text;
    }
    if (e.number == 2) {
        EXPECT_NE(adi_text.find("<BAND:3>20m <APP_CARDBASE_BAND:4>20 M"), std::string::npos) << adi_text;
    }
    // ADX keeps them: in _INTL fields, or ours where there is none.
    const std::string adx = text(base + ".ADX");
    EXPECT_NE(adx.find("<NAME_INTL>\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3</NAME_INTL>"), std::string::npos)
        << adx;
}

TEST_P(Exchange, ToAPathElsewhereAndThroughALinkThere) {
    const auto& e = GetParam();
    write_every_code_pair();
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const std::string target = (out / "cards.adx").string();
    // A link in the target's place: the file it points to gets the cards.
    fs::create_symlink("real.adx", out / "cards.adx");
    const Result r = run_converter_args(e.number, {"--convert", "--format=adx", "--output=" + target});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(out / "cards.adx"));
    EXPECT_NE(slurp(out / "real.adx").find("<ADX>"), std::string::npos);
    EXPECT_NE(r.out.find("real.adx"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out / "real.adx.$$$"));
    EXPECT_FALSE(exists(std::string(e.base) + ".ADX"));
    // A work file there that is not ours is never taken over.
    std::ofstream(out / "other.csv.$$$") << "someone's";
    const Result blocked = run_converter_args(
        e.number, {"--convert", "--format=csv", "--output=" + (out / "other.csv").string()});
    EXPECT_EQ(blocked.exit_code, 5) << blocked.err;
    EXPECT_NE(blocked.err.find("in the way"), std::string::npos) << blocked.err;
    EXPECT_EQ(slurp(out / "other.csv.$$$"), "someone's");
    EXPECT_FALSE(fs::exists(out / "other.csv"));
}

// An export never takes the place of a pair's own files: not under their
// names, in any case, nor through a link to one of them.
TEST_P(Exchange, AnOutputOverThePairsFilesIsRefusedAndTheCardsStay) {
    const auto& e = GetParam();
    write_every_code_pair();
    const std::string base = e.base;
    const Bytes cards = bytes(base + ".DTA"), index = bytes(base + ".IDX");
    fs::create_symlink(base + ".IDX", path("cards.csv"));
    for (const std::string& output : {base + ".DTA", base + ".idx", std::string("cards.csv"),
                                      std::string("OTHER.DTA"), base + ".HIS", std::string("TEMP.IMP")}) {
        SCOPED_TRACE(output);
        const Result r = run_converter_args(e.number, {"--convert", "--format=csv", "--output=" + output});
        EXPECT_EQ(r.exit_code, 253);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(bytes(base + ".DTA"), cards);
    EXPECT_EQ(bytes(base + ".IDX"), index);
    EXPECT_FALSE(exists("OTHER.DTA"));
}

// A link planted under the name a conversion or the labels write (in any
// case DOS would find the card file by) never turns the cards into text.
TEST_P(Exchange, ALinkToThePairUnderAnOutputsNameIsRefusedAndTheCardsStay) {
    const auto& e = GetParam();
    write_every_code_pair();
    const std::string base = e.base;
    const Bytes cards = bytes(base + ".DTA"), index = bytes(base + ".IDX");
    std::string lower = base + ".dta";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::create_symlink(base + ".IDX", path(base));
    fs::create_symlink(lower, path(base + ".PDF"));
    fs::create_symlink(base + ".DTA", path("evil.pdf"));
    const std::vector<std::vector<std::string>> runs{
        {"--convert"}, {"--labels"}, {"--labels", "--output=evil.pdf"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        const Result r = run_converter_args(e.number, args);
        EXPECT_EQ(r.exit_code, 5);
        EXPECT_NE(r.err.find("never written over"), std::string::npos) << r.err;
    }
    EXPECT_EQ(bytes(base + ".DTA"), cards);
    EXPECT_EQ(bytes(base + ".IDX"), index);
}

// The exported files read by readers we did not write.
TEST_P(Exchange, TheFilesReadByAnAdifParserACsvReaderAndXmlParsers) {
    const auto& e = GetParam();
    const fs::path parser = fs::path(CARDBASE_SOURCE_DIR) / "build-outside/node_modules/adif-parser-ts";
    if (!fs::exists(parser)) {
        if (std::getenv("CARDBASE_CI") != nullptr)
            FAIL() << parser << " is missing: .ci/run installs it (scripts/outside_readers.sh)";
        GTEST_SKIP() << "the ADIF parser from npm is not installed: run scripts/outside_readers.sh";
    }
    write_pair({card_of(every_code_fields()), card_of(second_fields()),
                card_of(e.number == 2 ? std::vector<std::string>{"DL1ABC", "Anna, \"Ann\"", "40m", "Germany",
                                                                 "Berlin", "IC-7300", "599", "57", "100",
                                                                 "tnx, 73", "via bureau", "third"}
                                      : std::vector<std::string>{"01.02.2568", "DL1ABC", "Anna, \"Ann\"",
                                                                 "Berlin", "extra", "IC-7300", "dipole"})});
    for (const char* f : {"adi", "adx", "csv"})
        ASSERT_EQ(run_converter_args(e.number, {"--convert", std::string("--format=") + f}).exit_code, 0)
            << f;
    const std::string base = e.base;
    // The ADI file by the npm registry's ADIF parser: three records, their
    // call signs and names as written.
    const Result adi = outside(
        {"node", "-e",
         "const {AdifParser} = require(process.argv[1]);\n"
         "const fs = require('fs');\n"
         "const log = AdifParser.parseAdi(fs.readFileSync(process.argv[2], 'latin1'));\n"
         "console.log(log.header.programid + ' ' + log.header.adif_ver);\n"
         "for (const r of log.records) console.log([r.call, r.name, r.band, r.qso_date].join('|'));\n",
         parser.string(), base + ".ADI"});
    ASSERT_EQ(adi.exit_code, 0) << adi.err;
    if (e.number == 2) {
        std::istringstream lines(adi.out);
        std::string head, one, two, three;
        std::getline(lines, head);
        std::getline(lines, one);
        std::getline(lines, two);
        std::getline(lines, three);
        EXPECT_EQ(head, "CARDBASE 3.1.4");
        EXPECT_EQ(one.substr(0, 36), every_code_fields()[0] + "|") << one;
        EXPECT_EQ(two, "HS1A||20m|");
        EXPECT_EQ(three, "DL1ABC|Anna, \"Ann\"|40m|");
    } else {
        EXPECT_NE(adi.out.find("\nDL1ABC|Anna, \"Ann\"||20250201\n"), std::string::npos) << adi.out;
        EXPECT_NE(adi.out.find("\nHS1A|||20261222\n"), std::string::npos) << adi.out;
    }
    // The ADX file: well-formed XML by xmllint, and its records by Python's
    // XML parser, Thai text and all.
    if (have("xmllint")) {
        const Result lint = outside({"xmllint", "--noout", base + ".ADX"});
        EXPECT_EQ(lint.exit_code, 0) << lint.err;
    }
    const Result adx = outside({"python3", "-c",
                                "import sys, xml.etree.ElementTree as ET\n"
                                "root = ET.parse(sys.argv[1]).getroot()\n"
                                "for r in root.find('RECORDS'):\n"
                                "    name = r.findtext('NAME') or r.findtext('NAME_INTL') or ''\n"
                                "    print(r.findtext('CALL') or '', name, sep='|')\n",
                                base + ".ADX"});
    ASSERT_EQ(adx.exit_code, 0) << adx.err;
    EXPECT_NE(adx.out.find("\nHS1A|\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3\n"), std::string::npos) << adx.out;
    EXPECT_NE(adx.out.find("\nDL1ABC|Anna, \"Ann\"\n"), std::string::npos) << adx.out;
    // The CSV file by Python's csv module: a header of ADIF names, one row per
    // card, every row as long as the header, quoted commas read back.
    const Result csv = outside({"python3", "-c",
                                "import sys, csv\n"
                                "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                                "print(len(rows), len(set(len(r) for r in rows)))\n"
                                "head = rows[0]\n"
                                "for r in rows[1:]:\n"
                                "    d = dict(zip(head, r))\n"
                                "    print(d['CALL'], d['NAME'], sep='|')\n",
                                base + ".CSV"});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, 4), "4 1\n") << csv.out;
    EXPECT_NE(csv.out.find("\nHS1A|\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\nDL1ABC|Anna, \"Ann\"\n"), std::string::npos) << csv.out;
}

INSTANTIATE_TEST_SUITE_P(BothEditions, Exchange, ::testing::ValuesIn(exchange_editions));

}  // namespace
}  // namespace e2e
