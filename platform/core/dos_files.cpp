// The DOS file services: names found as DOS finds them, files of units and
// text files, and a new copy put in place of an old one.
#include "platform/core/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/dos_calls.h"
#include "platform/core/dos_codes.h"
#include "platform/core/runtime.h"

namespace dos {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// Names.

bool bad_name(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos;
}

// A file bound with its folder may hold '/', never a NUL.
bool bad_name(const File& file) {
    return file.path ? file.name.empty() || file.name.find('\0') != std::string::npos : bad_name(file.name);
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

}  // namespace

void detail::folder_changed() { listing.valid = false; }

namespace {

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

// True when what a name opened to is a plain file. A FIFO, a device or a
// folder under a file's name is refused as DOS refuses a folder: opened
// without waiting (a FIFO would block the open for ever) and never read or
// written. Looking at what was opened is not a file operation of the program.
bool plain_or_refused(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    ::close(fd);
    fail(code::access_denied);
    return false;
}

// A FIFO opened for writing without a reader answers ENXIO to an open that
// does not wait: that is a FIFO in the way, not a drive that is not ready.
bool fifo_refused(const std::string& name) {
    struct stat st {};
    if (errno != ENXIO || injected || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    fail(code::access_denied);
    return true;
}

// Opens an existing file the way DOS finds it: the exact name, else the one
// name that differs from it only in case, else a delivered data file. -1
// with the status set on failure.
int open_existing(const std::string& name, int flags, Call call, bool* write_protected = nullptr) {
    flags |= O_NONBLOCK;
    int fd = sys_open(name.c_str(), flags);
    if (fd >= 0) return plain_or_refused(fd) ? fd : -1;
    if (fifo_refused(name)) return -1;
    // DOS opens a file on a write-protected disk for writing; only a write
    // meets the protection. So do we: the file is opened for reading.
    if (errno == EROFS && !injected && write_protected && (flags & O_ACCMODE) == O_RDWR) {
        fd = sys_open(name.c_str(), (flags & ~O_ACCMODE) | O_RDONLY);
        if (fd >= 0) {
            if (!plain_or_refused(fd)) return -1;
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
        fail(code::file_not_found);
        return -1;
    }
    return open_existing(variant, flags, call, write_protected);
}

// Creates or empties a file. An existing file that differs only in case is
// the one DOS would empty, so it is emptied rather than joined by a twin.
int create_or_truncate(const std::string& name, int access) {
    access |= O_NONBLOCK;
    int fd = sys_open(name.c_str(), access | O_TRUNC);
    if (fd >= 0) return plain_or_refused(fd) ? fd : -1;
    if (fifo_refused(name)) return -1;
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
    if (fd < 0) {
        if (!fifo_refused(variant.empty() ? name : variant)) fail_errno(errno, Call::modify);
        return -1;
    }
    return plain_or_refused(fd) ? fd : -1;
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
        fail(code::file_not_found);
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
            fail(code::disk_full);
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
    if (bad_name(file)) {
        fail(code::path_not_found);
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
        fail(code::path_not_found);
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

void assign_path(File& file, std::string_view name) {
    assign(file, name);
    file.path = true;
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
        fail(code::not_open);
        return;
    }
    close_now(file);
}

void flush_file(File& file) {
    now_doing(file, "flush");
    if (file.fd < 0) {
        fail(code::not_open);
        return;
    }
    if (!file.written) return;
    if (sys_fsync(file.fd) != 0) {
        if (!injected && errno == EINVAL) return;  // a device: nothing to flush
        fail_errno(errno, Call::modify);
        return;
    }
    file.written = false;
}

namespace {

// `count` bytes from what was read ahead, reading `want` (at least `count`)
// ahead again when it holds fewer. A short read gives 100 and leaves the
// buffer and the position as they were. False when nothing was given.
bool take_ahead(File& file, void* buffer, std::size_t count, std::size_t want) {
    if (ahead_left(file) >= count) {
        std::memcpy(buffer, file.ahead.data() + file.ahead_at, count);
        file.ahead_at += count;
        return true;
    }
    // Where the descriptor will be once what is left is given back, if known.
    const long long from =
        file.ahead_end >= 0 ? file.ahead_end - static_cast<long long>(ahead_left(file)) : -1;
    if (!give_back_ahead(file)) return false;
    const long long got = read_some(file, ahead_room(file, want), want);
    if (got < static_cast<long long>(count)) {
        drop_ahead(file);
        if (got < 0) return false;
        // Back to the start of the block, so a failed read changes nothing.
        if (got > 0) sys_lseek(file.fd, -static_cast<off_t>(got), SEEK_CUR);
        fail(code::short_read);
        return false;
    }
    file.ahead_size = static_cast<std::size_t>(got);
    file.ahead_end = from >= 0 ? from + got : -1;
    std::memcpy(buffer, file.ahead.data(), count);
    file.ahead_at = count;
    return true;
}

}  // namespace

void read_unit(File& file, void* buffer) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(code::not_open);
        return;
    }
    // The second unit read in a row starts reading ahead.
    std::size_t want = file.unit;
    if (file.reading_on && file.unit <= read_ahead_bytes) want = read_ahead_bytes / file.unit * file.unit;
    if (take_ahead(file, buffer, file.unit, want)) file.reading_on = true;
}

void read_in_order(File& file) { file.in_order = true; }

namespace {

void read_block_via(File& file, void* buffer, std::size_t units, bool in_place) {
    now_doing(file, "read");
    if (file.fd < 0) {
        fail(code::not_open);
        return;
    }
    const std::size_t count = units * file.unit;
    if (file.in_order && count <= block_ahead_bytes) {
        take_ahead(file, buffer, count, block_ahead_bytes);
        return;
    }
    if (!give_back_ahead(file)) return;
    static std::vector<char> scratch;
    if (!in_place) scratch.resize(count);
    char* into = in_place ? static_cast<char*>(buffer) : scratch.data();
    const long long got = read_some(file, into, count);
    if (got < 0) return;
    if (got < static_cast<long long>(count)) {
        if (got > 0) sys_lseek(file.fd, -static_cast<off_t>(got), SEEK_CUR);
        fail(code::short_read);
        return;
    }
    if (!in_place) std::memcpy(buffer, scratch.data(), count);
}

}  // namespace

void read_block(File& file, void* buffer, std::size_t units) { read_block_via(file, buffer, units, false); }

void read_block_in_place(File& file, void* buffer, std::size_t units) {
    read_block_via(file, buffer, units, true);
}

void truncate_units(File& file, std::int32_t units) {
    now_doing(file, "cut back");
    if (file.fd < 0) {
        fail(code::not_open);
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
        fail(code::not_open);
        return;
    }
    if (!give_back_ahead(file)) return;
    write_all(file, buffer, file.unit);
}

void write_block(File& file, const void* buffer, std::size_t units) {
    if (file.fd < 0) {
        fail(code::not_open);
        return;
    }
    if (!give_back_ahead(file)) return;
    write_all(file, buffer, units * file.unit);
}

void write_block_out(File& file, const void* buffer, std::size_t units) {
    if (file.fd < 0) {
        fail(103);
        return;
    }
    if (!give_back_ahead(file)) return;
    const std::size_t step = std::max<std::size_t>(1, (std::size_t{4} << 20) / file.unit);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::size_t done = 0; done < units; done += step) {
        const std::size_t n = std::min(step, units - done);
        if (!write_all(file, bytes + done * file.unit, n * file.unit)) return;
        // Only a hint: a flush after it reports what failed.
        sys_start_write_out(file.fd);
    }
}

void seek_unit(File& file, std::int32_t unit_number) {
    now_doing(file, "seek in");
    if (file.fd < 0) {
        fail(code::not_open);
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
        fail(code::not_open);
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
        fail(code::not_open);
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
        fail(code::access_denied);
        return;
    }
    if (bad_name(file)) {
        fail(code::path_not_found);
        return;
    }
    if (sys_unlink(file.name.c_str()) == 0) return;
    if (errno != ENOENT || injected || file.path) {
        fail_errno(errno, Call::modify);
        return;
    }
    std::string variant;
    if (int error = find_case_variant(file.name, variant); error != 0) {
        fail_errno(error, Call::inspect);
        return;
    }
    if (variant.empty() || variant == file.name) {
        fail(code::file_not_found);
        return;
    }
    if (sys_unlink(variant.c_str()) != 0) fail_errno(errno, Call::modify);
}

void rename_file(File& file, std::string_view new_name) {
    now_doing(file, "rename");
    if (file.fd >= 0) {
        fail(code::access_denied);
        return;
    }
    std::string target(new_name);
    if (bad_name(file.name) || bad_name(target)) {
        fail(code::path_not_found);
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
        fail(code::access_denied);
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

// A new file given the mode, owner and group of `like`. The open's mode was
// already narrowed by the umask; what fails here leaves it narrower, never
// wider, so these calls are not file operations of the program.
void take_owner(int fd, const Owner& like) {
    std::uint32_t mode = like.mode & 0777;
    const bool other_owner = like.uid != UINT32_MAX && like.uid != ::geteuid();
    const bool other_group = like.gid != UINT32_MAX && like.gid != ::getegid();
    const auto gid = static_cast<gid_t>(like.gid);
    bool group_set = !other_group;
    if (other_owner &&
        ::fchown(fd, static_cast<uid_t>(like.uid), other_group ? gid : static_cast<gid_t>(-1)) == 0)
        group_set = true;
    if (!group_set) group_set = ::fchown(fd, static_cast<uid_t>(-1), gid) == 0;
    // Our own group is not the one the old file let in.
    if (!group_set) mode &= ~070u;
    ::fchmod(fd, static_cast<mode_t>(mode));
}

// A file made new under its name, never one that is there under any case of
// it, and never through a link planted there.
void create_new_as(File& file, int access, std::uint32_t unit, bool text, bool flush_made = true,
                   const Owner* like = nullptr, NameCase match = NameCase::any) {
    if (file.fd >= 0) close_now(file);
    if (bad_name(file)) {
        fail(code::path_not_found);
        return;
    }
    if (match == NameCase::any && !file.path) {
        std::vector<std::string> twins;
        if (int error = case_variants(file.name, twins); error != 0) {
            fail_errno(error, Call::inspect);
            return;
        }
        if (!twins.empty()) {
            fail(code::access_denied);
            return;
        }
    }
    const mode_t mode = like != nullptr ? static_cast<mode_t>(like->mode & 0777) : 0666;
    const int fd = sys_open(file.name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0) {
        fail_errno(errno, Call::modify);
        return;
    }
    if (like != nullptr) take_owner(fd, *like);
    bind_open(file, fd, unit, text, text, flush_made);
}

}  // namespace

void create_new_file(File& file, std::uint32_t unit) {
    now_doing(file, "create");
    create_new_as(file, O_RDWR, unit, false);
}

void create_new_file(File& file, std::uint32_t unit, const Owner& like) {
    now_doing(file, "create");
    create_new_as(file, O_RDWR, unit, false, true, &like);
}

void create_new_text(File& file) { create_new_text(file, NameCase::any); }

void create_new_text(File& file, NameCase twins) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true, true, nullptr, twins);
}

void create_new_text(File& file, const Owner& like) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true, true, &like);
}

