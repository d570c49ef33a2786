// The pair checker on pairs the record manager wrote: what adding wrote is
// sound, and the index a repair writes is the one adding wrote.
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

struct Edition {
    int number;
    const char* script;
    const char* base;
    std::size_t entry_size;
};
const Edition editions[] = {
    {1, "add_one_card_1", "GENERAL1", 173},
    {2, "add_one_card_2", "GENERAL2", 159},
};
void PrintTo(const Edition& e, std::ostream* os) { *os << "edition " << e.number; }

class Checker : public Scenario, public ::testing::WithParamInterface<Edition> {};

TEST_P(Checker, RepairWritesTheIndexAddingWrote) {
    const Edition& e = GetParam();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(run(e.number, e.script).exit_code, 0);
    const std::string dta = std::string(e.base) + ".DTA", idx = std::string(e.base) + ".IDX";
    const auto cards = bytes(dta);
    const auto added = bytes(idx);
    ASSERT_EQ(added.size(), 2 * e.entry_size);

    Result r = run_checker({e.base});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(e.base) + ": the pair is sound\n"), std::string::npos) << r.out;

    // An old disk lost the second entry and spoilt a byte of the first.
    std::vector<std::uint8_t> broken(added.begin(), added.begin() + e.entry_size);
    broken[2] ^= 0x20;
    write(idx, broken);
    r = run_checker({e.base});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("card 1: its entry differs in field 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(idx + ": no entry for card 2\n"), std::string::npos) << r.out;

    r = run_checker({"--repair", e.base});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(bytes(idx), added);
    EXPECT_EQ(bytes(dta), cards);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Editions, Checker, ::testing::ValuesIn(editions),
                         [](const auto& info) { return "Edition" + std::to_string(info.param.number); });

}  // namespace
}  // namespace e2e
