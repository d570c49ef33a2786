// The DOS services' own plumbing, shared by their files and by no program:
// every POSIX call asks the fault seam first, and a failure becomes the I/O
// status (a device-level one calls the critical-error vector first).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/dos_files.h"

namespace dos::detail {

extern std::uint16_t status;
extern CriticalHandler critical_vector;

// What a failing call was doing: EIO means a read fault, a write fault or a
// general failure depending on it, and the critical-error information byte
// says whether the disk was being written.
enum class Call { read, write, modify, inspect };

// True when the seam made up the last call's failure, so that an armed
// failure is never retried or looked past by the case-insensitive name search.
extern bool injected;

// The folder's names may have changed: the listing kept of them is stale.
void folder_changed();

int sys_open(const char* path, int flags, mode_t mode = 0);
ssize_t sys_read(int fd, void* buffer, size_t count);
ssize_t sys_write(int fd, const void* buffer, size_t count);
off_t sys_lseek(int fd, off_t offset, int whence);
int sys_close(int fd);
int sys_fsync(int fd);
// Sends what was written to the file on to the disk without waiting; no
// failure of its own (the fsync after it tells), and so not asked of the
// seam: it only changes when the disk writes.
void sys_start_write_out(int fd);
int sys_fstat(int fd, struct stat* st);
int sys_fstatat(int dir_fd, const char* path, struct stat* st, int flags);
int sys_unlink(const char* path);
int sys_rename_noreplace(const char* from, const char* to);
int sys_rename(const char* from, const char* to);
DIR* sys_opendir(const char* path);
// nullptr with errno 0 at the end of the directory.
dirent* sys_readdir(DIR* dir);
int sys_statvfs(const char* path, struct statvfs* st);
int sys_ftruncate(int fd, off_t length);
int sys_access(const char* path, int mode);
char* sys_getcwd(char* buffer, size_t size);
int sys_faccessat(const char* path, int mode);
ssize_t sys_readlink(const char* path, char* buffer, size_t size);

// The I/O status for an errno; a device-level error reaches the critical-error
// vector first, as DOS would call its handler in the middle of the call.
std::uint16_t status_for(int error, Call call);

// What the program was doing when the status was last set, for the line a
// guarded failure leaves on standard error.
struct Doing {
    std::string file;
    const char* verb = "use";
};
extern Doing doing, failed_doing;
extern int failed_errno;  // the errno behind the last failure, 0 for one of our own

void now_doing(const File& file, const char* verb);
void fail(std::uint16_t code);
void fail_errno(int error, Call call);

inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    }
    return true;
}

}  // namespace dos::detail
