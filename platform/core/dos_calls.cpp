// The DOS services' POSIX calls through the fault seam, and the I/O status.
#include "platform/core/dos_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace dos {

namespace detail {

// ---------------------------------------------------------------------------
// POSIX calls, each asking the seam first.

std::uint16_t status = 0;
// Null until set_critical_vector installs a handler; while it is null, status_for only translates
// the errno.
CriticalHandler critical_vector = nullptr;
bool injected = false;

// Rewrites injected on every call, not only on a refusal, so the flag describes just the latest
// call that asked the seam. A caller must test it before making another such call. The made-up
// error goes into errno, so callers handle it through the same path as a real failure.
bool seam_refuses() {
    int error = seam::before_call();
    injected = error != 0;
    if (injected) errno = error;
    return injected;
}

int sys_open(const char* path, int flags, mode_t mode) {
    if (seam_refuses()) return -1;
    // Only O_CREAT can add a name; O_TRUNC alone empties a file and leaves the listing valid. The
    // listing is dropped before the outcome is known, so a failed create merely costs one more
    // listing.
    if (flags & O_CREAT) folder_changed();
    return ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t sys_read(int fd, void* buffer, size_t count) {
    if (seam_refuses()) return -1;
    return ::read(fd, buffer, count);
}
ssize_t sys_write(int fd, const void* buffer, size_t count) {
    if (seam_refuses()) return -1;
    return ::write(fd, buffer, count);
}
off_t sys_lseek(int fd, off_t offset, int whence) {
    if (seam_refuses()) return -1;
    return ::lseek(fd, offset, whence);
}
int sys_close(int fd) {
    if (seam_refuses()) return -1;
    return ::close(fd);
}
int sys_fsync(int fd) {
    if (seam_refuses()) return -1;
    return ::fsync(fd);
}
// Offset 0 with length 0 covers the file from its start to its end. Where the flag is not defined
// this does nothing, and the later fsync does all the work.
void sys_start_write_out(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}
int sys_fstat(int fd, struct stat* st) {
    if (seam_refuses()) return -1;
    return ::fstat(fd, st);
}
int sys_fstatat(int dir_fd, const char* path, struct stat* st, int flags) {
    if (seam_refuses()) return -1;
    return ::fstatat(dir_fd, path, st, flags);
}
int sys_unlink(const char* path) {
    if (seam_refuses()) return -1;
    folder_changed();
    return ::unlink(path);
}
int sys_rename_noreplace(const char* from, const char* to) {
    if (seam_refuses()) return -1;
    folder_changed();
    // An existing target gives EEXIST instead of being replaced. EINVAL or ENOSYS means the flag
    // is not supported, and rename_file then falls back to sys_rename.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int sys_rename(const char* from, const char* to) {
    // Runs ahead of the seam's question, so it is reached even for a rename that is then refused.
    seam::before_replace();
    if (seam_refuses()) return -1;
    folder_changed();
    return ::rename(from, to);
}
DIR* sys_opendir(const char* path) {
    if (seam_refuses()) return nullptr;
    return ::opendir(path);
}
dirent* sys_readdir(DIR* dir) {
    if (seam_refuses()) return nullptr;
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Without this reset, an old errno would make folder_names report a complete listing as
    // failed.
    errno = 0;
    return ::readdir(dir);
}
int sys_statvfs(const char* path, struct statvfs* st) {
    if (seam_refuses()) return -1;
    return ::statvfs(path, st);
}
int sys_ftruncate(int fd, off_t length) {
    if (seam_refuses()) return -1;
    return ::ftruncate(fd, length);
}
int sys_access(const char* path, int mode) {
    if (seam_refuses()) return -1;
    return ::access(path, mode);
}
char* sys_getcwd(char* buffer, size_t size) {
    if (seam_refuses()) return nullptr;
    return ::getcwd(buffer, size);
}
int sys_faccessat(const char* path, int mode) {
    if (seam_refuses()) return -1;
    // AT_EACCESS checks with the effective user and group, the ones an open would use; plain
    // access checks the real ones.
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}
ssize_t sys_readlink(const char* path, char* buffer, size_t size) {
    if (seam_refuses()) return -1;
    return ::readlink(path, buffer, size);
}

// ---------------------------------------------------------------------------
// Errors.

std::uint16_t status_for(int error, Call call) {
    std::uint16_t code = code::access_denied;
    // Stays -1 for errors that are not device-level, which keeps them away from the handler.
    int critical = -1;
    switch (error) {
        case ENOENT:
            code = code::file_not_found;
            break;
        case ENOTDIR:
            code = code::path_not_found;
            break;
        case EMFILE:
        case ENFILE:
            code = code::too_many_open_files;
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
            code = code::access_denied;
            break;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            code = code::disk_full;
            break;
        case EROFS:
            code = code::write_protected, critical = 0;
            break;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            code = code::drive_not_ready, critical = 2;
            break;
        case EIO:
            // One errno, three meanings: 161 for a read, 160 for a write, and 162 for modify or
            // inspect, such as a failed fsync.
            if (call == Call::read) {
                code = code::read_fault, critical = 11;
            } else if (call == Call::write) {
                code = code::write_fault, critical = 10;
            } else {
                code = code::general_failure, critical = 12;
            }
            break;
        default:
            code = code::access_denied;
            break;
    }
    // The handler runs before fail stores the new status, and nothing it does changes the code
    // returned here.
    if (critical >= 0 && critical_vector != nullptr) {
        // Bit 7 clear: a disk. Bit 3: failing the call is allowed (the only
        // answer we give). Bit 0: the disk was being written.
        std::uint8_t info = 0x08;
        // A write to a read-only disk (EROFS) thus passes info 0x09 and critical code 0, and
        // returns 150.
        if (call == Call::write || call == Call::modify) info |= 0x01;
        critical_vector(info, 2, static_cast<std::uint8_t>(critical));
    }
    return code;
}

// The copy is taken at the moment of failure, so later now_doing calls do not change what
// failure_line reports.
Doing doing, failed_doing;
int failed_errno = 0;

// The name is copied, but only the pointer to the verb is kept, so pass a string literal.
void now_doing(const File& file, const char* verb) {
    doing.file = file.name;
    doing.verb = verb;
}

void fail(std::uint16_t code) {
    status = code;
    failed_doing = doing;
    failed_errno = 0;
}
// The errno is stored after fail, which resets it to 0.
void fail_errno(int error, Call call) {
    fail(status_for(error, call));
    failed_errno = error;
}

}  // namespace detail

using namespace detail;

// Reading clears the status, so a second call gives 0 unless something failed in between. The
// record of the failure stays, so failure_line(code) still works with the code returned here.
std::uint16_t io_result() {
    std::uint16_t code = status;
    status = 0;
    return code;
}

std::uint16_t io_status() { return status; }

// Changes the code alone; the recorded file, verb and errno remain those of the last failure.
void set_io_status(std::uint16_t code) { status = code; }

const char* status_words(std::uint16_t code) {
    switch (code) {
        case code::file_not_found:
            return "file not found";
        case code::path_not_found:
            return "path not found";
        case code::too_many_open_files:
            return "too many open files";
        case code::access_denied:
            return "access denied";
        case code::short_read:
            return "read past the end of the file";
        case code::disk_full:
            return "disk full";
        case code::not_open:
            return "file not open";
        case code::not_open_for_input:
            return "file not open for reading";
        case code::not_open_for_output:
            return "file not open for writing";
        case code::write_protected:
            return "disk write-protected";
        case code::drive_not_ready:
            return "drive not ready";
        case code::write_fault:
            return "write fault";
        case code::read_fault:
            return "read fault";
        case code::general_failure:
            return "general failure";
        default:
            return "error";
    }
}

int failure_errno() { return failed_errno; }

// A failed open of CARDS.DTA with code 2 reads "CARDS.DTA: cannot open (2, file not found)".
std::string failure_line(std::uint16_t code) {
    std::string line = failed_doing.file.empty() ? std::string("a file") : failed_doing.file;
    line += ": cannot ";
    line += failed_doing.verb;
    line += " (" + std::to_string(code) + ", " + status_words(code) + ")";
    return line;
}

// Call this before io_result, which would leave it code 0 to report.
std::string failure_line() { return failure_line(status); }

// The DOS code becomes the exit code. The status is not cleared here, so a caller that survives
// the exit, as under the test runtime, must clear it with io_result.
void guard() {
    if (status == 0) return;
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), failure_line().c_str());
    plat::exit_program(status);
}

void set_critical_vector(CriticalHandler handler) { critical_vector = handler; }

}  // namespace dos
