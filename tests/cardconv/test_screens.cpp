// The converter's notices where only the program's own steps can set them up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cardconv/choose_source.h"
#include "cardconv/convert.h"
#include "cardconv/state.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "common/screen/text.h"
#include "platform/core/runtime.h"

namespace cardconv {
namespace {

namespace fs = std::filesystem;

// Runs the converter's screen steps on typed keys and then looks at its state, the files and
// single pixels. Setting up is a method called by each test, not SetUp, because the keys have to
// be known before the runtime starts.
class Screens : public ::testing::Test {
protected:
    void begin(const std::string& keys) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("cardconv-screens-" + std::to_string(getpid()) + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
        plat::TestSetup setup;
        setup.keys = keys;
        plat::start_for_test({"cardconv", 640, 350}, setup);
        screen::open_graphics();
        screen::use_renderer(screen::GlyphSet::converter);
        // The state is shared by the whole program, so what an earlier test chose must be cleared
        // before the default names go in.
        state = State{};
        state.record_name = "GENERAL2.DTA";
        state.text_name = "GENERAL2";
        reserve_images();
    }
    void TearDown() override {
        // The choice of glyphs is not the fixture's own either, so it is handed back to the record
        // manager's set for whatever runs next.
        screen::use_renderer(screen::GlyphSet::record_manager);
        plat::stop_for_test();
        // Empty when a test ended before begin() had noted the directory, in which case there is
        // nothing to go back to.
        if (!old_dir_.empty()) fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_, old_dir_;
};

TEST_F(Screens, ACardFileDeletedAfterItWasChosenGivesTheCannotOpenNotice) {
    begin("\"abc\" Enter Enter");
    // One record of zero bytes is enough: the file only has to exist when its name is typed.
    std::ofstream("ABC.DTA", std::ios::binary) << std::string(records::edition::record_size, '\0');
    choose_source();
    EXPECT_EQ(state.record_name, "ABC.DTA");
    EXPECT_EQ(state.text_name, "abc");
    EXPECT_EQ(read("abc"), "");
    // Removed between choosing and converting. Both steps run in one process, and no key press
    // could bring this about.
    fs::remove("ABC.DTA");
    // Choosing has left the text file empty, so a known word is put in; finding it again
    // afterwards shows that the failed conversion did not touch the file.
    std::ofstream("abc", std::ios::binary) << "kept";
    convert_to_text();
    EXPECT_EQ(plat::screen().get_pixel(181, 101), 8) << "the notice's panel";
    // The first pixel shows that a panel is up; this one tells it from the notice of a finished
    // conversion.
    EXPECT_NE(plat::screen().get_pixel(191, 121), 7) << "not the done notice's";
    EXPECT_EQ(read("abc"), "kept");
    EXPECT_FALSE(fs::exists("abc.$$$"));
}

TEST_F(Screens, ZeroGoesBackWithBothNamesAsTheyWere) {
    begin("\"0\" Enter");
    choose_source();
    EXPECT_EQ(state.record_name, "GENERAL2.DTA");
    EXPECT_EQ(state.text_name, "GENERAL2");
    // The file variable carries a name of its own beside the state's two strings, and it must
    // agree with them after going back.
    EXPECT_EQ(state.record_file.name, "GENERAL2.DTA");
    // The 0 must be taken as the way back and not as a file name, so no text file of that name may
    // appear.
    EXPECT_FALSE(fs::exists("0"));
}

}  // namespace
}  // namespace cardconv
