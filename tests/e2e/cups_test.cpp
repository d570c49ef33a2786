// Printing a card on a queue of a real CUPS server (cupsd of the test's own,
// a cups-pdf queue): the PDF that arrives holds the screen's dots at the
// printout's geometry, and the queue's state reaches the readiness check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/printout/printer_stream.h"
#include "tests/cupsd/cupsd.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class CupsPrinting : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        std::string why_not;
        server_ = testcups::Cupsd::start(&why_not);
        if (!server_)
            GTEST_SKIP() << "no CUPS server can be started here, so printing on CUPS is not tested: "
                         << why_not;
        ::setenv("CUPS_SERVER", server_->socket().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CUPS_SERVER");
        server_.reset();
        Scenario::TearDown();
    }
    std::string pdf_queue() {
        std::string why_not;
        if (!server_->add_pdf_queue(queue_, &why_not)) ADD_FAILURE() << why_not;
        return queue_;
    }
    // One card, added through the program itself.
    void one_card() { ASSERT_EQ(run(2, "add_one_card_2").exit_code, 0); }

    std::unique_ptr<testcups::Cupsd> server_;
    std::string queue_ = "cbcard" + std::to_string(getpid());
};

TEST_F(CupsPrinting, ACardPrintedOnAQueueArrivesWithEveryDotOfTheScreen) {
    one_card();
    const std::string queue = pdf_queue();
    const Result r = run(2, "cups_print_card", {"--printer=cups:" + queue});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto pdf = server_->wait_for_pdf("cardbase2 page 1", 60);
    ASSERT_TRUE(pdf) << "no PDF from cups-pdf";
    std::string error;
    constexpr int dpi = 300;
    const testcups::GreyPage page = testcups::pdf_page(*pdf, dpi, &error);
    ASSERT_GT(page.width, 0) << error;
    // The queue's default paper is A4: 8.27 x 11.69 inches.
    EXPECT_NEAR(page.width, 2480, 2);
    EXPECT_NEAR(page.height, 3508, 2);
    // The same card on the printer file: the printout of its stream has a
    // dot 1/90 inch square for every pixel of the screen that has ink (the
    // printout tool's tests hold it to the screen).
    ASSERT_EQ(run(2, "cups_print_card").exit_code, 0);
    const plat::printout::Printout file_page = plat::printout::print(bytes("LPT1.PRN"));
    ASSERT_EQ(file_page.page_count, 1);
    // Each screen pixel, looked at in its middle: 8/10 inch from the left
    // edge and from the top of the sheet.
    int wrong = 0, dots = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool ink = file_page.dot(0, 144 + 2 * x, 2 * y);
            dots += ink;
            const int px = (144 + 2 * x + 1) * dpi / 180, py = (2 * y + 1) * dpi / 180;
            if (page.dark(px, py) != ink && ++wrong <= 5)
                ADD_FAILURE() << "screen pixel " << x << "," << y << (ink ? " has ink" : " has none");
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(dots, 10000) << "a whole card";
    // Nothing left of the margin, right of the picture or below it.
    int stray = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // A device pixel the picture's edge cuts may go either way.
            const bool in_picture =
                x >= 144 * dpi / 180 - 1 && x <= (144 + 1280) * dpi / 180 && y <= 960 * dpi / 180;
            if (!in_picture && page.dark(x, y)) ++stray;
        }
    EXPECT_EQ(stray, 0);
}

TEST_F(CupsPrinting, AStoppedQueueBringsTheNoticeAndEnterPrintsOnceItIsEnabled) {
    one_card();
    const std::string queue = pdf_queue();
    ASSERT_TRUE(server_->command({"cupsdisable", queue}));
    for (const char* name : {"notice.png", "gate.png"}) ASSERT_EQ(::mkfifo(path(name).c_str(), 0644), 0);
    // The program writes the notice's picture into one pipe, then waits to
    // write the other until the queue is enabled again.
    std::string notice;
    bool enabled = false;
    std::thread operator_([&] {
        {
            std::ifstream in(path("notice.png"), std::ios::binary);
            notice.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        enabled = server_->command({"cupsenable", queue});
        std::ifstream gate(path("gate.png"), std::ios::binary);
        std::string rest((std::istreambuf_iterator<char>(gate)), std::istreambuf_iterator<char>());
    });
    const Result r = run(2, "cups_disabled_then_enabled", {"--printer=cups:" + queue});
    // Should the program have ended before either pipe, let the thread go.
    for (const char* name : {"notice.png", "gate.png"}) {
        const int fd = ::open(path(name).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    operator_.join();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(enabled);
    ASSERT_FALSE(notice.empty()) << "the notice never came";
    { std::ofstream(dir_ / "notice-copy.png", std::ios::binary) << notice; }
    const tools::RgbImage shot = tools::read_png((dir_ / "notice-copy.png").string());
    EXPECT_EQ(shot.at(10, 460), 0xAAAAAAu) << "the grey box of the notice on the bottom line";
    EXPECT_TRUE(server_->wait_for_pdf("cardbase2 page 1", 60)) << "Enter printed the card";
}

TEST_F(CupsPrinting, AnUnknownQueueEndsTheStartInOneLine) {
    const Result r = run_keys(2, "Esc wait=50 Esc\n", {"--printer=cups:NOSUCH"});
    EXPECT_EQ(r.exit_code, 253);
    EXPECT_EQ(r.err, "cardbase2: the CUPS printer NOSUCH does not exist (lpstat -p lists the printers)\n");
}

// No server at all: nothing of it is needed for this one.
TEST_F(Scenario, NoPrintServerReadsOffLineAndEscGivesUp) {
    ASSERT_EQ(run(2, "add_one_card_2").exit_code, 0);
    ::setenv("CUPS_SERVER", (dir_ / "no-server.sock").c_str(), 1);
    const Result r = run(2, "cups_gone_esc", {"--printer=cups:ANY"});
    ::unsetenv("CUPS_SERVER");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screenshot("notice.png").at(10, 460), 0xAAAAAAu) << "the notice on the bottom line";
}

}  // namespace
}  // namespace e2e
