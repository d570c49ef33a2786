// The help viewer against small page files. A backend of the test's own
// types the keys and notes each new picture the program shows while it
// waits, so the tests see which page came after which key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cardbase/help_viewer.h"
#include "cardbase/texts.h"
#include "common/dos/critical_error.h"
#include "common/screen/ink.h"
#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;

const plat::KeyEvent enter{13, 28}, esc{27, 1}, home{0, 71}, end{0, 79}, pgup{0, 73}, pgdn{0, 81};

// What a picture shows, told by a few pixels.
std::string describe(const plat::Framebuffer& fb) {
    auto px = [&](int x, int y) {
        return fb.page(fb.visual_page())[static_cast<std::size_t>(y * fb.width() + x)];
    };
    if (px(166, 150) == 7 && px(171, 150) == 15 && px(177, 150) == 6) return "retry";
    if (px(191, 150) == 3 && px(202, 150) == 7) return "closing";
    if (px(171, 150) == 8 && px(182, 150) == 5) return "missing";
    if (px(171, 150) == 7 && px(182, 150) == 6) return "intro";
    if (fb.background() == 5) {
        // Page k of the test files has k cells of '#' in line 1: rows 58..62
        // for the F1 help, 48..52 for the F3 help, which the monochrome
        // display moves 40 pixels right. Neither help's lines reach the other's.
        struct Where {
            int x, y;
        };
        for (const Where w : {Where{14, 58}, Where{19, 48}, Where{59, 48}}) {
            int cells = 0;
            for (bool ink = true; ink; ++cells) {
                ink = false;
                for (int y = w.y; y < w.y + 5; ++y)
                    for (int x = 1; x < 8; ++x) ink = ink || px(w.x + 8 * cells + x, y) != 0;
            }
            if (cells > 1) return "page " + std::to_string(cells - 1);
        }
        return "page";
    }
    return "other";
}

struct Recorder final : plat::Backend {
    std::deque<plat::KeyEvent> keys;
    std::vector<std::string> shown;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::uint64_t generation = ~std::uint64_t{0};
    std::int64_t now = 0;

    bool virtual_time() const override { return true; }
    std::int64_t now_us() override { return now; }
    void idle(std::int64_t us) override { now += us; }
    void present(const plat::Framebuffer& fb) override {
        if (fb.generation() == generation) return;
        generation = fb.generation();
        shown.push_back(describe(fb));
        const auto page = fb.page(fb.visual_page());
        pictures.emplace_back(page.begin(), page.end());
    }
    void pump_events(plat::EventSink& sink) override {
        while (!keys.empty()) {
            sink.key_typed(keys.front());
            keys.pop_front();
        }
    }
    void tone(int) override {}
    void quiet() override {}
};

class HelpViewer : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cardbase-help-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
        seam::reset();
    }
    void TearDown() override {
        seam::reset();
        if (started_) plat::stop_for_test();
        screen::mono_display = false;
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    // Starts the runtime with the keys the operator will press.
    void start(std::vector<plat::KeyEvent> keys, plat::Adapter adapter = plat::Adapter::vga) {
        auto backend = std::make_unique<Recorder>();
        recorder_ = backend.get();
        recorder_->keys.assign(keys.begin(), keys.end());
        plat::TestSetup setup;
        setup.adapter = adapter;
        plat::start_for_test({"help", 640, 480}, setup, std::move(backend));
        started_ = true;
        dosui::install_critical_error_handler();
        screen::open_graphics();
        screen::set_background(1);
        screen::ink_white();
        recorder_->generation = plat::screen().generation();
    }
    // Pages of the test file: page k has k cells of '#' in its first line.
    static std::vector<std::uint8_t> pages(int n) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * help_page_size, 0);
        for (int k = 1; k <= n; ++k) {
            const std::size_t at = static_cast<std::size_t>(k - 1) * help_page_size;
            bytes[at] = static_cast<std::uint8_t>(k);
            for (int i = 1; i <= k; ++i) bytes[at + static_cast<std::size_t>(i)] = '#';
        }
        return bytes;
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Runs the viewer; false when it asked for a key the operator did not give.
    bool view(const HelpInstance& help = f1_help) {
        try {
            view_help_pages(help);
            return true;
        } catch (const plat::ProgramExit&) {
            return false;
        }
    }
    const std::vector<std::string>& shown() const { return recorder_->shown; }
    using Shown = std::vector<std::string>;

    fs::path dir_, old_dir_;
    Recorder* recorder_ = nullptr;
    bool started_ = false;
};

TEST_F(HelpViewer, QuirkEveryKeyOfTheViewerEndsAOnePageFile) {
    for (const plat::KeyEvent key : {enter, pgdn, pgup, home, end, esc}) {
        start({key, enter});
        write("HELP480.VGA", pages(1));
        EXPECT_TRUE(view()) << "scan " << int{key.scan};
        EXPECT_EQ(shown(), (Shown{"page 1", "closing"})) << "scan " << int{key.scan};
        plat::stop_for_test();
        started_ = false;
    }
}

