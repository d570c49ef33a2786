// Pages of a stream that arrives in pieces end at its form feeds, and only at
// those: a 0x0C inside a command or a bit image is data.
#include <gtest/gtest.h>

#include "platform/printout/printer_stream.h"
#include "tests/tools/test_names.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plat::printout::PageCutter;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes ff{0x0C};
// Twelve columns (nL is 0x0C), every byte of them 0x0C.
const Bytes twelve_columns = Bytes{0x1B, '*', 38, 12, 0} + Bytes(36, 0x0C);

struct Cut {
    const char* what;
    Bytes stream;
    std::vector<std::size_t> page_sizes;
    std::size_t started;
};

class PageCutterCuts : public testing::TestWithParam<Cut> {};

TEST_P(PageCutterCuts, AtFormFeedsOnly) {
    const Cut& c = GetParam();
    // Whole and byte by byte alike.
    for (const bool bytewise : {false, true}) {
        PageCutter cutter;
        std::vector<Bytes> pages;
        if (bytewise)
            for (const std::uint8_t b : c.stream) cutter.feed(std::span(&b, 1), pages);
        else
            cutter.feed(c.stream, pages);
        std::vector<std::size_t> sizes;
        for (const Bytes& p : pages) sizes.push_back(p.size());
        EXPECT_EQ(sizes, c.page_sizes) << (bytewise ? "byte by byte" : "whole");
        EXPECT_EQ(cutter.started().size(), c.started);
        Bytes joined;
        for (const Bytes& p : pages) joined = joined + p;
        EXPECT_EQ(joined + cutter.started(), c.stream) << "nothing lost or added";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageCutterCuts,
    testing::Values(Cut{"one page", Bytes{0x0A, 0x0A} + ff, {3}, 0},
                    Cut{"two pages and a started third", ff + Bytes{0x0A} + ff + Bytes{0x0A}, {1, 2}, 1},
                    Cut{"a margin of twelve", Bytes{0x1B, 'l', 0x0C} + ff, {4}, 0},
                    Cut{"a line spacing of twelve", Bytes{0x1B, '3', 0x0C, 0x0A}, {}, 4},
                    Cut{"an image of twelve columns of 0C", twelve_columns + ff, {42}, 0},
                    Cut{"an image cut short", twelve_columns, {}, 41},
                    Cut{"an empty image", Bytes{0x1B, '*', 38, 0, 0} + ff, {6}, 0}),
    tools_test::ByWhat());

TEST(PageCutter, TakingTheStartedPageBeginsAfresh) {
    PageCutter cutter;
    std::vector<Bytes> pages;
    const Bytes head{0x1B, '*', 38, 12, 0};  // an image begun
    cutter.feed(head, pages);
    EXPECT_EQ(cutter.take_started(), head);
    cutter.feed(ff, pages);
    ASSERT_EQ(pages.size(), 1u) << "the form feed after it ends a page again";
    EXPECT_EQ(pages[0], ff);
}

}  // namespace
