// Writing a card file as text: whole cards only, the card file never
// changed, and under a failing file call the old text file or the whole new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cardconv/convert.h"
#include "cardconv/text_layout.h"
#include "common/records/edition.h"
#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace cardconv {
namespace {

namespace fs = std::filesystem;
namespace ed = records::edition;

// Each test works in a folder of its own as the current directory, because the converter is given
// bare file names. The usual path is to write a card file, run convert() and compare the text file
// with text_of(). The seam underneath can make a chosen file call fail, and it is reset on both
// sides of a test so that no planned failure is carried over.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number and the test's name keep runs at the same time apart; remnants of an
        // earlier run under the same name are removed next.
        dir_ = fs::temp_directory_path() / ("cardconv-test-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
        plat::start_for_test({"cardconv", 640, 350}, plat::TestSetup{});
        seam::reset();
        // The result is dropped on purpose: the call is there to take up a code left from before,
        // so the test starts with a clear status.
        dos::io_result();
    }
    void TearDown() override {
        seam::reset();
        plat::stop_for_test();
        // The current directory goes back first, so that the folder is no longer in use when it is
        // removed.
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    // A file that does not exist also reads as an empty string. Where that difference matters, a
    // test has to ask for the file's existence as well.
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so the file is closed, and its bytes are written out, by the
        // end of this statement.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Cards with their call sign in key1 and a remark in the last field.
    static std::string cards(int n) {
        std::string out;
        for (int k = 0; k < n; ++k) {
            records::DataRecord r{};
            records::set_field_text(r, ed::fields[0], "DL" + std::to_string(k) + "ABC");
            records::set_field_text(r, ed::fields[ed::field_count - 1], "73, tnx QSO");
            out.append(r.begin(), r.end());
        }
        return out;
    }
    // Builds the expected text with the converter's own append_block, one card at a time. These
    // tests therefore check how cards are read and written out, not the layout of a block.
    static std::string text_of(const std::string& card_bytes) {
        std::string out;
        // The condition asks for a full record, so a remainder shorter than that is left out, as
        // the conversion is expected to do.
        for (std::size_t at = 0; at + ed::record_size <= card_bytes.size(); at += ed::record_size) {
            records::DataRecord r{};
            std::copy_n(card_bytes.begin() + static_cast<long>(at), ed::record_size, r.begin());
            append_block(r, out);
        }
        return out;
    }
    // Hands over a file that has a name but has not been opened; opening it is up to
    // write_text_file. The result is 0 on success, otherwise an error code.
    std::uint16_t convert(const std::string& record_name, const std::string& text_name) {
        dos::File f;
        dos::assign(f, record_name);
        return write_text_file(f, text_name);
    }
    fs::path dir_, old_dir_;
};

TEST_F(Conversion, WholeCardsOnlyAndTheCardFileUntouched) {
    // Two whole cards and five bytes of a third, which must not appear in the text.
    const std::string source = cards(2) + "12345";
    write("ABC.DTA", source);
    write("abc", "old text");
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    const std::string text = read("abc");
    EXPECT_EQ(text, text_of(cards(2)));
    // Guards the comparison above: if both sides were wrongly empty they would still be equal.
    EXPECT_NE(text.find("DL1ABC"), std::string::npos);
    EXPECT_EQ(read("ABC.DTA"), source);
    EXPECT_FALSE(fs::exists("abc.$$$"));
}

TEST_F(Conversion, AnEmptyCardFileGivesAnEmptyTextFile) {
    write("ABC.DTA", "");
    write("abc", "old text");
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    // Needed beside the next line, because read() gives an empty string for a missing file too.
    EXPECT_TRUE(fs::exists("abc"));
    EXPECT_EQ(read("abc"), "");
}

TEST_F(Conversion, ConvertingTwiceWritesTheSameBytes) {
    write("ABC.DTA", cards(3));
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    const std::string first = read("abc");
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    EXPECT_EQ(read("abc"), first);
}

TEST_F(Conversion, ManyCardsGoOutInBlocksWithTheSameBytes) {
    // Far more cards than in the tests above, so the text does not go out in one small write. The
    // expected text is put together card by card and shows any loss at a block's edge.
    const std::string source = cards(300);
    write("ABC.DTA", source);
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    EXPECT_EQ(read("abc"), text_of(source));
}

// The codes are those of DOS: 2 for a file not found, 5 for access denied. The old text file must
// outlive each refusal.
TEST_F(Conversion, BadSourcesGiveTheirCodeAndLeaveTheTextFile) {
    write("abc", "old text");
    EXPECT_EQ(convert("ABC.DTA", "abc"), 2) << "missing";
    fs::create_directory("DIR.DTA");
    EXPECT_EQ(convert("DIR.DTA", "abc"), 5) << "a folder named like a card file";
    write("RO.DTA", cards(1));
    fs::permissions("RO.DTA", fs::perms::owner_read);
    // Root may write to a file whatever its permission bits say, so the case would not be refused
    // there.
    if (geteuid() != 0) {
        EXPECT_EQ(convert("RO.DTA", "abc"), 5) << "not writable";
    }
    EXPECT_EQ(read("abc"), "old text");
    EXPECT_FALSE(fs::exists("abc.$$$"));
}

TEST_F(Conversion, ATextFileNamedLikeAFolderIsRefusedAndTheFolderKept) {
    write("ABC.DTA", cards(1));
    fs::create_directory("abc");
    EXPECT_NE(convert("ABC.DTA", "abc"), 0);
    EXPECT_TRUE(fs::is_directory("abc"));
    EXPECT_FALSE(fs::exists("abc.$$$"));
}

// Every file call of a conversion fails in turn, once and from then on: the
// code comes back, the card file is unchanged, and the text file is the old
// one or the whole new one.
TEST_F(Conversion, EveryFailingCallLeavesTheOldTextOrTheWholeNewOne) {
    const std::string source = cards(200);
    write("ABC.DTA", source);
    const std::string old_text = "old text\r\n";
    const std::string new_text = text_of(source);
    write("abc", old_text);
    seam::reset();
    // A run without failures counts the file calls, and that count is the limit for the loop
    // below.
    ASSERT_EQ(convert("ABC.DTA", "abc"), 0);
    const int calls = seam::calls_made();
    // Were the calls not counted, the loop would run zero times and the test would pass without
    // checking anything.
    ASSERT_GT(calls, 8);
    for (const bool onward : {false, true}) {
        for (const int error : {ENOSPC, EIO}) {
            for (int n = 1; n <= calls; ++n) {
                SCOPED_TRACE("call " + std::to_string(n) + (onward ? " on" : " once") + ", errno " +
                             std::to_string(error));
                // Every round starts from the old text, since a round whose failure came late may
                // have left the new one. The work file can remain from a round in which every
                // later call failed.
                write("abc", old_text);
                fs::remove("abc.$$$");
                seam::reset();
                if (onward)
                    seam::fail_from(n, error);
                else
                    seam::fail_call(n, error);
                const std::uint16_t code = convert("ABC.DTA", "abc");
                // Lifts the planned failure before the results are looked at.
                seam::reset();
                const std::string now = read("abc");
                EXPECT_TRUE(now == old_text || now == new_text) << now.size() << " bytes";
                // Checked in one direction only: old text with code 0 is wrong, while the whole
                // new text may come with an error code when a late call failed.
                if (now == old_text) {
                    EXPECT_NE(code, 0) << "a failure reported as success";
                }
                EXPECT_EQ(read("ABC.DTA"), source);
                // When all later calls fail, removing the work file can fail as well, so its
                // absence is asked for only after a single failure.
                if (!onward) {
                    EXPECT_FALSE(fs::exists("abc.$$$")) << "the work file is left";
                }
                EXPECT_EQ(dos::io_status(), 0);
            }
        }
    }
}

TEST_F(Conversion, WithoutAScreenANameWithAPathOrADotIsRefusedWith253) {
    write("ABC.DTA", cards(1));
    // Each name breaks the rule in its own way: path parts, dots, a space, a hyphen, nine
    // characters where eight are the limit, and temp, which is refused although its letters are
    // fine.
    for (const char* name : {"../abc", "abc.txt", ".", "a/b", "abcdefghi", "ab c", "abc-1", "temp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(valid_base_name(name));
        try {
            convert_without_screen(name);
            ADD_FAILURE() << "went on";
        } catch (const plat::ProgramExit& e) {
            EXPECT_EQ(e.code, 253);
        }
        // The refusal ends the program by an exception, so the runtime is stopped and started anew
        // for the next name. The last start is undone by TearDown.
        plat::stop_for_test();
        plat::start_for_test({"cardconv", 640, 350}, plat::TestSetup{});
    }
    EXPECT_TRUE(valid_base_name("Abc12345"));
    EXPECT_EQ(record_name_for("abc1"), "ABC1.DTA");
}

TEST_F(Conversion, WithoutAScreenTheDefaultFilesAreConverted) {
    const std::string source = cards(2);
    write(ed::default_record_file, source);
    // A plain return and a program exit with code 0 are both accepted; the text file below is the
    // real proof.
    try {
        convert_without_screen("");
    } catch (const plat::ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    const std::string text_name = ed::number == 1 ? "GENERAL1" : "GENERAL2";
    EXPECT_EQ(read(text_name), text_of(source));
}

}  // namespace
}  // namespace cardconv