TEST_F(HelpViewer, PgUpOnTheLastPageGoesBackAndEndThereEnds) {
    start({pgdn, pgup, end, end, enter});
    write("HELP480.VGA", pages(2));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"page 1", "page 2", "page 1", "page 2", "closing"}));
}

TEST_F(HelpViewer, HomeAndPgUpOnTheFirstPageChangeNothing) {
    start({home, pgup, pgdn, home, esc, enter});
    write("HELP480.VGA", pages(3));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"page 1", "page 2", "page 1", "closing"}));
}

TEST_F(HelpViewer, EnterOnTheLastPageEndsTheViewing) {
    start({enter, enter, enter, enter});
    write("HELP480.VGA", pages(3));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"page 1", "page 2", "page 3", "closing"}));
}

TEST_F(HelpViewer, TheKeypadKeysWorkByScanCodeWhateverNumLockSays) {
    // With Num Lock on the keypad gives digits with the cursor keys' scan codes.
    start({{'3', 81}, {'1', 79}, {'9', 73}, {'7', 71}, {0, 79}, {'9', 73}, esc, enter});
    write("HELP480.VGA", pages(4));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(),
              (Shown{"page 1", "page 2", "page 4", "page 3", "page 1", "page 4", "page 3", "closing"}));
}

TEST_F(HelpViewer, OtherKeysAreDropped) {
    start({{' ', 57}, {0, 59}, {'a', 30}, {0, 72}, enter, esc, {' ', 57}, enter});
    write("HELP480.VGA", pages(3));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"page 1", "page 2", "closing"}));
}

TEST_F(HelpViewer, AnEmptyFileShowsTheClosingPanelAtOnce) {
    start({enter});
    write("HELP480.VGA", {});
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"closing"}));
}

TEST_F(HelpViewer, OnlyEnterLeavesTheClosingPanel) {
    start({esc, esc, {' ', 57}, enter});
    write("HELP480.VGA", pages(1));
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"page 1", "closing"}));
}

// A file that is not whole pages: the bytes of the last part are never read;
// smaller than a page, the closing panel comes at once.
TEST_F(HelpViewer, ThePartOfAPageAtTheEndIsNotShown) {
    auto bytes = pages(2);
    bytes.resize(help_page_size + 700);
    start({pgdn, enter, enter});
    write("HELP480.VGA", bytes);
    EXPECT_TRUE(view()) << "PgDn on page 1 ended the viewing";
    EXPECT_EQ(shown(), (Shown{"page 1", "closing"}));
    plat::stop_for_test();
    start({enter});
    write("HELP480.VGA", std::vector<std::uint8_t>(100, 5));
    EXPECT_TRUE(view());
    EXPECT_EQ(recorder_->shown, (Shown{"closing"}));
}

TEST_F(HelpViewer, AMissingUnreadableOrFolderFileShowsTheNotice) {
    start({enter});
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"missing"}));
    plat::stop_for_test();

    fs::create_directory(dir_ / "HELP480.VGA");
    start({enter});
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"missing"}));
    plat::stop_for_test();
    fs::remove(dir_ / "HELP480.VGA");

    write("HELP480.VGA", pages(1));
    start({enter});
    seam::fail_from(1, EACCES);
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"missing"}));
}

TEST_F(HelpViewer, AFileLostBetweenTheTestAndTheOpenAsksRetryOrAbort) {
    write("HELP480.VGA", pages(1));
    start({});
    dos::File probe;
    dos::assign(probe, "HELP480.VGA");
    seam::reset();
    ASSERT_TRUE(test_open_help(probe));
    const int test_calls = seam::calls_made();
    plat::stop_for_test();

    // The drive fails at the second open: R tries again and the pages come.
    start({{'r', 19}, enter, enter});
    seam::reset();
    seam::fail_call(test_calls + 1, EIO);
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"retry", "page 1", "closing"}));
    plat::stop_for_test();

    // A gives up: back at once, without the closing panel.
    start({{'a', 30}});
    seam::reset();
    seam::fail_call(test_calls + 1, EIO);
    EXPECT_TRUE(view());
    EXPECT_EQ(shown(), (Shown{"retry"}));
}

TEST_F(HelpViewer, EscOnTheOpeningQuestionGoesBackEnterOpensTheHelp) {
    write("HELP480.VGA", pages(1));
    start({{' ', 57}, esc});
    help_entry(f1_help);
    EXPECT_EQ(shown(), (Shown{"intro"}));
    plat::stop_for_test();
    start({enter, esc, enter});
    help_entry(f1_help);
    EXPECT_EQ(shown(), (Shown{"intro", "page 1", "closing"}));
}

