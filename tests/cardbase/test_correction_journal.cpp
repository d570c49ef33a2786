// The correction journal is told by its content: only this edition's own,
// whole or cut short, is finished or dropped at start; any other TEMP.COR
// stays, and corrections wait while it stands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "common/pairstore/correct.h"
#include "common/pairstore/correction_journal.h"
#include "common/pairstore/names.h"
#include "common/pairstore/pair_lock.h"
#include "common/records/record_files.h"
#include "platform/core/dos_files.h"

namespace cardbase {
namespace {

namespace fs = std::filesystem;
using pairstore::Bytes;
using pairstore::Edition;
using pairstore::JournalOrigin;

const Edition& own = records::own_edition();
const Edition& other = own.number == 1 ? pairstore::edition2 : pairstore::edition1;

Bytes contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A journal as `e`'s program notes it for card 0 of LOG, cut to `keep` bytes.
void journal_of(const Edition& e, std::size_t keep = SIZE_MAX) {
    pairstore::Pair pair;
    pairstore::bind_pair(pair, e, "LOG.DTA", "LOG.IDX");
    const Bytes before(static_cast<std::size_t>(e.record_size), 0), after(before.size(), 'x');
    const Bytes entry(static_cast<std::size_t>(e.entry_size), 'x');
    pairstore::note_correction(pair, 0, before.data(), after.data(), entry.data());
    if (keep != SIZE_MAX) fs::resize_file(pairstore::correction_journal_name, keep);
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        dos::io_result();
    }
    void TearDown() override {
        dos::io_result();
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    fs::path home_, dir_;
};

TEST_F(Journal, OnlyThisEditionsOwnIsTakenAndAnyOtherStays) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        JournalOrigin origin;        // of TEMP.COR by its exact name, as a start looks
        const char* twin = nullptr;  // planted under this name, TEMP.COR in another case
    };
    const Case cases[] = {
        {"none", [] {}, JournalOrigin::none},
        {"this edition's, whole", [] { journal_of(own); }, JournalOrigin::own},
        {"this edition's, cut short by a stop", [] { journal_of(own, 100); }, JournalOrigin::own},
        {"this edition's, made and stopped before its write", [] { journal_of(own, 0); }, JournalOrigin::own},
        {"the other edition's, whole", [] { journal_of(other); }, JournalOrigin::foreign},
        {"a user's file",
         [] {
             put(pairstore::correction_journal_name, {'n', 'o', 't', 'e', 's'});
         },
         JournalOrigin::foreign},
        {"a link to this edition's journal",
         [] {
             journal_of(own);
             fs::rename(pairstore::correction_journal_name, "elsewhere");
             fs::create_symlink("elsewhere", pairstore::correction_journal_name);
         },
         JournalOrigin::foreign},
        {"this edition's, whole, under a name in small letters",
         [] {
             journal_of(own);
             fs::rename(pairstore::correction_journal_name, "temp.cor");
         },
         JournalOrigin::none, "temp.cor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
        // The pair the journals name: one card of this edition, its entry.
        put("LOG.DTA", Bytes(static_cast<std::size_t>(own.record_size), 0));
        put("LOG.IDX", Bytes(static_cast<std::size_t>(own.entry_size), 0));
        c.plant();
        const char* const planted_as = c.twin ? c.twin : pairstore::correction_journal_name;
        const bool planted = fs::symlink_status(planted_as).type() != fs::file_type::not_found;
        const Bytes journal = planted ? contents(planted_as) : Bytes{};
        const Bytes cards = contents("LOG.DTA");
        EXPECT_EQ(pairstore::journal_origin(own, dos::NameCase::exact), c.origin);
        if (!c.twin) {
            EXPECT_EQ(pairstore::journal_origin(own, dos::NameCase::any), c.origin);
        }

        // A twin in another case still keeps a correction from beginning:
        // the journal could not be made beside it. This edition's own, found
        // under the lock, is a leftover of a program that ended: finished.
        pairstore::Pair pair;
        pairstore::bind_pair(pair, own, "LOG.DTA", "LOG.IDX");
        EXPECT_EQ(
            pairstore::correction_blocked(pair).outcome == pairstore::CorrectionBlock::journal_in_the_way,
            c.origin == JournalOrigin::foreign || c.twin);

        pairstore::finish_pending_correction(own);
        EXPECT_EQ(dos::io_result(), 0);
        if (c.origin == JournalOrigin::foreign || c.twin) {
            EXPECT_EQ(contents(planted_as), journal) << "left as it was";
            EXPECT_EQ(contents("LOG.DTA"), cards) << "the pair it names is not touched";
        } else {
            EXPECT_EQ(fs::symlink_status(pairstore::correction_journal_name).type(),
                      fs::file_type::not_found);
        }
    }
}

// Two programs correcting at once: the journal of the one that holds the
// lock is waited for as the lock is, and the other's correction goes on
// once it is done; one whose maker keeps the lock past the wait is busy.
TEST_F(Journal, AnotherProgramsCorrectionInProgressIsWaitedFor) {
    put("LOG.DTA", Bytes(static_cast<std::size_t>(own.record_size), 0));
    put("LOG.IDX", Bytes(static_cast<std::size_t>(own.entry_size), 0));
    for (const int hold_ms : {300, pairstore::lock_wait_ms + 1500}) {
        SCOPED_TRACE(hold_ms);
        const pid_t child = fork();
        if (child == 0) {
            const pairstore::WriteLock lock;
            journal_of(own);
            std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
            pairstore::drop_correction_journal();
            _exit(0);
        }
        while (!fs::exists(pairstore::correction_journal_name))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pairstore::Pair pair;
        pairstore::bind_pair(pair, own, "LOG.DTA", "LOG.IDX");
        const pairstore::CorrectionBlock blocked = pairstore::correction_blocked(pair).outcome;
        EXPECT_EQ(blocked, hold_ms < pairstore::lock_wait_ms ? pairstore::CorrectionBlock::none
                                                             : pairstore::CorrectionBlock::busy);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_FALSE(fs::exists(pairstore::correction_journal_name));
        EXPECT_EQ(contents("LOG.DTA"), Bytes(static_cast<std::size_t>(own.record_size), 0))
            << "the live program's journal is never finished by another";
    }
}

}  // namespace
}  // namespace cardbase
