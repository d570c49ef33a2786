#include "platform/core/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/core/os_seam.h"
#include "platform/core/runtime.h"

namespace dos {

namespace {

std::uint16_t status = 0;
CriticalHandler critical_vector = nullptr;

// What a failing call was doing: EIO means a read fault, a write fault or a
// general failure depending on it, and the critical-error information byte
// says whether the disk was being written.
enum class Call { read, write, modify, inspect };

// DOS gives this code to an operation on a text file opened the other way.
constexpr std::uint16_t not_open_for_input = 104;
constexpr std::uint16_t not_open_for_output = 105;

// ---------------------------------------------------------------------------
// POSIX calls, each asking the seam first. `injected` tells a failure the
// seam made up from a real one, so that an armed failure is never retried
// or looked past by the case-insensitive name search.

bool injected = false;

bool seam_refuses() {
    int error = seam::before_call();
    injected = error != 0;
    if (injected) errno = error;
    return injected;
}

void folder_changed();

int sys_open(const char* path, int flags, mode_t mode = 0) {
    if (seam_refuses()) return -1;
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
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int sys_rename(const char* from, const char* to) {
    if (seam_refuses()) return -1;
    folder_changed();
    return ::rename(from, to);
}
DIR* sys_opendir(const char* path) {
    if (seam_refuses()) return nullptr;
    return ::opendir(path);
}
// nullptr with errno 0 at the end of the directory.
dirent* sys_readdir(DIR* dir) {
    if (seam_refuses()) return nullptr;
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
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}
ssize_t sys_readlink(const char* path, char* buffer, size_t size) {
    if (seam_refuses()) return -1;
    return ::readlink(path, buffer, size);
}

// ---------------------------------------------------------------------------
// Errors.

// The I/O status for an errno; a device-level error reaches the critical-error
// vector first, as DOS would call its handler in the middle of the call.
std::uint16_t status_for(int error, Call call) {
    std::uint16_t code = 5;
    int critical = -1;
    switch (error) {
        case ENOENT:
            code = 2;
            break;
        case ENOTDIR:
            code = 3;
            break;
        case EMFILE:
        case ENFILE:
            code = 4;
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
            code = 5;
            break;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            code = 101;
            break;
        case EROFS:
            code = 150, critical = 0;
            break;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            code = 152, critical = 2;
            break;
        case EIO:
            if (call == Call::read) {
                code = 161, critical = 11;
            } else if (call == Call::write) {
                code = 160, critical = 10;
            } else {
                code = 162, critical = 12;
            }
            break;
        default:
            code = 5;
            break;
    }
    if (critical >= 0 && critical_vector != nullptr) {
        // Bit 7 clear: a disk. Bit 3: failing the call is allowed (the only
        // answer we give). Bit 0: the disk was being written.
        std::uint8_t info = 0x08;
        if (call == Call::write || call == Call::modify) info |= 0x01;
        critical_vector(info, 2, static_cast<std::uint8_t>(critical));
    }
    return code;
}

// What the program was doing when the status was last set, for the line a
// guarded failure leaves on standard error.
struct Doing {
    std::string file;
    const char* verb = "use";
};
Doing doing, failed_doing;

void now_doing(const File& file, const char* verb) {
    doing.file = file.name;
    doing.verb = verb;
}

void fail(std::uint16_t code) {
    status = code;
    failed_doing = doing;
}
void fail_errno(int error, Call call) { fail(status_for(error, call)); }

// ---------------------------------------------------------------------------
// Names.

bool bad_name(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    }
    return true;
}

// The names of the current folder, listed once for all the names a program
// looks for in one go: a start asks for several files that are seldom there.
// The listing stands until the folder may have changed: a call of ours that
// adds, removes or renames a file, a new time on the folder (another
// program's work), or a wait of the program.
struct FolderListing {
    bool valid = false;
    std::uint64_t waits = 0;
    struct stat folder {};
    std::vector<std::string> names;
};
FolderListing listing;

void folder_changed() { listing.valid = false; }

bool same_folder(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The folder's names, from the listing that stands or a new one. 0 or the
// errno of the failing call.
int folder_names(const std::vector<std::string>*& names) {
    // Looking at the folder's times is not a file operation of the program.
    struct stat now {};
    const bool known = ::stat(".", &now) == 0;
    if (known && listing.valid && listing.waits == plat::wait_count() && same_folder(listing.folder, now)) {
        names = &listing.names;
        return 0;
    }
    listing.valid = false;
    listing.names.clear();
    DIR* dir = sys_opendir(".");
    if (dir == nullptr) return errno;
    int error = 0;
    for (;;) {
        dirent* entry = sys_readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        listing.names.emplace_back(entry->d_name);
    }
    ::closedir(dir);  // releasing it is not a file operation of the program
    if (error != 0) return error;
    listing.valid = known;
    listing.waits = plat::wait_count();
    listing.folder = now;
    names = &listing.names;
    return 0;
}

// The names of the current directory equal to `name` but for case, `except`
// left out. 0 or the errno of the failing call.
int case_variants(const std::string& name, std::vector<std::string>& matches,
                  const std::string* except = nullptr) {
    matches.clear();
    const std::vector<std::string>* names = nullptr;
    if (int error = folder_names(names); error != 0) return error;
    for (const std::string& entry_name : *names) {
        if (except != nullptr && entry_name == *except) continue;
        if (same_ignoring_case(entry_name, name)) matches.push_back(entry_name);
    }
    return 0;
}

// The one name that differs from `name` only in case, as DOS would find the
// file; empty when there is none or more than one. 0 or an errno.
int find_case_variant(const std::string& name, std::string& single) {
    std::vector<std::string> matches;
    single.clear();
    if (int error = case_variants(name, matches); error != 0) return error;
    if (std::find(matches.begin(), matches.end(), name) != matches.end()) {
        single = name;
    } else if (matches.size() == 1) {
        single = matches.front();
    }
    return 0;
}

// A data file the package delivers (a logo, a help page), read from where
// the package put it when the current folder holds no copy: a read-only
// folder, such as an old disk, cannot be given one. The folder comes from
// the launcher; only plain names reach here. -1 when there is none.
int open_delivered(const std::string& name) {
    const char* folder = std::getenv("CARDBASE_DATA_DIR");
    if (folder == nullptr || *folder != '/') return -1;
    const std::string path = std::string(folder) + "/" + name;
    const int fd = sys_open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens an existing file the way DOS finds it: the exact name, else the one
// name that differs from it only in case, else a delivered data file. -1
// with the status set on failure.
int open_existing(const std::string& name, int flags, Call call, bool* write_protected = nullptr) {
    int fd = sys_open(name.c_str(), flags);
    if (fd >= 0) return fd;
    // DOS opens a file on a write-protected disk for writing; only a write
    // meets the protection. So do we: the file is opened for reading.
    if (errno == EROFS && !injected && write_protected && (flags & O_ACCMODE) == O_RDWR) {
        fd = sys_open(name.c_str(), (flags & ~O_ACCMODE) | O_RDONLY);
        if (fd >= 0) {
            *write_protected = true;
            return fd;
        }
        errno = EROFS;
    }
    if (errno != ENOENT || injected) {
        fail_errno(errno, call);
        return -1;
    }
    std::string variant;
    if (int error = find_case_variant(name, variant); error != 0) {
        fail_errno(error, Call::inspect);
        return -1;
    }
    if (variant.empty() || variant == name) {
        if (const int fd = open_delivered(name); fd >= 0) return fd;
        fail(2);
        return -1;
    }
    return open_existing(variant, flags, call, write_protected);
}

// Creates or empties a file. An existing file that differs only in case is
// the one DOS would empty, so it is emptied rather than joined by a twin.
int create_or_truncate(const std::string& name, int access) {
    int fd = sys_open(name.c_str(), access | O_TRUNC);
    if (fd >= 0) return fd;
    if (errno != ENOENT || injected) {
        fail_errno(errno, Call::modify);
        return -1;
    }
    std::string variant;
    if (int error = find_case_variant(name, variant); error != 0) {
        fail_errno(error, Call::inspect);
        return -1;
    }
    if (!variant.empty() && variant != name) {
        fd = sys_open(variant.c_str(), access | O_TRUNC);
    } else {
        fd = sys_open(name.c_str(), access | O_CREAT | O_TRUNC, 0666);
    }
    if (fd < 0) fail_errno(errno, Call::modify);
    return fd;
}

// The name under which an existing file is on the disk; empty with the
// status set when it is not there.
std::string existing_name(const std::string& name) {
    struct stat st;
    if (sys_fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    if (errno != ENOENT || injected) {
        fail_errno(errno, Call::inspect);
        return {};
    }
    std::string variant;
    if (int error = find_case_variant(name, variant); error != 0) {
        fail_errno(error, Call::inspect);
        return {};
    }
    if (variant.empty() || variant == name) {
        fail(2);
        return {};
    }
    return variant;
}

// ---------------------------------------------------------------------------
// Open files.

std::int32_t clamp32(long long value) {
    return static_cast<std::int32_t>(
        std::clamp<long long>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

void drop_ahead(File& file) {
    file.ahead_size = 0;
    file.ahead_at = 0;
    file.ahead_end = -1;
    file.reading_on = false;
}

std::size_t ahead_left(const File& file) { return file.ahead_size - file.ahead_at; }

// Room for `bytes` read ahead; cleared only where it grows.
char* ahead_room(File& file, std::size_t bytes) {
    if (file.ahead.size() < bytes) file.ahead.resize(bytes);
    return file.ahead.data();
}

// Hands back what was read ahead, so that the descriptor's offset is the
// program's position again before anything else uses it.
bool give_back_ahead(File& file) {
    const std::size_t left = ahead_left(file);
    drop_ahead(file);
    if (left == 0) return true;
    if (sys_lseek(file.fd, -static_cast<off_t>(left), SEEK_CUR) < 0) {
        fail_errno(errno, Call::inspect);
        return false;
    }
    return true;
}

// Bytes read ahead once a file is read unit after unit: few calls for a
// whole scan, a bounded buffer whatever the file's size.
constexpr std::size_t read_ahead_bytes = 64 * 1024;
// Blocks of a file read in order: a picture file whole, in one read.
constexpr std::size_t block_ahead_bytes = 16 * 1024;

void forget_open_state(File& file) {
    file.fd = -1;
    file.written = false;
    file.write_protected = false;
    file.read_buffer.clear();
    file.eof_seen = false;
    file.in_order = false;
    drop_ahead(file);
    file.ahead = {};
}

void close_now(File& file) {
    if (file.written && sys_fsync(file.fd) != 0) {
        // EINVAL: a file that cannot be synchronised, such as a device.
        if (injected || errno != EINVAL) fail_errno(errno, Call::modify);
    }
    if (sys_close(file.fd) != 0) {
        int error = errno;
        bool armed = injected;
        // Linux releases the descriptor even when close reports an error;
        // only a call the seam refused is still open.
        if (!armed) forget_open_state(file);
        if (armed || error != EINTR) fail_errno(error, Call::inspect);
        return;
    }
    forget_open_state(file);
}

void bind_open(File& file, int fd, std::uint32_t unit, bool text, bool text_output, bool written) {
    forget_open_state(file);
    file.fd = fd;
    file.unit = unit == 0 ? 1 : unit;
    file.text = text;
    file.text_output = text_output;
    file.written = written;
}

// Writes all of `count` bytes; a short write is a full disk.
bool write_all(File& file, const void* data, std::size_t count) {
    if (file.write_protected) {
        fail_errno(EROFS, Call::write);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = sys_write(file.fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR && !injected) continue;
            fail_errno(errno, Call::write);
            return false;
        }
        file.written = true;
        if (n == 0) {
            fail(101);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    file.written = true;
    return true;
}

// Reads up to `count` bytes; the number read, or -1 with the status set.
long long read_some(File& file, void* data, std::size_t count) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = sys_read(file.fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR && !injected) continue;
            fail_errno(errno, Call::read);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

// More bytes of a text file into its read-ahead; false at the end or on failure.
bool fill_text_buffer(File& file) {
    char chunk[4096];
    long long n = 0;
    for (;;) {
        n = sys_read(file.fd, chunk, sizeof chunk);
        if (n >= 0 || errno != EINTR || injected) break;
    }
    if (n < 0) {
        fail_errno(errno, Call::read);
        return false;
    }
    if (n == 0) {
        file.eof_seen = true;
        return false;
    }
    file.read_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

void open_as(File& file, int access, std::uint32_t unit, bool text) {
    if (file.fd >= 0) close_now(file);
    if (bad_name(file.name)) {
        fail(3);
        return;
    }
    bool write_protected = false;
    int fd =
        open_existing(file.name, access, access == O_RDONLY ? Call::inspect : Call::modify, &write_protected);
    if (fd >= 0) {
        bind_open(file, fd, unit, text, false, false);
        file.write_protected = write_protected;
    }
}

void create_as(File& file, int access, std::uint32_t unit, bool text) {
    if (file.fd >= 0) close_now(file);
    if (bad_name(file.name)) {
        fail(3);
        return;
    }
    int fd = create_or_truncate(file.name, access);
    // Written: the emptied file is synchronised when it is closed.
    if (fd >= 0) bind_open(file, fd, unit, text, text, true);
}

}  // namespace

void assign(File& file, std::string_view name) {
    // Binding a new name to an open file would lose its descriptor.
    if (file.fd >= 0) close_now(file);
    file = File{};
    file.name = std::string(name);
}

void open_file(File& file, std::uint32_t unit) {
    now_doing(file, "open");
    open_as(file, O_RDWR, unit, false);
}

void create_file(File& file, std::uint32_t unit) {
    now_doing(file, "create");
    create_as(file, O_RDWR, unit, false);
}

void close_file(File& file) {
    now_doing(file, "close");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    close_now(file);
}

void read_unit(File& file, void* buffer) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    if (ahead_left(file) >= file.unit) {
        std::memcpy(buffer, file.ahead.data() + file.ahead_at, file.unit);
        file.ahead_at += file.unit;
        return;
    }
    const bool in_sequence = file.reading_on;
    // Where the descriptor will be once what is left is given back, if known.
    const long long from =
        file.ahead_end >= 0 ? file.ahead_end - static_cast<long long>(ahead_left(file)) : -1;
    if (!give_back_ahead(file)) return;
    // A short read must leave the caller's buffer as it was.
    std::size_t want = file.unit;
    if (in_sequence && file.unit <= read_ahead_bytes) want = read_ahead_bytes / file.unit * file.unit;
    long long got = read_some(file, ahead_room(file, want), want);
    if (got < 0) {
        drop_ahead(file);
        return;
    }
    if (got < static_cast<long long>(file.unit)) {
        drop_ahead(file);
        // Back to the start of the unit, so a failed read changes nothing.
        if (got > 0) sys_lseek(file.fd, -static_cast<off_t>(got), SEEK_CUR);
        fail(100);
        return;
    }
    file.ahead_size = static_cast<std::size_t>(got);
    file.ahead_end = from >= 0 ? from + got : -1;
    std::memcpy(buffer, file.ahead.data(), file.unit);
    file.ahead_at = file.unit;
    file.reading_on = true;
}

namespace {

// A block from what was read ahead, reading ahead again when it holds less:
// a short read gives 100 and the position back as read_block's does.
void read_block_ahead(File& file, void* buffer, std::size_t count) {
    if (ahead_left(file) >= count) {
        std::memcpy(buffer, file.ahead.data() + file.ahead_at, count);
        file.ahead_at += count;
        return;
    }
    if (!give_back_ahead(file)) return;
    const std::size_t want = std::max(count, block_ahead_bytes);
    const long long got = read_some(file, ahead_room(file, want), want);
    if (got < static_cast<long long>(count)) {
        drop_ahead(file);
        if (got < 0) return;
        if (got > 0) sys_lseek(file.fd, -static_cast<off_t>(got), SEEK_CUR);
        fail(100);
        return;
    }
    file.ahead_size = static_cast<std::size_t>(got);
    std::memcpy(buffer, file.ahead.data(), count);
    file.ahead_at = count;
}

}  // namespace

void read_in_order(File& file) { file.in_order = true; }

void read_block(File& file, void* buffer, std::size_t units) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    const std::size_t count = units * file.unit;
    if (file.in_order && count <= block_ahead_bytes) {
        read_block_ahead(file, buffer, count);
        return;
    }
    if (!give_back_ahead(file)) return;
    static std::vector<char> scratch;
    scratch.resize(count);
    const long long got = read_some(file, scratch.data(), count);
    if (got < 0) return;
    if (got < static_cast<long long>(count)) {
        if (got > 0) sys_lseek(file.fd, -static_cast<off_t>(got), SEEK_CUR);
        fail(100);
        return;
    }
    std::memcpy(buffer, scratch.data(), count);
}

void truncate_units(File& file, std::int32_t units) {
    now_doing(file, "cut back");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    const off_t length = static_cast<off_t>(units) * static_cast<off_t>(file.unit);
    drop_ahead(file);
    if (file.write_protected) {
        fail_errno(EROFS, Call::write);
        return;
    }
    if (sys_ftruncate(file.fd, length) < 0) {
        // A device holds nothing to cut (/dev/null, a printer): as DOS, done.
        struct stat st {};
        const int error = errno;
        const bool device =
            error == EINVAL && !injected && sys_fstat(file.fd, &st) == 0 && !S_ISREG(st.st_mode);
        errno = error;
        if (!device) {
            fail_errno(errno, Call::write);
            return;
        }
    }
    file.written = true;
    if (sys_lseek(file.fd, length, SEEK_SET) < 0) fail_errno(errno, Call::inspect);
}

void write_unit(File& file, const void* buffer) {
    now_doing(file, "write");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    if (!give_back_ahead(file)) return;
    write_all(file, buffer, file.unit);
}

void write_block(File& file, const void* buffer, std::size_t units) {
    if (file.fd < 0) {
        fail(103);
        return;
    }
    if (!give_back_ahead(file)) return;
    write_all(file, buffer, units * file.unit);
}

void seek_unit(File& file, std::int32_t unit_number) {
    now_doing(file, "seek in");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    file.read_buffer.clear();
    file.eof_seen = false;
    drop_ahead(file);
    off_t offset = static_cast<off_t>(unit_number) * static_cast<off_t>(file.unit);
    if (sys_lseek(file.fd, offset, SEEK_SET) < 0) fail_errno(errno, Call::inspect);
}

std::int32_t file_position(File& file) {
    now_doing(file, "find the position in");
    if (file.fd < 0) {
        fail(103);
        return 0;
    }
    // Reading in sequence, the descriptor's offset is known from the last
    // look: a scan asks after every unit.
    off_t offset = static_cast<off_t>(file.ahead_end);
    if (offset < 0) {
        offset = sys_lseek(file.fd, 0, SEEK_CUR);
        if (offset < 0) {
            fail_errno(errno, Call::inspect);
            return 0;
        }
        if (file.ahead_size > 0) file.ahead_end = offset;
    }
    // What a text file has read ahead is not yet read by the program.
    offset -= static_cast<off_t>(file.read_buffer.size() + ahead_left(file));
    return clamp32(offset / static_cast<off_t>(file.unit));
}

std::int32_t file_size(File& file) {
    return clamp32(file_bytes(file) / static_cast<std::int64_t>(file.unit));
}

bool at_end(File& file) {
    if (file.fd < 0) {
        fail(103);
        return true;
    }
    // A whole unit read ahead lies before the end.
    if (ahead_left(file) >= file.unit) return false;
    // A failure counts as the end, so that a reading loop stops.
    std::uint16_t before = status;
    status = 0;
    std::int32_t position = file_position(file);
    std::int32_t size = status == 0 ? file_size(file) : 0;
    bool failed = status != 0;
    if (!failed) status = before;
    return failed || position >= size;
}

void erase_file(File& file) {
    now_doing(file, "erase");
    // DOS refuses to delete a file that is in use.
    if (file.fd >= 0) {
        fail(5);
        return;
    }
    if (bad_name(file.name)) {
        fail(3);
        return;
    }
    if (sys_unlink(file.name.c_str()) == 0) return;
    if (errno != ENOENT || injected) {
        fail_errno(errno, Call::modify);
        return;
    }
    std::string variant;
    if (int error = find_case_variant(file.name, variant); error != 0) {
        fail_errno(error, Call::inspect);
        return;
    }
    if (variant.empty() || variant == file.name) {
        fail(2);
        return;
    }
    if (sys_unlink(variant.c_str()) != 0) fail_errno(errno, Call::modify);
}

void rename_file(File& file, std::string_view new_name) {
    now_doing(file, "rename");
    if (file.fd >= 0) {
        fail(5);
        return;
    }
    std::string target(new_name);
    if (bad_name(file.name) || bad_name(target)) {
        fail(3);
        return;
    }
    std::string source = existing_name(file.name);
    if (source.empty()) return;
    // DOS never replaces a file by renaming onto it, whatever its case.
    std::vector<std::string> clashes;
    if (int error = case_variants(target, clashes, &source); error != 0) {
        fail_errno(error, Call::inspect);
        return;
    }
    if (!clashes.empty()) {
        fail(5);
        return;
    }
    int result = sys_rename_noreplace(source.c_str(), target.c_str());
    if (result != 0 && (errno == EINVAL || errno == ENOSYS) && !injected) {
        // A file system without the no-replace rename; the check above stands.
        result = sys_rename(source.c_str(), target.c_str());
    }
    if (result != 0) {
        fail_errno(errno, Call::modify);
        return;
    }
    file.name = target;
}

namespace {

// A file made new under its name, never one that is there under any case of
// it, and never through a link planted there.
void create_new_as(File& file, int access, std::uint32_t unit, bool text, bool flush_made = true) {
    if (file.fd >= 0) close_now(file);
    if (bad_name(file.name)) {
        fail(3);
        return;
    }
    std::vector<std::string> twins;
    if (int error = case_variants(file.name, twins); error != 0) {
        fail_errno(error, Call::inspect);
        return;
    }
    if (!twins.empty()) {
        fail(5);
        return;
    }
    const int fd = sys_open(file.name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        fail_errno(errno, Call::modify);
        return;
    }
    bind_open(file, fd, unit, text, text, flush_made);
}

}  // namespace

void create_new_file(File& file, std::uint32_t unit) {
    now_doing(file, "create");
    create_new_as(file, O_RDWR, unit, false);
}

void create_new_text(File& file) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true);
}

void create_work_text(File& file) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true, false);
}

std::int64_t file_bytes(File& file) {
    now_doing(file, "measure");
    if (file.fd < 0) {
        fail(103);
        return 0;
    }
    struct stat st;
    if (sys_fstat(file.fd, &st) != 0) {
        fail_errno(errno, Call::inspect);
        return 0;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::string replace_point(std::string_view name) {
    std::string at(name);
    if (bad_name(at)) {
        fail(3);
        return {};
    }
    // Links are followed as the system follows them, so that a replace puts
    // the new file where the link points and leaves the link.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (sys_fstatat(AT_FDCWD, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && !injected && hops == 0) {
                // The file DOS would find under that name, else a new one.
                std::string variant;
                if (int error = find_case_variant(at, variant); error != 0) {
                    fail_errno(error, Call::inspect);
                    return {};
                }
                if (variant.empty() || variant == at) return at;
                at = variant;
                continue;
            }
            if (errno == ENOENT && !injected) return at;  // a link to nothing yet
            fail_errno(errno, Call::inspect);
            return {};
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (hops == 40) {
            fail(3);  // a loop of links
            return {};
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = sys_readlink(at.c_str(), target.data(), target.size());
        if (n < 0) {
            fail_errno(errno, Call::inspect);
            return {};
        }
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        if (target.empty() || target[0] != '/') {
            if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
        }
        at = target;
    }
    // A file the user may not write is not replaced either: the create it
    // stands for would have been refused.
    if (sys_faccessat(at.c_str(), W_OK) != 0) {
        fail_errno(errno, Call::modify);
        return {};
    }
    return at;
}

namespace {

// The folder part of a name, "." for a bare one.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

void put_in_place(File& file, std::string target, bool path_allowed) {
    now_doing(file, "put in place");
    if (file.fd >= 0) {
        fail(5);
        return;
    }
    if (bad_name(file.name) || (!path_allowed && bad_name(target)) || target.empty() ||
        target.find('\0') != std::string::npos) {
        fail(3);
        return;
    }
    std::string source = existing_name(file.name);
    if (source.empty()) return;
    // The file DOS would find under the target's name is the one replaced.
    struct stat st;
    if (sys_fstatat(AT_FDCWD, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || injected) {
            fail_errno(errno, Call::inspect);
            return;
        }
        std::string variant;
        if (int error = find_case_variant(target, variant); error != 0) {
            fail_errno(error, Call::inspect);
            return;
        }
        if (!variant.empty() && variant != source) target = variant;
    }
    // What stands under the target's name refuses, so the line names it
    // rather than the work copy.
    doing.file = target;
    doing.verb = "replace";
    if (sys_rename(source.c_str(), target.c_str()) != 0) {
        fail_errno(errno, Call::modify);
        return;
    }
    file.name = target;
    now_doing(file, "put in place");
    const int dir = sys_open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) {
        fail_errno(errno, Call::inspect);
        return;
    }
    // EINVAL: a file system whose folders cannot be synchronised.
    if (sys_fsync(dir) != 0 && (injected || errno != EINVAL)) fail_errno(errno, Call::modify);
    if (sys_close(dir) != 0 && injected) {
        fail_errno(errno, Call::inspect);
        ::close(dir);  // the seam refused the call; the descriptor is still ours
    }
}

}  // namespace

void replace_file(File& file, std::string_view target) { put_in_place(file, std::string(target), false); }

void replace_file_at(File& file, std::string_view target) { put_in_place(file, std::string(target), true); }

void sync_directory() {
    const int fd = sys_open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        fail_errno(errno, Call::inspect);
        return;
    }
    // EINVAL: a file system that keeps no folder to flush.
    if (sys_fsync(fd) != 0 && (injected || errno != EINVAL)) fail_errno(errno, Call::modify);
    if (sys_close(fd) != 0) {
        const int error = errno;
        if (injected) ::close(fd);  // the refused call left it open
        if (injected || error != EINTR) fail_errno(error, Call::inspect);
    }
}

bool file_exists(std::string_view name, NameCase match) {
    const std::string wanted(name);
    if (bad_name(wanted)) return false;
    struct stat st;
    if (sys_fstatat(AT_FDCWD, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT || injected) {
        fail_errno(errno, Call::inspect);
        return true;
    }
    if (match == NameCase::exact) return false;
    std::vector<std::string> twins;
    if (int error = case_variants(wanted, twins); error != 0) {
        fail_errno(error, Call::inspect);
        return true;
    }
    return !twins.empty();
}

bool still_bound(File& file) {
    if (file.fd < 0) return false;
    now_doing(file, "inspect");
    struct stat open_st, named_st;
    if (sys_fstat(file.fd, &open_st) != 0) {
        fail_errno(errno, Call::inspect);
        return false;
    }
    const std::uint16_t before = status;
    const std::string on_disk = existing_name(file.name);
    if (on_disk.empty()) {
        // Gone is not a failure: the file is no longer the one of its name.
        if (status == 2) status = before;
        return false;
    }
    if (sys_fstatat(AT_FDCWD, on_disk.c_str(), &named_st, 0) != 0) {
        fail_errno(errno, Call::inspect);
        return false;
    }
    return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

Standing standing(std::string_view name, NameCase match) {
    std::string found(name);
    if (bad_name(found)) return Standing::missing;
    struct stat st;
    if (sys_fstatat(AT_FDCWD, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || injected) {
            fail_errno(errno, Call::inspect);
            return Standing::other;
        }
        if (match == NameCase::exact) return Standing::missing;
        std::vector<std::string> twins;
        if (int error = case_variants(found, twins); error != 0) {
            fail_errno(error, Call::inspect);
            return Standing::other;
        }
        if (twins.empty()) return Standing::missing;
        if (twins.size() > 1) return Standing::other;
        if (sys_fstatat(AT_FDCWD, twins.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail_errno(errno, Call::inspect);
            return Standing::other;
        }
    }
    if (!S_ISREG(st.st_mode)) return Standing::other;
    return st.st_size == 0 ? Standing::empty_file : Standing::plain_file;
}

void create_text(File& file) {
    now_doing(file, "create");
    create_as(file, O_WRONLY, 1, true);
}

void open_text(File& file) {
    now_doing(file, "open");
    open_as(file, O_RDONLY, 1, true);
}

void open_file_reading(File& file, std::uint32_t unit) {
    now_doing(file, "open");
    open_as(file, O_RDONLY, unit, false);
    // A folder opens for reading too; DOS refuses it as a file.
    struct stat st {};
    if (file.fd >= 0 && sys_fstat(file.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close_now(file);
        fail(5);
    }
}

bool folder_takes_files() {
    if (sys_access(".", W_OK) == 0) return true;
    // A write-protected disk is the one DOS knew: its writes meet the
    // critical-error prompt. A look that fails says nothing either way.
    return errno != EACCES && errno != EPERM;
}

void write_text(File& file, std::string_view text) {
    now_doing(file, "write");
    if (file.fd < 0) {
        fail(103);
        return;
    }
    if (file.text && !file.text_output) {
        fail(not_open_for_output);
        return;
    }
    write_all(file, text.data(), text.size());
}

void write_line(File& file, std::string_view text) {
    // One write, so the line reaches the system whole or fails whole.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    write_text(file, line);
}

bool read_line(File& file, std::string& line) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(103);
        return false;
    }
    if (file.text_output) {
        fail(not_open_for_input);
        return false;
    }
    std::size_t searched = 0;
    for (;;) {
        std::size_t newline = file.read_buffer.find('\n', searched);
        if (newline != std::string::npos) {
            std::size_t length = newline;
            if (length > 0 && file.read_buffer[length - 1] == '\r') --length;
            line.assign(file.read_buffer, 0, length);
            file.read_buffer.erase(0, newline + 1);
            return true;
        }
        searched = file.read_buffer.size();
        if (file.eof_seen || !fill_text_buffer(file)) {
            if (!file.eof_seen || file.read_buffer.empty()) return false;
            // The last line without a line end.
            line = std::move(file.read_buffer);
            file.read_buffer.clear();
            return true;
        }
    }
}

bool text_at_end(File& file) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(103);
        return true;
    }
    if (file.text_output) {
        fail(not_open_for_input);
        return true;
    }
    if (!file.read_buffer.empty()) return false;
    if (file.eof_seen) return true;
    return !fill_text_buffer(file);
}

std::uint16_t io_result() {
    std::uint16_t code = status;
    status = 0;
    return code;
}

std::uint16_t io_status() { return status; }

void set_io_status(std::uint16_t code) { status = code; }

const char* status_words(std::uint16_t code) {
    switch (code) {
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 100:
            return "read past the end of the file";
        case 101:
            return "disk full";
        case 103:
            return "file not open";
        case 104:
            return "file not open for reading";
        case 105:
            return "file not open for writing";
        case 150:
            return "disk write-protected";
        case 152:
            return "drive not ready";
        case 160:
            return "write fault";
        case 161:
            return "read fault";
        case 162:
            return "general failure";
        default:
            return "error";
    }
}

std::string failure_line() {
    std::string line = failed_doing.file.empty() ? std::string("a file") : failed_doing.file;
    line += ": cannot ";
    line += failed_doing.verb;
    line += " (" + std::to_string(status) + ", " + status_words(status) + ")";
    return line;
}

void guard() {
    if (status == 0) return;
    std::fprintf(stderr, "%s: %s\n", plat::program_name(), failure_line().c_str());
    plat::exit_program(status);
}

void set_critical_vector(CriticalHandler handler) { critical_vector = handler; }

std::int32_t free_space() {
    struct statvfs st;
    if (sys_statvfs(".", &st) != 0) {
        // DOS reports free space outside the I/O status; a device error
        // still reaches the critical-error vector.
        status_for(errno, Call::inspect);
        return 0;
    }
    constexpr unsigned long long limit = std::numeric_limits<std::int32_t>::max();
    unsigned long long block = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    unsigned long long blocks = st.f_bavail;
    if (block != 0 && blocks > limit / block) return static_cast<std::int32_t>(limit);
    return static_cast<std::int32_t>(std::min(limit, blocks * block));
}

namespace {

// Characters DOS accepts in a file name.
bool dos_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool fits_8_3(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
    return std::all_of(base.begin(), base.end(), dos_name_char) &&
           std::all_of(extension.begin(), extension.end(), dos_name_char);
}

bool extension_matches(std::string_view name, std::string_view wanted) {
    if (wanted == ".*") return true;
    if (wanted == ".") wanted = {};
    std::size_t dot = name.find('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    return same_ignoring_case(extension, wanted);
}

std::uint32_t dos_time(time_t when) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        return (1u << 21) | (1u << 16);  // 1980-01-01 00:00, the first DOS date
    }
    if (local.tm_year > 207) {
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    }
    return (static_cast<std::uint32_t>(local.tm_year - 80) << 25) |
           (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
           (static_cast<std::uint32_t>(local.tm_mday) << 16) |
           (static_cast<std::uint32_t>(local.tm_hour) << 11) |
           (static_cast<std::uint32_t>(local.tm_min) << 5) |
           static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2);
}

}  // namespace

