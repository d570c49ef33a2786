// A headless runtime with the program's screen open, for toolkit tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/screen/ink.h"
#include "platform/core/runtime.h"

namespace toolkit_test {

// A test calls begin() itself, so that it can choose the keys and the adapter. One that stops the
// runtime early, to read what it wrote, must set started_ to false.
class Toolkit : public ::testing::Test {
protected:
    // Starts the runtime in a folder of its own, with a printer file there.
    void begin(const std::string& keys = "", plat::Adapter adapter = plat::Adapter::vga) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which would otherwise turn into
        // subfolders.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ =
            std::filesystem::temp_directory_path() / ("cardbase-toolkit-" + std::to_string(getpid()) + name);
        // A second begin() in the same test also starts with an empty folder.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Saved on the first call only: by the second, the current folder is already the test's
        // own.
        if (old_dir_.empty()) old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        plat::TestSetup setup;
        setup.keys = keys;
        setup.printer_path = (dir_ / "printer.out").string();
        setup.trace_path = (dir_ / "trace.txt").string();
        setup.adapter = adapter;
        plat::start_for_test({"toolkit", 640, 480}, setup);
        screen::open_graphics();
        started_ = true;
    }
    void TearDown() override {
        if (started_) plat::stop_for_test();
        // This flag lives outside the fixture, so a Hercules test would otherwise pass it on to
        // the next one.
        screen::mono_display = false;
        // The process has to leave the test's folder before that folder is removed.
        if (!old_dir_.empty()) std::filesystem::current_path(old_dir_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    plat::Framebuffer& fb() { return plat::screen(); }
    int px(int x, int y) { return fb().get_pixel(x, y); }
    // A file that cannot be opened reads as an empty string, not as an error.
    std::string file(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines of the speaker trace without their times.
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        std::istringstream in(file("trace.txt"));
        std::string ms, what, arg;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            l >> ms >> what;
            // At the end of a line >> leaves its target untouched, so without this a line with no
            // argument would repeat the one before.
            arg.clear();
            l >> arg;
            out.push_back(arg.empty() ? what : what + " " + arg);
        }
        return out;
    }

    std::filesystem::path dir_;
    std::filesystem::path old_dir_;
    bool started_ = false;
};

}  // namespace toolkit_test
