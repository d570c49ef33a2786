// The write lock of a card folder. Every write on a pair takes it for as
// long as it writes and no longer; readers take nothing. It is an advisory
// lock on the folder itself, which a deletion's renames never replace, and
// it covers the folder's work files, which all pairs of a folder share.
#pragma once

namespace pairstore {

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
    WriteLock();
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool busy() const { return state == Locked::busy; }

    Locked state = Locked::unlocked;
    int fd = -1;
    bool outer = false;
};

// The name the one line on standard error begins with; the program's by
// default.
void set_lock_notice_name(const char* name);

}  // namespace pairstore
