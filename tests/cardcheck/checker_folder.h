// A folder of the test's own in which the checker runs as a person runs it:
// the files put there and read back, and the checker's lines and exit code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/os_seam.h"
#include "tools/cardcheck/cardcheck.h"

namespace cardcheck::test {

// Gives each test an empty folder and makes it the current directory, so that bare file names in
// the tests and in the checker mean the same files. A test writes its files, runs the checker
// within the process and then looks at the exit code, the captured output and the folder. Setting
// up and taking down also reset the seam, so a planned fault does not reach the next test.
class CheckerFolder : public testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void SetUp() override {
        namespace fs = std::filesystem;
        // The process number keeps test programs running side by side apart.
        dir_ = fs::temp_directory_path() / ("cardcheck-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The name of a parameterised test contains a slash, so more than one level may have to be
        // created.
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        seam::reset();
    }
    void TearDown() override {
        seam::reset();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Every file of the folder with its bytes.
    std::map<std::string, Bytes> folder() const {
        // The map sorts by name, so two snapshots compare equal whatever order the directory is
        // listed in. A folder is entered as a single slash, which tells it from an empty file.
        std::map<std::string, Bytes> files;
        for (const auto& f : std::filesystem::directory_iterator(dir_))
            files[f.path().filename().string()] = f.is_directory() ? Bytes{'/'} : read(f.path().string());
        return files;
    }

    int check(std::vector<std::string> args) {
        // The command expects the program's name first, as in argv.
        args.insert(args.begin(), "cardcheck");
        std::ostringstream o, e;
        const int code = cardcheck_command(args, o, e);
        // Each run replaces the output of the one before.
        out = o.str();
        err = e.str();
        return code;
    }
    // The line break pins the end of the line but not its beginning.
    bool said(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }

    std::filesystem::path dir_, old_;
    std::string out, err;
};

}  // namespace cardcheck::test
