// The window's close button on the blank card, with a call sign half typed:
// the leave question comes over the card, Enter gives the card back as it
// was and typing goes on; a lone Esc leaves, and the pair stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cardbase/add_records.h"
#include "cardbase/main_menu.h"
#include "cardbase/state.h"
#include "common/dos/critical_error.h"
#include "common/records/edition.h"
#include "common/screen/ink.h"
#include "platform/core/runtime.h"
#include "platform/headless/headless_backend.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;
namespace ed = records::edition;
using Bytes = std::vector<char>;

Bytes slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class CloseQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("close_question_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        plat::stop_for_test();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    fs::path dir_, home_;
};

TEST_F(CloseQuestion, OnTheBlankCardEnterGoesOnTypingAndEscLeavesWithThePairUnchanged) {
    // One stored card, so that a stored half card would show.
    {
        std::ofstream(dir_ / ed::default_record_file, std::ios::binary) << std::string(ed::record_size, 'x');
        std::ofstream(dir_ / ed::default_index_file, std::ios::binary) << std::string(ed::entry_size, 'x');
    }
    const Bytes cards = slurp(dir_ / ed::default_record_file), index = slurp(dir_ / ed::default_index_file);

    plat::TestSetup setup;
    // The blank card comes after the two seconds of its notice and is typed
    // from 2.1 s on. Closed at 2.2 s, while the call sign waits half typed;
    // Enter. Closed again at 2.8 s, after two more letters; Esc.
    setup.keys =
        "wait=2100 \"`DL1\" shot=before.png wait=300 shot=asked.png Enter shot=back.png"
        " wait=300 \"AB\" shot=typed.png wait=300 shot=asked_again.png Esc";
    setup.screenshot_path = (dir_ / "end.png").string();
    auto backend = std::make_unique<plat::HeadlessBackend>();
    backend->close_at({2200 * 1000, 2800 * 1000});
    plat::start_for_test({"cardbase2", 640, 480}, setup, std::move(backend));
    plat::set_break_check(false);
    screen::open_graphics();
    dosui::install_critical_error_handler();
    records::bind_pair(state.pair, ed::default_record_file, ed::default_index_file);
    plat::set_close_question(leave_on_close);

    int code = -1;
    try {
        add_records(state.pair);
    } catch (const plat::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0) << "Esc in the question ends the program";
    EXPECT_GE(plat::run_time_ms(), 3000) << "it ended after the second question, not at the close";

    const Bytes before = slurp(dir_ / "before.png"), asked = slurp(dir_ / "asked.png"),
                back = slurp(dir_ / "back.png"), typed = slurp(dir_ / "typed.png"),
                asked_again = slurp(dir_ / "asked_again.png"), end = slurp(dir_ / "end.png");
    ASSERT_FALSE(before.empty());
    EXPECT_NE(asked, before) << "the question stands over the card";
    EXPECT_EQ(back, before) << "Enter gives the card back exactly as it was";
    EXPECT_NE(typed, back) << "typing went on";
    EXPECT_NE(asked_again, typed);
    EXPECT_NE(end, asked_again) << "the closing screen";

    EXPECT_EQ(slurp(dir_ / ed::default_record_file), cards);
    EXPECT_EQ(slurp(dir_ / ed::default_index_file), index);
}

// The menu's question says Enter goes back to the menu; the close button's
// may stand over any screen and says Enter goes back to it. The rest is the
// same question.
TEST_F(CloseQuestion, ItsEnterSaysWhereItGoesBack) {
    plat::TestSetup setup;
    setup.keys = "Enter Enter";
    plat::start_for_test({"cardbase2", 640, 480}, setup);
    screen::open_graphics();
    auto pixels = [](int x1, int y1, int x2, int y2) {
        std::vector<int> out;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) out.push_back(plat::screen().get_pixel(x, y));
        return out;
    };
    EXPECT_FALSE(confirm_leave());
    const auto menu_enter = pixels(263, 175, 460, 190), menu_rest = pixels(168, 112, 262, 255);
    EXPECT_FALSE(confirm_close());
    EXPECT_NE(pixels(263, 175, 460, 190), menu_enter);
    EXPECT_EQ(pixels(168, 112, 262, 255), menu_rest);
}

}  // namespace
}  // namespace cardbase
