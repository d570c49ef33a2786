// What a program's start does with an import's marker that it finds: cut the
// pair back to the sizes it notes when the program that made it is gone, and
// leave alone a marker that is another's, a running program's, or no marker.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/pairstore/import.h"

namespace pairstore {
namespace {

namespace fs = std::filesystem;

std::string slurp(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A process number that no program has any more.
long gone_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

class ImportRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("cardbase-import-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        // Two cards before the import, and one more it left half written.
        write("LOG.DTA", std::string(3 * static_cast<std::size_t>(edition2.record_size), 'c'));
        write("LOG.IDX", std::string(2 * static_cast<std::size_t>(edition2.entry_size) + 10, 'e'));
        dos::io_result();
    }
    void TearDown() override {
        dos::io_result();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string marker(long pid, const char* record = "LOG.DTA") {
        std::string m = "CARDBASE IMPORT\r\n";
        m += std::string(record) +
             "\r\nLOG.IDX\r\nEDITION 2\r\nCARDS 2\r\nENTRIES 2\r\nADDED 1\r\nSUM 12345\r\n";
        return m + "PID " + std::to_string(pid) + "\r\nEND\r\n";
    }
    static std::uintmax_t cards() {
        return fs::file_size("LOG.DTA") / static_cast<std::uintmax_t>(edition2.record_size);
    }
    fs::path old_, dir_;
};

TEST_F(ImportRecovery, AStoppedImportIsCutBackToTheSizesBeforeAndTheMarkerGoes) {
    write(import_marker_name, marker(gone_pid()));
    EXPECT_TRUE(finish_pending_import());
    EXPECT_EQ(fs::file_size("LOG.DTA"), 2u * static_cast<std::uintmax_t>(edition2.record_size));
    EXPECT_EQ(fs::file_size("LOG.IDX"), 2u * static_cast<std::uintmax_t>(edition2.entry_size));
    EXPECT_FALSE(fs::exists(import_marker_name));
    EXPECT_EQ(dos::io_status(), 0);
}

TEST_F(ImportRecovery, AMarkerCutShortWhileWrittenGoesAndThePairStays) {
    // Flushed before the first card: one that is not whole was made before any.
    write(import_marker_name, marker(gone_pid()).substr(0, 40));
    EXPECT_TRUE(finish_pending_import());
    EXPECT_EQ(cards(), 3u);
    EXPECT_FALSE(fs::exists(import_marker_name));
}

TEST_F(ImportRecovery, AnotherProgramsFileARunningImportAndNamesOfNoPairAreLeftAlone) {
    const std::string cases[] = {
        "my own notes\r\n",                    // not a marker at all
        marker(static_cast<long>(getppid())),  // its program still runs
        marker(gone_pid(), "../LOG.DTA"),      // a name no pair has
        marker(gone_pid(), "TEMP.DTA"),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        write(import_marker_name, c);
        EXPECT_FALSE(finish_pending_import());
        EXPECT_EQ(slurp(import_marker_name), c);
        EXPECT_EQ(cards(), 3u);
    }
    fs::remove(import_marker_name);
    EXPECT_TRUE(finish_pending_import()) << "no marker: nothing to do";
}

}  // namespace
}  // namespace pairstore