std::vector<DirEntry> search_directory(std::string_view extension, std::size_t limit) {
    std::vector<DirEntry> found;
    DIR* dir = sys_opendir(".");
    if (dir == nullptr) {
        status_for(errno, Call::inspect);
        return found;
    }
    // A failing search ends the list where it is; DOS reports it outside
    // the I/O status.
    while (found.size() < limit) {
        dirent* entry = sys_readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) status_for(errno, Call::inspect);
            break;
        }
        std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (!fits_8_3(name) || !extension_matches(name, extension)) continue;
        struct stat st;
        if (sys_fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) {
            // Gone since readdir, or a dangling link: not a file to list.
            if (errno == ENOENT || errno == ELOOP) continue;
            status_for(errno, Call::inspect);
            break;
        }
        DirEntry item;
        if (S_ISDIR(st.st_mode)) {
            item.attributes = 0x10;
        } else if (S_ISREG(st.st_mode)) {
            item.attributes = 0x20;  // archive, as DOS marks a written file
            item.size = static_cast<std::uint32_t>(
                std::min<unsigned long long>(static_cast<unsigned long long>(st.st_size), 0xFFFFFFFFull));
        } else {
            continue;  // devices, pipes and sockets are nothing DOS would list
        }
        if ((st.st_mode & S_IWUSR) == 0) item.attributes |= 0x01;
        item.time = dos_time(st.st_mtime);
        item.name.reserve(name.size());
        for (char c : name) item.name.push_back(upper_ascii(c));
        found.push_back(std::move(item));
    }
    ::closedir(dir);
    return found;
}

std::string current_directory() {
    char buffer[PATH_MAX];
    if (sys_getcwd(buffer, sizeof buffer) == nullptr) {
        status_for(errno, Call::inspect);
        return {};
    }
    // Ends in a separator, as DOS expands an empty name: a pattern is this
    // followed by "*" and the extension.
    std::string path = buffer;
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

}  // namespace dos
