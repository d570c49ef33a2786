// DOS file services over POSIX: files of fixed-size units, text files with
// CR LF line ends, the program's one I/O status, the critical-error vector,
// free space and the directory search. Every POSIX call goes through the
// seam in os_seam.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_codes.h"

namespace dos {

struct File {
    std::string name;        // the bare name the program bound
    bool path = false;       // bound by assign_path: a name with its folder, found only as given
    int fd = -1;             // -1 while closed
    std::uint32_t unit = 1;  // bytes per unit; 1 for text files
    bool text = false;
    bool text_output = false;      // text files: opened by create_text, not open_text
    bool written = false;          // fsync when closed
    bool write_protected = false;  // opened for reading only: its disk is read-only
    std::string read_buffer;       // text files: bytes read ahead of the lines given out
    bool eof_seen = false;
    // Files of units read in sequence: whole bytes read ahead of the
    // program's position, given out unit by unit. The buffer is kept from
    // one read ahead to the next.
    std::vector<char> ahead;
    std::size_t ahead_size = 0;  // bytes read into it
    std::size_t ahead_at = 0;
    long long ahead_end = -1;  // the descriptor's offset after them, once known
    bool reading_on = false;   // the last call was a read of one unit
    bool in_order = false;     // read_in_order: blocks too are read ahead
};

// Binds a name; the file stays closed.
void assign(File& file, std::string_view name);
// Binds a name that may hold a folder part (a work file beside an export's
// target elsewhere): found only as given, never in another case. Creating,
// erasing and putting it in place take it; the rest is as for assign.
void assign_path(File& file, std::string_view name);

// Files of fixed-size units. Each failure stores its code in the I/O status.
void open_file(File& file, std::uint32_t unit);  // existing file, read-write, at unit 0
// Existing file, for reading only: a reader of a file it may not write.
void open_file_reading(File& file, std::uint32_t unit);
void create_file(File& file, std::uint32_t unit);  // new or emptied, read-write
void close_file(File& file);
// Flushes what was written to the open file to the disk (fsync), before a
// screen reports it as stored.
void flush_file(File& file);
// A short read stores 100 and leaves the buffer as it was.
void read_unit(File& file, void* buffer);
void write_unit(File& file, const void* buffer);
// `units` whole units in one call.
void write_block(File& file, const void* buffer, std::size_t units);
// The same for a block of many megabytes that is flushed next: written a few
// MiB at a time, each sent on to the disk at once without waiting, so that
// the disk writes while the rest is copied and the flush waits for less.
void write_block_out(File& file, const void* buffer, std::size_t units);
// `units` whole units in one call; a short read stores 100 and leaves the
// buffer and the position as they were.
void read_block(File& file, void* buffer, std::size_t units);
// The same for a caller that needs no such promise: the bytes go straight
// into `buffer`, which after a short read (100) holds whatever arrived.
void read_block_in_place(File& file, void* buffer, std::size_t units);
// The open file is read block after block to its end, and nobody writes it
// meanwhile (a picture): its small blocks are read ahead, in few calls, with
// the same results, a short last block included.
void read_in_order(File& file);
// Cuts the file to `units` units and sets the position there, as a program
// takes back what it appended.
void truncate_units(File& file, std::int32_t units);
void seek_unit(File& file, std::int32_t unit_number);
std::int32_t file_position(File& file);
std::int32_t file_size(File& file);  // whole units; a remainder is ignored
bool at_end(File& file);
void erase_file(File& file);  // the file must be closed
void rename_file(File& file, std::string_view new_name);
// Puts the closed file in the place of `target`, replacing the file of that
// name (found as DOS finds it, without regard to case), and flushes the
// folder: after a crash the folder holds the old file or the new one whole.
// The file variable then refers to the target's name.
void replace_file(File& file, std::string_view target);
// Creates a file that must not exist yet under any case of its name (code 5
// when it does, a link included), open for reading and writing.
void create_new_file(File& file, std::uint32_t unit);
// What a new copy takes over from the file it stands beside or replaces:
// its permission bits, owner and group, so that a private pair stays private.
struct Owner {
    std::uint32_t mode = 0666;
    std::uint32_t uid = UINT32_MAX, gid = UINT32_MAX;  // not known
};
// The owner of an existing file (links followed), found as DOS finds it;
// the defaults, with the status set, when it cannot be looked at.
Owner owner_of(std::string_view name);
// As create_new_file, with the mode of `like`; its owner and group where the
// user may set them, else without the group's bits, so never wider than `like`.
void create_new_file(File& file, std::uint32_t unit, const Owner& like);
// The same as a text file for writing.
void create_new_text(File& file);
void create_new_text(File& file, const Owner& like);
// The same for a work file that replace_file_at puts in place: its folder is
// flushed there, so closing flushes only the bytes written, and an empty work
// file costs no flush of its own.
void create_work_text(File& file);
// The same with the mode, owner and group of `like`, as create_new_file.
void create_work_text(File& file, const Owner& like);
// The file's length in bytes, past what 32-bit unit counts can say.
std::int64_t file_bytes(File& file);
// Where a file written anew under `name` must be put so that what the user
// set on the old one stays: the name (as DOS finds it) or, for a symbolic
// link, the file it points to, the link left as it is. "" with the status
// set when that file may not be written (5): its replace would take off a
// write protection.
// With `path`, a name with its folder is taken as given (--output=PATH).
std::string replace_point(std::string_view name, bool path = false);
// replace_file onto a name replace_point gave, which may lie in another folder.
void replace_file_at(File& file, std::string_view target);
// Flushes the current folder to the disk, so that the renames and removals
// before it survive a power cut.
void sync_directory();
// How a name is looked for: as DOS finds it, in any case (the folder is
// listed when the exact name is not there), or by the exact name alone. The
// exact look is for the programs' own work names, which they always make in
// capitals, where not seeing a twin in another case is safe: that twin is
// then neither taken over nor acted on.
enum class NameCase { any, exact };
// create_new_text that with NameCase::exact looks at the name itself only,
// without listing the folder: for a caller that has just looked for its
// twins in other cases.
void create_new_text(File& file, NameCase twins);
// True when a file or folder of that name is there; a failing look stores
// its code and answers true, so that nothing is taken over.
bool file_exists(std::string_view name, NameCase match = NameCase::any);
// What stands under a name, links not followed: nothing, an empty plain
// file, a plain file with content, or anything else (a link, a folder, a
// device). A failing look stores its code and answers `other`.
enum class Standing { missing, empty_file, plain_file, other };
Standing standing(std::string_view name, NameCase match = NameCase::any);
// The same for a name that may hold a folder part, looked at only as given.
Standing standing_at(std::string_view path);

// True when the open file is still the one that stands under its name: a
// file that another program renamed over it, or removed, makes it false.
// A failing look stores its code and answers false. `bytes`, when given,
// gets the open file's length from the same look.
bool still_bound(File& file, std::int64_t* bytes = nullptr);

// False when the current folder refuses new files by its permissions (a
// read-only folder); a write-protected disk, and a look that fails, answer
// true.
bool folder_takes_files();

// Text files.
void create_text(File& file);  // new or emptied, for writing
void open_text(File& file);    // existing, for reading
void write_text(File& file, std::string_view text);
void write_line(File& file, std::string_view text);  // text and CR LF
bool read_line(File& file, std::string& line);       // false at the end; CR LF or LF ends a line
bool text_at_end(File& file);

// The I/O status: a failure replaces the code, success leaves it alone.
std::uint16_t io_result();               // returns it and clears it
std::uint16_t io_status();               // looks without clearing
void set_io_status(std::uint16_t code);  // for the services themselves and tests
// Runs one call of these services (or a few that stand or fall together)
// and gives back its code, 0 when it worked, with the I/O status as it was
// before: a routine that answers for itself reads each call's code this way.
template <class Call>
std::uint16_t code_of(Call&& call) {
    const std::uint16_t before = io_result();
    call();
    const std::uint16_t code = io_result();
    set_io_status(before);
    return code;
}
// Ends the program with the status as exit code when it is not 0, after a
// line on standard error naming the file, what failed and the code in words.
void guard();
// That line, e.g. "LOGO2.FIG: cannot open (2, file not found)".
std::string failure_line();
// The same for `code`, a failure taken out of the status by code_of.
std::string failure_line(std::uint16_t code);
// The POSIX errno behind the last failure; 0 when the services failed the
// call themselves (a bad name, a file not open, a short read).
int failure_errno();
const char* status_words(std::uint16_t code);

// The critical-error vector: called with the information byte, the drive
// (2 = C:) and the critical code before a device-level error fails the call.
using CriticalHandler = void (*)(std::uint8_t info, std::uint8_t drive, std::uint8_t code);
void set_critical_vector(CriticalHandler handler);

// Free bytes of the current directory's file system, for an ordinary user,
// clamped to 2147483647.
std::int32_t free_space();

// Directory search of the current directory for names ending in `extension`
// (".DTA", without regard to case), in the order the directory gives them.
// Hidden names and names outside the 8.3 form are skipped; names in capitals.
// The search stops once `limit` matches are held.
struct DirEntry {
    std::uint8_t attributes = 0;  // 0x10 for a directory
    std::uint32_t time = 0;       // DOS packed date and time
    std::uint32_t size = 0;
    std::string name;
};
std::vector<DirEntry> search_directory(std::string_view extension, std::size_t limit = SIZE_MAX);
// The current directory as the program shows it in a search pattern.
std::string current_directory();

}  // namespace dos
