// The options every program and tool of the suite takes alike, run as a user
// runs them: --help and --version end with 0 and write nothing, --here is
// taken, a bad option gets one line and 253.
#include <filesystem>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs each of the suite's programs with the options they share and checks the exit code, the text
// on both outputs and that no file appears. The table of commands feeds the parameterized fixture,
// which starts the program through run_with and lists its working folder through names. The same
// name serves to find the usage, version and error lines and to label the tests, so it must be the
// one the program prints.
struct Command {
    const char* name;
    const char* exe;
};
// GoogleTest finds this by the argument's type and shows the name in its messages; otherwise it
// would print the bytes of the two pointers.
void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

const Command commands[] = {
    {"cardbase2", CARDBASE2_EXE}, {"cardconv1", CARDCONV1_EXE}, {"cardcheck", CARDCHECK_EXE},
    {"figmaker", FIGMAKER_EXE},   {"printout", PRINTOUT_EXE},   {"glyphsheet", GLYPHSHEET_EXE},
    {"helpmaker", HELPMAKER_EXE},
};

class CommonOptions : public Scenario, public ::testing::WithParamInterface<Command> {
protected:
    // The files of the folder the command runs in.
    std::vector<std::string> names() const {
        // A directory iterator promises no order, so the names are sorted to make the result
        // comparable.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(work_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    Result run_with(std::vector<std::string> args) {
        // The arguments come by value, so the program's path can be put in front without touching
        // the caller's list.
        args.insert(args.begin(), GetParam().exe);
        return run_command(args);
    }
    void SetUp() override {
        // The base class goes first because dir_ is needed for the next step. The subfolder is new
        // for each test, so names() starts out empty and whatever else lies in dir_ does not
        // count.
        Scenario::SetUp();
        work_ = dir_ / "here";
        fs::create_directory(work_);
    }
};

TEST_P(CommonOptions, HelpAndVersionEndWithZeroAndWriteNothing) {
    const std::string name = GetParam().name;
    for (const char* option : {"--help", "-h"}) {
        const Result r = run_with({option});
        EXPECT_EQ(r.exit_code, 0) << option << ": " << r.err;
        // rfind with position 0 tests only the start of the text, so 0 means that the output
        // begins with these words.
        EXPECT_EQ(r.out.rfind("usage: " + name, 0), 0u) << option << ": " << r.out;
        EXPECT_NE(r.out.find("--version, -V"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--here"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    for (const char* option : {"--version", "-V"}) {
        const Result r = run_with({option});
        EXPECT_EQ(r.exit_code, 0) << option << ": " << r.err;
        EXPECT_EQ(r.out.rfind(name + " ", 0), 0u) << option << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    EXPECT_EQ(run_with({"--here", "--version"}).exit_code, 0) << "--here is taken";
    EXPECT_EQ(names(), std::vector<std::string>{}) << "nothing written where it ran";
}

TEST_P(CommonOptions, ABadOptionGetsOneLineAnd253) {
    const std::string name = GetParam().name;
    for (const char* option : {"--no-such-option", "-x"}) {
        // The extra argument "A" stands behind the bad option, and the one line of the message
        // still has to name the option.
        const Result r = run_with({option, "A"});
        EXPECT_EQ(r.exit_code, 253) << option << ": " << r.out << r.err;
        EXPECT_EQ(r.err.rfind(name + ": ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// GoogleTest accepts only letters, digits and underscores in such a name and wants each one once,
// which a new entry in the table has to respect.
INSTANTIATE_TEST_SUITE_P(Suite, CommonOptions, ::testing::ValuesIn(commands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
