/*
 * Checks the command line parser, which takes the options it knows out of argc and argv, fills an
 * Options with them and leaves the program's name and arguments in place. Args builds an argv the
 * parser can change, and its rest() shows what is left after the call. A refused line gives false
 * and a one-line message that names the culprit. Other tests cover the help and version texts, and
 * the last one passes in a program's own options, which go through the same parser and help.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/options.h"

namespace plat {
namespace {

// argv as main gets it: writable strings and a null at the end.
struct Args {
    // The words are stored before their addresses are taken, because the pointers must refer to
    // the stored strings. words_ may not grow or be replaced afterwards, and a copy of the object
    // would still point into the first one's words. argc leaves out the null, as in main.
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
        for (std::string& w : words_) pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
        argc = static_cast<int>(words_.size());
    }
    char** argv() { return pointers_.data(); }
    // Reads through argc and the pointers, not words_, so it shows the command line as the parser
    // left it.
    std::vector<std::string> rest() const {
        std::vector<std::string> out;
        for (int i = 0; i < argc; ++i) out.emplace_back(pointers_[i]);
        return out;
    }
    // Public because parse_options() lowers it in place when it takes options out.
    int argc;

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

TEST(Options, AreTakenOutOfTheCommandLine) {
    // The arguments 3 and x stand between and after the options, to show that they keep their
    // order when the gaps close. The date is a leap day, which a valid clock has to accept.
    Args args({"cardbase2", "--headless", "3", "--keys=run.keys", "--screenshot=end.png",
               "--printer=/dev/usb/lp0", "--adapter=hercules", "--clock=2024-02-29T23:59:58", "--trace=t.txt",
               "--mute", "--scale=3", "x"});
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(args.argc, args.argv(), o, error)) << error;
    EXPECT_EQ(args.rest(), (std::vector<std::string>{"cardbase2", "3", "x"}));
    // The closing null has to move up with the arguments: twelve words shrink to three, so it is
    // expected at index 3.
    EXPECT_EQ(args.argv()[args.argc], nullptr);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.keys_file, "run.keys");
    EXPECT_EQ(o.screenshot_file, "end.png");
    EXPECT_EQ(o.printer_path, "/dev/usb/lp0");
    EXPECT_EQ(o.adapter, Adapter::hercules);
    // The clock is optional, so it has to be there before its fields are read.
    ASSERT_TRUE(o.clock);
    EXPECT_EQ(o.clock->year, 2024);
    EXPECT_EQ(o.clock->month, 2);
    EXPECT_EQ(o.clock->day, 29);
    EXPECT_EQ(o.clock->hour, 23);
    EXPECT_EQ(o.clock->minute, 59);
    EXPECT_EQ(o.clock->second, 58);
    EXPECT_EQ(o.trace_file, "t.txt");
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.scale, 3);
    EXPECT_FALSE(o.help);
}

TEST(Options, DefaultsWithoutOptions) {
    // A dash followed by a number is an argument for the program and stays on the line.
    Args args({"cardconv1", "-5"});
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(args.argc, args.argv(), o, error));
    EXPECT_EQ(args.rest(), (std::vector<std::string>{"cardconv1", "-5"}));
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.printer_path, "LPT1.PRN");
    EXPECT_EQ(o.adapter, Adapter::vga);
    EXPECT_FALSE(o.clock);
    // Zero can only mean that no scale was given, since --scale=0 is refused.
    EXPECT_EQ(o.scale, 0);
}

TEST(Options, ALoneDoubleDashEndsThem) {
    // The double dash is taken out itself, and what follows is left alone even if it looks like an
    // option: --headless stays as an argument and the setting stays off.
    Args args({"p", "--mute", "--", "--headless"});
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(args.argc, args.argv(), o, error));
    EXPECT_EQ(args.rest(), (std::vector<std::string>{"p", "--headless"}));
    EXPECT_FALSE(o.headless);
}

TEST(Options, HelpIsAnOption) {
    Args args({"p", "--help"});
    Options o;
    std::string error;
    // Asking for help counts as a successful parse, so a caller has to look at the help field
    // itself.
    ASSERT_TRUE(parse_options(args.argc, args.argv(), o, error));
    EXPECT_TRUE(o.help);
    std::string help = options_help("p");
    for (const char* name : {"--headless", "--keys=", "--screenshot=", "--printer=", "--adapter=", "--clock=",
                             "--trace=", "--mute", "--scale=", "--help"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(Options, RefusesWhatTheyDoNotKnow) {
    // Flags refuse a value, and options with a value refuse both a missing and an empty one. The
    // clock needs two-digit fields, a T in the middle and a date that exists: 2023-02-29 fails
    // because 2023 is no leap year. Years before 1980, where the DOS calendar starts, are refused
    // as well. The scale has to be a positive number that does not overflow.
    struct Bad {
        const char* arg;
        const char* named;  // the message names this
    } cases[] = {
        {"--window", "--window"},
        {"--headless=yes", "--headless"},
        {"--mute=1", "--mute"},
        {"--keys", "--keys"},
        {"--keys=", "--keys"},
        {"--screenshot=", "--screenshot"},
        {"--adapter=ega", "ega"},
        {"--adapter", "--adapter"},
        {"--clock=2024-02-30T10:00:00", "2024-02-30"},
        {"--clock=2023-02-29T10:00:00", "--clock"},
        {"--clock=2024-01-01 10:00:00", "--clock"},
        {"--clock=2024-01-01T24:00:00", "--clock"},
        {"--clock=2024-13-01T10:00:00", "--clock"},
        {"--clock=1979-12-31T10:00:00", "--clock"},
        {"--clock=2024-1-01T10:00:00", "--clock"},
        {"--clock=2024-01-01T10:00:60", "--clock"},
        {"--scale=0", "--scale"},
        {"--scale=two", "two"},
        {"--scale=-2", "--scale"},
        {"--scale=99999999999", "--scale"},
    };
    for (const Bad& c : cases) {
        Args args({"p", c.arg});
        Options o;
        std::string error;
        EXPECT_FALSE(parse_options(args.argc, args.argv(), o, error)) << c.arg;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.arg << ": " << error;
        // A message must not contain a line break, so the caller can print it as one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Short forms, words that are arguments and words that are refused.
TEST(Options, ShortFormsNumbersAndStrayDashes) {
    // A sign followed by nothing but digits is an argument. -32769 passes although it does not fit
    // in 16 bits, because the parser does not judge the range. -3a and a single dash are refused,
    // and -help is not taken for -h. The rest, help and version fields are compared only for
    // accepted lines, and named only for refused ones.
    struct Case {
        std::vector<std::string> args;
        bool accepted;
        std::vector<std::string> rest;
        bool help, version;
        const char* named;  // what the refusal names
    } cases[] = {
        {{"p", "--version"}, true, {"p"}, false, true, ""},
        {{"p", "-V"}, true, {"p"}, false, true, ""},
        {{"p", "-h"}, true, {"p"}, true, false, ""},
        {{"p", "-3"}, true, {"p", "-3"}, false, false, ""},
        {{"p", "-32769"}, true, {"p", "-32769"}, false, false, ""},
        {{"p", "+2"}, true, {"p", "+2"}, false, false, ""},
        {{"p", "foo"}, true, {"p", "foo"}, false, false, ""},
        {{"p", "--", "-x"}, true, {"p", "-x"}, false, false, ""},
        {{"p", "-x"}, false, {}, false, false, "-x"},
        {{"p", "-"}, false, {}, false, false, "-"},
        {{"p", "-3a"}, false, {}, false, false, "-3a"},
        {{"p", "-help"}, false, {}, false, false, "-help"},
        {{"p", "--version=1"}, false, {}, false, false, "--version"},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the last word of the command line marks the failing one.
        SCOPED_TRACE(c.args.back());
        Args args(c.args);
        Options o;
        std::string error;
        ASSERT_EQ(parse_options(args.argc, args.argv(), o, error), c.accepted) << error;
        if (c.accepted) {
            EXPECT_EQ(args.rest(), c.rest);
            EXPECT_EQ(o.help, c.help);
            EXPECT_EQ(o.version, c.version);
        } else {
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
        }
    }
}

TEST(Options, VersionIsOneLineWithTheNameAndTheLicence) {
    const std::string line = version_line("cardbase2");
    // The version macro is joined to the texts around it by the compiler, so it has to be a string
    // literal.
    EXPECT_EQ(line, "cardbase2 " CARDBASE_VERSION " (QSL CardBase; MIT licence)\n");
    // The first newline is also the last character, which proves there is just one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// A program's own option: known to the parser, listed by --help, and held
// to the same rules as the platform's.
TEST(Options, AProgramsOwnOptionIsParsedListedAndCheckedAlike) {
    // --convert takes a value that may be left out. --fast takes none, so it has no name for one.
    const ProgramOption own[] = {{"--convert", "NAME", true, "convert NAME", true},
                                 {"--fast", nullptr, false, "go fast", false}};
    struct Case {
        std::vector<std::string> words;
        bool ok;
        // Option and value pairs in command line order. A repeated option keeps one entry with the
        // last value, so a and then b leaves b. An empty value means the bare option, since
        // --convert= is refused. --converter is refused too: a known name at the start of a word
        // is not enough.
        std::vector<std::pair<std::string, std::string>> values;
    };
    const Case cases[] = {
        {{"p", "--convert"}, true, {{"--convert", ""}}},
        {{"p", "--convert=abc", "2"}, true, {{"--convert", "abc"}}},
        {{"p", "--convert=a", "--convert=b"}, true, {{"--convert", "b"}}},
        {{"p", "--fast", "--convert"}, true, {{"--fast", ""}, {"--convert", ""}}},
        {{"p", "--convert="}, false, {}},
        {{"p", "--fast=1"}, false, {}},
        {{"p", "--converter"}, false, {}},
    };
    for (const auto& c : cases) {
        Args args(c.words);
        Options o;
        std::string error;
        EXPECT_EQ(parse_options(args.argc, args.argv(), o, error, own), c.ok) << c.words[1];
        if (c.ok) {
            EXPECT_EQ(o.program_values, c.values) << c.words[1];
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // The same word is refused when no list of own options is passed, so nothing carries over from
    // the calls above.
    Args plain({"p", "--convert"});
    Options o;
    std::string error;
    EXPECT_FALSE(parse_options(plain.argc, plain.argv(), o, error)) << "unknown to a program without it";
    const std::string help = options_help("p", own);
    // The brackets mark the value as optional. Both descriptions start after 26 characters,
    // whatever the length of the option.
    EXPECT_NE(help.find("  --convert[=NAME]        convert NAME\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  --fast                  go fast\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace plat