Owner owner_of(std::string_view name) {
    Owner owner;
    const std::string found = existing_name(std::string(name));
    if (found.empty()) return owner;
    struct stat st;
    if (sys_fstatat(AT_FDCWD, found.c_str(), &st, 0) != 0) {
        fail_errno(errno, Call::inspect);
        return owner;
    }
    owner.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    owner.uid = static_cast<std::uint32_t>(st.st_uid);
    owner.gid = static_cast<std::uint32_t>(st.st_gid);
    return owner;
}

void create_work_text(File& file) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true, false);
}

void create_work_text(File& file, const Owner& like) {
    now_doing(file, "create");
    create_new_as(file, O_WRONLY, 1, true, false, &like);
}

std::int64_t file_bytes(File& file) {
    now_doing(file, "measure");
    if (file.fd < 0) {
        fail(code::not_open);
        return 0;
    }
    struct stat st;
    if (sys_fstat(file.fd, &st) != 0) {
        fail_errno(errno, Call::inspect);
        return 0;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::string replace_point(std::string_view name, bool path) {
    std::string at(name);
    if (path ? at.empty() || at.find('\0') != std::string::npos : bad_name(at)) {
        fail(code::path_not_found);
        return {};
    }
    // Links are followed as the system follows them, so that a replace puts
    // the new file where the link points and leaves the link.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (sys_fstatat(AT_FDCWD, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && !injected && hops == 0 && !path) {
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
            fail(code::path_not_found);  // a loop of links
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
        fail(code::access_denied);
        return;
    }
    if (bad_name(file) || (!path_allowed && bad_name(target)) || target.empty() ||
        target.find('\0') != std::string::npos) {
        fail(code::path_not_found);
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

bool still_bound(File& file, std::int64_t* bytes) {
    if (file.fd < 0) return false;
    now_doing(file, "inspect");
    struct stat open_st, named_st;
    if (sys_fstat(file.fd, &open_st) != 0) {
        fail_errno(errno, Call::inspect);
        return false;
    }
    if (bytes != nullptr) *bytes = static_cast<std::int64_t>(open_st.st_size);
    // The exact name first, as the program bound it: one look, no listing.
    if (!bad_name(file.name) && sys_fstatat(AT_FDCWD, file.name.c_str(), &named_st, 0) == 0)
        return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
    if (errno != ENOENT || injected) {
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

Standing standing_at(std::string_view path) {
    const std::string found(path);
    if (found.empty() || found.find('\0') != std::string::npos) return Standing::missing;
    struct stat st;
    if (sys_fstatat(AT_FDCWD, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !injected) return Standing::missing;
        fail_errno(errno, Call::inspect);
        return Standing::other;
    }
    if (!S_ISREG(st.st_mode)) return Standing::other;
    return st.st_size == 0 ? Standing::empty_file : Standing::plain_file;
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
        fail(code::access_denied);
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
        fail(code::not_open);
        return;
    }
    if (file.text && !file.text_output) {
        fail(code::not_open_for_output);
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
        fail(code::not_open);
        return false;
    }
    if (file.text_output) {
        fail(code::not_open_for_input);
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
        fail(code::not_open);
        return true;
    }
    if (file.text_output) {
        fail(code::not_open_for_input);
        return true;
    }
    if (!file.read_buffer.empty()) return false;
    if (file.eof_seen) return true;
    return !fill_text_buffer(file);
}

}  // namespace dos
