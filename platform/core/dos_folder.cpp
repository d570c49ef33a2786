// The DOS services of the folder itself: its free space, the search of its
// files by extension and its full name.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/core/dos_calls.h"
#include "platform/core/dos_files.h"

namespace dos {

using namespace detail;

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
