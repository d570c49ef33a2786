// A queue's IPP state as the status byte the readiness check reads.
#include "platform/cups/queue_status.h"

#include <gtest/gtest.h>

#include "platform/cups/cups_printer.h"
#include "tests/tools/test_names.h"

namespace {

using namespace plat::cups;

struct Case {
    const char* what;
    QueueState queue;
    std::uint8_t status;
};

class QueueStatus : public testing::TestWithParam<Case> {};

TEST_P(QueueStatus, MapsToTheBiosByte) { EXPECT_EQ(status_byte(GetParam().queue), GetParam().status); }

// The byte combines two answers. A queue that can print gives 0x90; one that is stopped, refuses
// jobs or is off line gives 0x08. Missing paper adds 0x20 to either: 0x90 + 0x20 = 0xB0 and 0x08 +
// 0x20 = 0x28. The paper rows come bare and with a severity suffix, so the suffix must not matter,
// while media-low-report has to stay at 0x90, which rules out a match on "media-" alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueStatus,
    testing::Values(
        Case{"idle", {state_idle, {"none"}, true}, 0x90},
        Case{"processing", {state_processing, {}, true}, 0x90},
        Case{"stopped", {state_stopped, {"paused"}, true}, 0x08},
        Case{"idle not accepting", {state_idle, {}, false}, 0x08},
        Case{"offline report", {state_idle, {"offline-report"}, true}, 0x08},
        Case{"connecting to device", {state_processing, {"connecting-to-device"}, true}, 0x08},
        Case{"media empty", {state_idle, {"media-empty-error"}, true}, 0xB0},
        Case{"media needed", {state_processing, {"media-needed"}, true}, 0xB0},
        Case{"media needed warning", {state_idle, {"media-needed-warning"}, true}, 0xB0},
        Case{"stopped without paper", {state_stopped, {"media-empty-error"}, true}, 0x28},
        Case{"off line without paper", {state_idle, {"offline-report", "media-empty"}, true}, 0x28},
        Case{"a state the printer does not know", {0, {}, true}, 0x08},
        Case{"other reasons do not count", {state_idle, {"toner-low-warning", "cover-open"}, true}, 0x90},
        Case{"paper running low", {state_idle, {"media-low-report"}, true}, 0x90}),
    tools_test::ByWhat());

TEST(QueuePaper, IsA4WhenTheDefaultMediaIsA4) {
    for (const char* a4_name : {"iso_a4_210x297mm", "A4"})
        EXPECT_EQ(paper_named(a4_name).width_pt, a4.width_pt);
    // Names that are not A4 fall back to letter, the empty one included. The A5 row catches a
    // comparison that stops at the "iso_a" prefix.
    for (const char* other : {"na_letter_8.5x11in", "Letter", "iso_a5_148x210mm", "", "no-such-paper"})
        EXPECT_EQ(paper_named(other).width_pt, letter.width_pt) << other;
}

}  // namespace
