// The write lock of a card folder. Every write on a pair takes it for as
// long as it writes and no longer; readers take nothing. It is an advisory
// lock on the folder itself, which a deletion's renames never replace, and
// one on the folder's lock file, which works where a lock on the folder
// does not (a network share); it covers the folder's work files, which all
// pairs of a folder share.
#pragma once

#include <string_view>

namespace pairstore {

// The folder's lock file: made by the first write that cannot lock the
// folder itself, never removed, and locked by every write once it is there.
inline constexpr const char* lock_file_name = "CARDBASE.LCK";
// A new lock file takes the mode of this card file, so that every user who
// may write the cards may open it.
void set_lock_file_like(std::string_view card_file);

// How long a write waits for another program's write before it gives up.
inline constexpr int lock_wait_ms = 3000;

enum class Locked {
    held,      // this program writes alone
    busy,      // another program held it the whole wait: write nothing
    unlocked,  // the folder cannot be locked: the write goes on as without
};

// Takes the lock when made and lets it go when it ends. Inside another
// lock of the same program it is held already.
struct WriteLock {
    // `make_lock_file`: false for a lock taken in case a write is needed (a
    // start), which uses the folder's lock file only when it is there.
    // `counted`: false for a lock that is no write of a pair (the write
    // probe's), whose calls the fault seam neither counts nor fails.
    explicit WriteLock(bool make_lock_file = true, bool counted = true);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool busy() const { return state == Locked::busy; }

    Locked state = Locked::unlocked;
    int fd = -1;       // the folder
    int file_fd = -1;  // the lock file
    bool outer = false;
    bool counted = true;
};

// The name the one line on standard error begins with; the program's by
// default.
void set_lock_notice_name(const char* name);

}  // namespace pairstore
