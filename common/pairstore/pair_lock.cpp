#include "common/pairstore/pair_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

int depth = 0;           // locks of this program inside one another
bool uncounted = false;  // the lock being taken or let go is not a test's to count or fail

// Every call of the lock asks the fault seam first, but for a lock that is
// not a write of the pair (the write probe's).
int lock_call() { return uncounted ? 0 : seam::before_lock_call(); }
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

namespace {

// The lock file of a folder: never replaced, so an open-file lock on it
// holds where a lock on the folder cannot be had (a network share, whose
// locks need a file open for writing). It is made by the first write that
// cannot lock the folder, never removed, recognised by its one line, and
// locked by every write once it is there.
constexpr char lock_line[] = "CARDBASE LOCK FILE: the card programs take their write lock here; keep it\r\n";
constexpr std::size_t lock_line_size = sizeof lock_line - 1;

std::string lock_like;  // the card file whose mode a new lock file takes

// True when the open file is the lock file: its line, or nothing yet (a
// program stopped between making it and writing its line), which is
// written now.
bool is_lock_file(int fd) {
    char head[lock_line_size + 1];
    if (lock_call() != 0) return false;
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n == static_cast<ssize_t>(lock_line_size) && std::memcmp(head, lock_line, lock_line_size) == 0)
        return true;
    if (n != 0) return false;
    if (lock_call() != 0) return false;
    return ::pwrite(fd, lock_line, lock_line_size, 0) == static_cast<ssize_t>(lock_line_size) &&
           ::fsync(fd) == 0;
}

// The folder's lock file open for reading and writing, made when it is not
// there; -1 when it cannot be had (a folder that takes no file, a stranger's
// file under its name: then the folder's own lock is all there is).
int open_lock_file(bool make) {
    for (int tries = 0; tries < 2; ++tries) {
        if (lock_call() != 0) return -1;
        int fd = ::open(lock_file_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && make) {
            struct stat like {};
            const bool known = !lock_like.empty() && ::stat(lock_like.c_str(), &like) == 0;
            const mode_t mode = known ? (like.st_mode & 0666) : 0666;
            if (lock_call() != 0) return -1;
            fd = ::open(lock_file_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST) continue;  // made by another program meanwhile
            // Every user who may write the cards may open it, whatever the
            // umask; without a card file to go by, the umask stands.
            if (fd >= 0 && known) ::fchmod(fd, mode);
        }
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && is_lock_file(fd)) return fd;
        ::close(fd);
        return -1;
    }
    return -1;
}

// One try at the lock file's write lock, on the open file description, so
// that it belongs to this open and no other of the same program.
int try_file_lock(int fd) {
    if (const int error = lock_call(); error != 0) return error;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

}  // namespace

void set_lock_file_like(std::string_view card_file) { lock_like = std::string(card_file); }

WriteLock::WriteLock(bool make_lock_file, bool counted_) : counted(counted_) {
    if (depth > 0) {
        ++depth;
        state = outer_state;
        return;
    }
    outer = true;
    uncounted = !counted;
    if (counted) seam::lock_begins();
    int error = lock_call();
    if (error == 0) {
        fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) error = errno;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
    auto wait_or_busy = [&] {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    };
    // The folder's own lock, which programs of earlier builds take too.
    bool folder_held = false, busy_seen = false;
    while (error == 0) {
        error = lock_call();
        if (error == 0) error = seam::folder_lock_error();
        if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            folder_held = true;
            break;
        }
        if (error == 0) error = errno;
        if (error == EINTR) {
            error = 0;
            continue;
        }
        if (error != EWOULDBLOCK) break;
        error = 0;
        if (!wait_or_busy()) {
            busy_seen = true;
            break;
        }
    }
    // Then the lock file's, which holds on a network share too.
    int file_error = ENOLCK;
    if (!busy_seen) {
        // Where the folder locks, the lock file is only taken when another
        // program made it; a folder on a local disk gets none. A share
        // answers a lock on a folder open for reading so.
        const bool share = error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
        file_fd = open_lock_file(make_lock_file && !folder_held && share);
        if (file_fd >= 0) {
            for (;;) {
                file_error = try_file_lock(file_fd);
                if (file_error == EINTR) continue;
                if (file_error != EAGAIN && file_error != EACCES) break;
                if (!wait_or_busy()) {
                    busy_seen = true;
                    break;
                }
            }
        }
    }
    const bool file_held = file_fd >= 0 && file_error == 0;
    if (busy_seen)
        state = Locked::busy;
    else if (folder_held || file_held)
        state = Locked::held;
    if (state != Locked::held) {
        if (file_fd >= 0) ::close(file_fd);
        file_fd = -1;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (state == Locked::unlocked) tell_no_locks(error != 0 ? error : file_error);
    if (state != Locked::busy) {
        depth = 1;
        outer_state = state;
    }
    if (state == Locked::held && counted) seam::lock_held();
    uncounted = false;
}

WriteLock::~WriteLock() {
    if (!outer) {
        if (depth > 0) --depth;
        return;
    }
    if (state == Locked::busy) return;
    depth = 0;
    uncounted = !counted;
    // Counted as file calls, but always made: a lock kept would stop every
    // other program's writes. Closing lets each lock go.
    if (file_fd >= 0) {
        lock_call();
        ::close(file_fd);
    }
    if (fd >= 0) {
        lock_call();
        ::close(fd);
    }
    uncounted = false;
}

}  // namespace pairstore
