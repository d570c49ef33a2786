/*
 * Takes an exclusive flock on the current folder for the life of a WriteLock, trying again about
 * every 10 ms until the wait runs out. The outermost lock owns the descriptor and records its
 * outcome in file-wide state; locks made inside it copy that outcome and only count depth. Callers
 * must test busy() before writing.
 */
#include "common/pairstore/pair_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace pairstore {

namespace {

int depth = 0;  // locks of this program inside one another
Locked outer_state = Locked::unlocked;
bool told = false;
const char* notice_name = nullptr;

// Said once a run: a folder without locks works as before, alone.
void tell_no_locks(int error) {
    if (told) return;
    told = true;
    std::fprintf(stderr,
                 "%s: the card folder cannot be locked (%s): two windows on one folder are not safe here\n",
                 notice_name != nullptr ? notice_name : plat::program_name(), std::strerror(error));
    std::fflush(stderr);
}

}  // namespace

void set_lock_notice_name(const char* name) { notice_name = name; }

WriteLock::WriteLock() {
    // A second open and flock here would conflict with this program's own lock and end as busy
    // after the full wait.
    if (depth > 0) {
        ++depth;
        state = outer_state;
        return;
    }
    outer = true;
    seam::lock_begins();
    int error = seam::before_lock_call();
    if (error == 0) {
        // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, which
        // would hold the lock past our close.
        fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) error = errno;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
    while (error == 0) {
        error = seam::before_lock_call();
        if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state = Locked::held;
            break;
        }
        if (error == 0) error = errno;
        if (error == EINTR) {
            error = 0;
            continue;
        }
        // Any other error leaves the state unlocked, so the write goes on after the notice.
        if (error != EWOULDBLOCK) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            state = Locked::busy;
            break;
        }
        error = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (state != Locked::held && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (state == Locked::unlocked) tell_no_locks(error);
    // A busy lock leaves depth at 0, so a lock made inside it waits anew.
    if (state != Locked::busy) {
        depth = 1;
        outer_state = state;
    }
    if (state == Locked::held) seam::lock_held();
}

WriteLock::~WriteLock() {
    if (!outer) {
        if (depth > 0) --depth;
        return;
    }
    if (state == Locked::busy) return;
    depth = 0;
    if (fd >= 0) {
        // Counted as a file call, but always made: a lock kept would stop
        // every other program's writes.
        seam::before_lock_call();
        ::close(fd);
    }
}

}  // namespace pairstore
