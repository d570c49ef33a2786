// Runs a program headless in a folder of its own with a key script and gives
// back what it left: exit code, files, printer bytes, trace, screenshot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/support/png_io.h"

namespace e2e {

struct Result {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

class Scenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs cardbase<edition> with the script tests/e2e/scripts/<script>.keys.
    // Unless tune_key_ is cleared, a Space comes first: it stops the start-up
    // tune at its first note and is used up there, so a script begins at the
    // main menu.
    Result run(int edition, const std::string& script, const std::vector<std::string>& extra = {});
    // The same with the script given as text.
    Result run_keys(int edition, const std::string& keys, const std::vector<std::string>& extra = {});
    // The converter cardconv<edition>, likewise.
    Result run_converter(int edition, const std::string& script, const std::vector<std::string>& extra = {});
    Result run_converter_keys(int edition, const std::string& keys,
                              const std::vector<std::string>& extra = {});
    // The converter with these arguments only: no key script, no screenshot.
    Result run_converter_args(int edition, const std::vector<std::string>& args);
    // The pair checker with these arguments.
    Result run_checker(const std::vector<std::string>& args);
    // Any command line, as a program of the suite under another user.
    Result run_command(const std::vector<std::string>& args) { return launch(args); }
    // The program at a path that every user may run: the build tree may lie
    // in a folder only its owner can enter (a checkout under /root, a
    // mktemp folder), so a program run as another user is run from a copy.
    static std::string reachable(const std::string& program);

    // The program runs in work_ (dir_ unless a test moves it, as onto a small
    // file system); screenshots, trace and output always land in dir_.
    std::filesystem::path path(const std::string& name) const { return work_ / name; }
    bool exists(const std::string& name) const;
    std::vector<std::uint8_t> bytes(const std::string& name) const;
    std::string text(const std::string& name) const;
    void write(const std::string& name, const std::vector<std::uint8_t>& data) const;
    void copy_logos();
    // HELP480.VGA and ED_HELP.DAT, as the run command puts them beside the cards.
    void copy_help_files();
    // Moves the program's folder onto a small file system of its own (with
    // the logos unless told not to); false where nothing can be mounted.
    bool mount_small(const std::string& size, bool with_logos = true);
    bool remount_read_only();
    tools::RgbImage screenshot(const std::string& name = "shot.png") const;

    std::filesystem::path dir_;
    std::filesystem::path work_;
    bool tune_key_ = true;
    bool mounted_ = false;
    // The user the program runs as, when the tests run as root and a test
    // needs one whom permissions bind; -1: the tests' own.
    int run_as_uid_ = -1;
    // Set in the program's environment (a fault sweep arms the file calls).
    std::vector<std::pair<std::string, std::string>> env_;

private:
    Result run_script(const std::string& program, const std::string& keys,
                      const std::vector<std::string>& extra);
    Result launch(const std::vector<std::string>& args);
};

// The beeps in a speaker trace: every notice and question sounds one.
int beeps(const std::string& trace);

// Field bytes of a record as a text.
std::string field(const std::vector<std::uint8_t>& file, std::size_t offset);

// The pixels of a rectangle of a screenshot, row by row, to tell two
// screens apart.
std::vector<std::uint32_t> area(const tools::RgbImage& shot, int x1, int y1, int x2, int y2);

// Edition 2's card and entry sizes, and one of its cards with a call sign
// and an operator's name; its entry is its first edition2_entry bytes.
inline constexpr std::size_t edition2_card = 676, edition2_entry = 159;
std::vector<std::uint8_t> edition2_card_of(const std::string& call, const std::string& name);

// A history as the record managers write it: the header for cards of
// `edition`, then an entry per card, deleted on the 1st of December 2026.
std::vector<std::uint8_t> history_head(int edition);
std::uint32_t history_checksum(const std::uint8_t* bytes, std::size_t n);
std::vector<std::uint8_t> history_of(int edition, const std::vector<std::vector<std::uint8_t>>& cards);

}  // namespace e2e
