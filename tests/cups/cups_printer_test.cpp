// The CUPS printer device against a CUPS server of the test's own.
#include "platform/cups/cups_printer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/core/printer_device.h"
#include "tests/cupsd/cupsd.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page of two columns, the first one all needles.
const std::string page =
    std::string("\x1B\x6C\x08\x1B\x33\x10\x1B\x2A\x26\x02\x00\xFF\xFF\xFF\x00\x00\x00\x0A\x0C", 19);

// Each test has a CUPS server of its own, and the library is pointed at its socket, so neither the
// machine's queues nor its default printer play a part. Where no server can be started, SetUp
// skips the test and its body does not run.
class CupsQueue : public testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        server_ = testcups::Cupsd::start(&why_not);
        if (!server_)
            GTEST_SKIP() << "no CUPS server can be started here, so nothing of CUPS is tested: " << why_not;
        // Must come before any printer is made, as the device reaches its server through the
        // library's setting.
        cupsSetServer(server_->socket().c_str());
    }
    void TearDown() override {
        // Puts the library back to its default before the server goes away. After a skipped test
        // there is no server, and the reset does nothing.
        cupsSetServer(nullptr);
        server_.reset();
    }
    // A cups-pdf queue; the test fails when it cannot be had.
    std::string pdf_queue() {
        const std::string queue = "cbtest" + std::to_string(getpid());
        std::string why_not;
        // Marks the test as failed but still returns the name, so the test goes on and fails again
        // at its first use.
        if (!server_->add_pdf_queue(queue, &why_not)) ADD_FAILURE() << why_not;
        return queue;
    }
    std::unique_ptr<testcups::Cupsd> server_;
};

TEST_F(CupsQueue, AnUnknownQueueIsRefusedInOneLine) {
    std::string error;
    EXPECT_EQ(plat::make_cups_printer("NOSUCH", "cups_test", &error), nullptr);
    EXPECT_EQ(error, "the CUPS printer NOSUCH does not exist (lpstat -p lists the printers)");
}

TEST_F(CupsQueue, NoDefaultQueueIsRefusedAndOneSetIsUsed) {
    std::string error;
    // Has to come before the queue is added and made the default, since the fresh server is meant
    // to have none.
    EXPECT_EQ(plat::make_cups_printer("", "cups_test", &error), nullptr);
    EXPECT_NE(error.find("no default printer"), std::string::npos) << error;
    const std::string queue = pdf_queue();
    ASSERT_TRUE(server_->command({"lpadmin", "-d", queue}));
    auto printer = plat::make_cups_printer("", "cups_test", &error);
    ASSERT_NE(printer, nullptr) << error;
    EXPECT_EQ(printer->status(), 0x90);
}

TEST_F(CupsQueue, ADisabledQueueReadsOfflineAndReadyOnceEnabled) {
    const std::string queue = pdf_queue();
    std::string error;
    auto printer = plat::make_cups_printer(queue, "cups_test", &error);
    ASSERT_NE(printer, nullptr) << error;
    EXPECT_EQ(printer->status(), 0x90);
    // One printer object is kept throughout, so each reading must ask the server again: 0x90 for
    // ready, 0x08 for offline.
    ASSERT_TRUE(server_->command({"cupsdisable", queue}));
    EXPECT_EQ(printer->status(), 0x08);
    // Enabled again before it is set to reject, so the next 0x08 can come only from the refused
    // jobs.
    ASSERT_TRUE(server_->command({"cupsenable", queue}));
    ASSERT_TRUE(server_->command({"cupsreject", queue}));
    EXPECT_EQ(printer->status(), 0x08) << "not accepting jobs";
    ASSERT_TRUE(server_->command({"cupsaccept", queue}));
    EXPECT_EQ(printer->status(), 0x90);
}

TEST_F(CupsQueue, APageKeptWhileTheServerIsGoneIsPrintedWhenItIsBack) {
    const std::string queue = pdf_queue();
    std::string error;
    // Made while the server still runs, because making a printer looks up its queue.
    auto printer = plat::make_cups_printer(queue, "cups_test", &error);
    ASSERT_NE(printer, nullptr) << error;
    server_->stop();
    // The time covers both the page and the status call, the two places where a lost server could
    // hold the program up.
    const auto before = Clock::now();
    printer->take(page);
    EXPECT_EQ(printer->status(), 0x08);
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3))
        << "nothing waits long on a server that is gone";
    EXPECT_FALSE(server_->wait_for_pdf("cups_test page 1", 0));
    // The library is not pointed anywhere anew, so the restarted server has to answer at the same
    // socket as before.
    ASSERT_TRUE(server_->restart(&error)) << error;
    EXPECT_EQ(printer->status(), 0x90);
    EXPECT_TRUE(server_->wait_for_pdf("cups_test page 1", 60)) << "the kept page went out";
    // The new page is number 2: the numbering goes on after the page that was kept.
    printer->take(page);
    EXPECT_TRUE(server_->wait_for_pdf("cups_test page 2", 60));
}

TEST_F(CupsQueue, AStartedPageIsPrintedAtTheEnd) {
    const std::string queue = pdf_queue();
    std::string error;
    auto printer = plat::make_cups_printer(queue, "cups_test", &error);
    ASSERT_NE(printer, nullptr) << error;
    printer->take(page.substr(0, page.size() - 1));  // no form feed
    // Waits a second to see that nothing is sent before the page is complete; only finish() may
    // push it out.
    EXPECT_FALSE(server_->wait_for_pdf("cups_test page 1", 1));
    printer->finish();
    EXPECT_TRUE(server_->wait_for_pdf("cups_test page 1", 60));
}

}  // namespace