TEST_F(HelpViewer, ALineOfLengthZeroDrawsNothing) {
    start({});
    HelpPage page{};
    for (int k = 0; k < help_lines; ++k)
        for (int i = 1; i < help_line_size; ++i) page[static_cast<std::size_t>(k * help_line_size + i)] = '#';
    auto& fb = plat::screen();
    const auto before = fb.generation();
    draw_help_page(f1_help, page);
    EXPECT_EQ(fb.generation(), before) << "14 lines of length 0 drew nothing";
}

TEST_F(HelpViewer, ALengthAbove135IsCutAndNothingPastThePageIsRead) {
    start({});
    HelpPage page{};
    const std::size_t last = (help_lines - 1) * help_line_size;
    page[last] = 255;  // would reach 120 bytes past the page
    for (std::size_t i = 1; i < help_line_size; ++i) page[last + i] = ' ';
    page[last + help_line_size - 1] = '#';  // the 135th code
    screen::ink_white();
    draw_help_page(f1_help, page);
    // The 135th cell lies off the screen; cells 78 and on are clipped.
    const int y = 28 * 14 + 25;
    for (int x = 0; x < 640; ++x) EXPECT_EQ(plat::screen().get_pixel(x, y + 7), 0) << x;
}

// Where each help puts its lines and its key help, and how wide the key help is.
struct Placement {
    int line_x, line_y, keys_x, keys_cells;
};

Placement placement(const std::vector<std::uint8_t>& picture) {
    auto px = [&](int x, int y) { return picture[static_cast<std::size_t>(y * 640 + x)]; };
    Placement p{-1, -1, -1, 0};
    for (int y = 40; y < 100 && p.line_y < 0; ++y)
        for (int x = 5; x < 100; ++x)
            if (px(x, y) != 0) {
                p.line_y = y;
                break;
            }
    for (int x = 5; x < 100 && p.line_x < 0; ++x)
        for (int y = 40; y < 100; ++y)
            if (px(x, y) != 0) {
                p.line_x = x;
                break;
            }
    // The key help is black on the white box: its first and last dark column.
    int last = -1;
    for (int x = 8; x < 632; ++x)
        for (int y = 457; y < 470; ++y)
            if (px(x, y) == 0) {
                if (p.keys_x < 0) p.keys_x = x;
                last = x;
            }
    p.keys_cells = (last - p.keys_x + 8) / 8;
    return p;
}

TEST_F(HelpViewer, TheTwoHelpsDrawAtTheirOwnPlacesAndCellCounts) {
    write("HELP480.VGA", pages(1));
    write("ED_HELP.DAT", pages(1));
    for (const HelpInstance* help : {&f1_help, &f3_help}) {
        start({esc, enter});
        EXPECT_TRUE(view(*help));
        ASSERT_EQ(shown().at(0), "page 1") << help->file;
        const Placement p = placement(recorder_->pictures.at(0));
        // The '#' glyph's ink begins in column 1, row 3 of its cell.
        EXPECT_EQ(p.line_x, help->line_x + 1) << help->file;
        EXPECT_EQ(p.line_y, 28 + help->line_y0 + 3) << help->file;
        EXPECT_EQ(p.keys_x, (640 - 8 * help->key_help.cells) / 2 + 1) << help->file;
        EXPECT_EQ(p.keys_cells, help->key_help.cells) << help->file;
        plat::stop_for_test();
        started_ = false;
    }
    EXPECT_EQ(f1_help.key_help.cells, 73);
    EXPECT_EQ(f3_help.key_help.cells, 72);
    EXPECT_EQ(f1_help.intro_title.cells, 22);
    EXPECT_EQ(f3_help.intro_title.cells, 31);
}

TEST_F(HelpViewer, OnTheMonochromeDisplayTheF3HelpStands40PixelsRight) {
    write("HELP480.VGA", pages(1));
    write("ED_HELP.DAT", pages(1));
    for (const HelpInstance* help : {&f1_help, &f3_help}) {
        start({enter, esc, enter}, plat::Adapter::hercules);
        help_entry(*help);
        ASSERT_GE(recorder_->pictures.size(), 2u);
        const auto& page = recorder_->pictures[1];
        auto px = [&](int x, int y) { return page[static_cast<std::size_t>(y * 720 + x)]; };
        const int origin = help == &f3_help ? 40 : 0;
        EXPECT_NE(px(origin, 100), 0) << help->file << ": the frame's left line";
        if (origin > 0) {
            EXPECT_EQ(px(origin - 1, 100), 0) << help->file;
        }
        EXPECT_NE(px(origin + 639, 100), 0) << help->file << ": the frame's right line";
        plat::stop_for_test();
        started_ = false;
    }
}

}  // namespace
}  // namespace cardbase
