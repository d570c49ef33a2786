/*
 * Checks the key script language, from text to groups of keys, shots and printer states cut apart
 * by waits, and the errors for text or files it refuses. Most tests send text through parse(),
 * which reports the parser's own error as a test failure, and then through keys_of(), which
 * reduces a group to its key events. A second set feeds bad tokens to the parser directly and
 * compares the line and token it names. The last test goes through real files, where the error
 * becomes one message text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/key_script.h"

namespace plat {
namespace {

// A refused script is recorded as a failure with the parser's line, token and reason. The caller
// then gets a default KeyScript, so an empty result is never dereferenced here.
KeyScript parse(std::string_view text) {
    ScriptError error;
    auto script = parse_key_script(text, error);
    EXPECT_TRUE(script) << "line " << error.line << " '" << error.token << "': " << error.reason;
    return script ? *script : KeyScript{};
}

// Shots and printer states are skipped and the keys stay in script order, so an index into the
// result counts keys and not items.
std::vector<KeyEvent> keys_of(const ScriptGroup& group) {
    std::vector<KeyEvent> keys;
    for (const ScriptItem& item : group.items)
        if (item.kind == ScriptItem::Kind::key) keys.push_back(item.key);
    return keys;
}

TEST(KeyScript, NamesEveryKeyOfTheTable) {
    struct Named {
        const char* name;
        // Character first, then scan code. A character of 0 marks a key that types nothing, so
        // only the scan code tells Up (72) from Down (80).
        KeyEvent key;
    } cases[] = {
        {"Enter", {13, 28}},   {"Esc", {27, 1}},       {"Backspace", {8, 14}}, {"Tab", {9, 15}},
        {"Space", {32, 57}},   {"Up", {0, 72}},        {"Down", {0, 80}},      {"Left", {0, 75}},
        {"Right", {0, 77}},    {"Home", {0, 71}},      {"End", {0, 79}},       {"PgUp", {0, 73}},
        {"PgDn", {0, 81}},     {"Ins", {0, 82}},       {"Del", {0, 83}},       {"F1", {0, 59}},
        {"F2", {0, 60}},       {"F5", {0, 63}},        {"F10", {0, 68}},       {"Ctrl-A", {1, 0x1E}},
        {"Ctrl-C", {3, 0x2E}}, {"Ctrl-P", {16, 0x19}}, {"Ctrl-Q", {17, 0x10}}, {"Ctrl-Z", {26, 0x2C}},
        {"Alt-A", {0, 0x1E}},  {"Alt-Q", {0, 0x10}},   {"Alt-Z", {0, 0x2C}},
    };
    for (const Named& c : cases) {
        auto key = script_key(c.name);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(*key, c.key) << c.name;
    }
    // Ctrl turns a letter into its place in the alphabet: 'Q' - 'A' + 1 = 17. Alt gives character
    // 0 for the whole alphabet and leaves the scan code to tell the letters apart.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(script_key(std::string("Ctrl-") + letter)->ch, letter - 'A' + 1);
        EXPECT_EQ(script_key(std::string("Alt-") + letter)->ch, 0);
    }
    KeyScript script = parse("Enter Esc F3 Ctrl-Q Alt-K");
    ASSERT_EQ(script.groups.size(), 1u);
    EXPECT_EQ(keys_of(script.groups[0]),
              (std::vector<KeyEvent>{{13, 28}, {27, 1}, {0, 61}, {17, 0x10}, {0, 0x25}}));
}

TEST(KeyScript, TypesQuotedTextWithTheUsKeys) {
    KeyScript script = parse(R"("aB 1!" "say \"hi\" \\ #not a comment")");
    ASSERT_EQ(script.groups.size(), 1u);
    std::vector<KeyEvent> keys = keys_of(script.groups[0]);
    std::string typed;
    for (KeyEvent k : keys) typed += static_cast<char>(k.ch);
    EXPECT_EQ(typed, "aB 1!say \"hi\" \\ #not a comment");
    EXPECT_EQ(keys[0], (KeyEvent{'a', 0x1E}));
    // The scan code names the physical key, so Shift shows only in the character: 'B' has the code
    // of the b key and '!' that of the 1 key.
    EXPECT_EQ(keys[1], (KeyEvent{'B', 0x30}));
    EXPECT_EQ(keys[2], (KeyEvent{' ', 0x39}));
    EXPECT_EQ(keys[4], (KeyEvent{'!', 0x02}));
    // The first text types five keys, 0 to 4, so say and a blank take 5 to 8 and the escaped quote
    // lands at 9.
    EXPECT_EQ(keys[9], (KeyEvent{'"', 0x28}));
    EXPECT_EQ(keys[14], (KeyEvent{'\\', 0x2B}));
    EXPECT_TRUE(keys_of(parse(R"("")").groups[0]).empty());
}

TEST(KeyScript, CommentsRunToTheEndOfTheLine) {
    // A # ends a token even without a blank before it: Esc#F1 gives Esc and drops F1. The Esc on
    // the second line is inside a comment, so the one expected comes from the third.
    KeyScript script = parse("# a whole line\nEnter # Esc\n  Esc#F1\nF2");
    EXPECT_EQ(keys_of(script.groups[0]), (std::vector<KeyEvent>{{13, 28}, {27, 1}, {0, 60}}));
}

TEST(KeyScript, WaitsCutItIntoGroups) {
    // A wait after a key opens a new group and becomes its delay. Here 200 + 50 lead into Enter, a
    // and b, then 100 into Esc, 0 into F1, and 300 into a group without items.
    KeyScript script = parse("wait=200 wait=50 Enter \"ab\" wait=100 Esc wait=0 F1 wait=300");
    ASSERT_EQ(script.groups.size(), 4u);
    EXPECT_EQ(script.groups[0].delay_ms, 250);  // leading waits add up
    EXPECT_EQ(keys_of(script.groups[0]).size(), 3u);
    EXPECT_EQ(script.groups[1].delay_ms, 100);
    EXPECT_EQ(keys_of(script.groups[1]), (std::vector<KeyEvent>{{27, 1}}));
    // A wait of zero still cuts: F1 gets its own group instead of joining Esc.
    EXPECT_EQ(script.groups[2].delay_ms, 0);
    EXPECT_EQ(script.groups[3].delay_ms, 300);  // a trailing wait keeps the script going
    EXPECT_TRUE(script.groups[3].items.empty());
}

TEST(KeyScript, ShotsAndPrinterStatesKeepTheirPlace) {
    KeyScript script = parse(
        "Enter shot=menu.png printer=offline wait=100 printer=nopaper wait=50 Esc "
        "printer=ready printer=offline+nopaper");
    ASSERT_EQ(script.groups.size(), 2u);
    const auto& first = script.groups[0].items;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].kind, ScriptItem::Kind::shot);
    EXPECT_EQ(first[1].file, "menu.png");
    EXPECT_EQ(first[2].kind, ScriptItem::Kind::printer);
    EXPECT_EQ(first[2].status, 0x08);
    // No key between the waits: they add up, the state goes to the next group.
    EXPECT_EQ(script.groups[1].delay_ms, 150);
    const auto& second = script.groups[1].items;
    ASSERT_EQ(second.size(), 4u);
    // Out of paper sets 0x20 on top of what the other state gives: 0x90 when ready becomes 0xB0,
    // and 0x08 when offline becomes 0x28.
    EXPECT_EQ(second[0].status, 0xB0);
    EXPECT_EQ(second[1].kind, ScriptItem::Kind::key);
    EXPECT_EQ(second[2].status, 0x90);
    EXPECT_EQ(second[3].status, 0x28);
}

TEST(KeyScript, RefusesBadTokensNamingLineAndToken) {
    struct Bad {
        const char* text;
        int line;
        const char* token;
    } cases[] = {
        {"Enter\n  Retrun", 2, "Retrun"},
        {"enter", 1, "enter"},
        {"F11", 1, "F11"},
        {"Ctrl-1", 1, "Ctrl-1"},
        {"Ctrl-a", 1, "Ctrl-a"},
        {"Alt-", 1, "Alt-"},
        {"Shift-A", 1, "Shift-A"},
        {"wait=", 1, "wait="},
        {"wait=-5", 1, "wait=-5"},
        {"wait=1.5", 1, "wait=1.5"},
        {"wait=100000000", 1, "wait=100000000"},
        {"\n\nwait=abc", 3, "wait=abc"},
        {"shot=", 1, "shot="},
        {"printer=busy", 1, "printer=busy"},
        {"printer=", 1, "printer="},
        {"sleep=5", 1, "sleep=5"},
        {"Esc \"abc", 1, "\"abc"},
        {"\"ab\ncd\"", 1, "\"ab"},
        {"\"a\\nb\"", 1, "\"a\\nb\""},
        {"\"tab\"Enter", 1, "\"tab\"Enter"},
        {"\"caf\xc3\xa9\"", 1, "\"caf\xc3\xa9\""},
    };
    for (const Bad& c : cases) {
        // A fresh error for each case keeps the line or token of the case before from passing as
        // this one's.
        ScriptError error;
        EXPECT_FALSE(parse_key_script(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.token, c.token) << c.text;
        EXPECT_FALSE(error.reason.empty());
    }
}

TEST(KeyScript, FileErrorsNameTheFileTheLineAndTheToken) {
    // The process id in the name keeps test runs at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("key_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = (dir / "bad.keys").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(file) << "Enter\n\"ok\" Bogus\n";
    std::string message;
    EXPECT_FALSE(load_key_script(file, message));
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    EXPECT_NE(message.find("'Bogus'"), std::string::npos) << message;

    EXPECT_FALSE(load_key_script((dir / "missing.keys").string(), message));
    EXPECT_NE(message.find("missing.keys"), std::string::npos);
    // On POSIX systems a directory can often be opened for reading and fails only at the read, so
    // this is a different path from the missing file.
    EXPECT_FALSE(load_key_script(dir.string(), message));  // a directory

    // The carriage return has to count as white space, or the first token would be Enter with a
    // stray character at its end.
    std::ofstream(file, std::ios::trunc) << "Enter\r\nEsc\r\n";  // DOS line ends
    auto script = load_key_script(file, message);
    ASSERT_TRUE(script) << message;
    EXPECT_EQ(script->groups[0].items.size(), 2u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plat
