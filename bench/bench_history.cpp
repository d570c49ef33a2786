// What keeping a card in the history costs a deletion or a correction,
// beside what the same bytes cost written straight through POSIX in the
// same run: one card appended and flushed, and the rewrite that drops the
// oldest cards of a full history.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/pairstore/history.h"

namespace {

namespace fs = std::filesystem;
using pairstore::Bytes;
// Odd, so that the median is a real measurement: of 7 sorted times, index 7 / 2 = 3 has three on
// either side.
constexpr int runs = 7;

// `prepare` runs before the clock starts, in every round, because `work` changes the file it is
// given: without a fresh one, each round would meet a longer or already trimmed history.
double median_ms(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// write() may take fewer bytes than asked: if 500 of 692 go out, the loop comes back for the other
// 192. An error or a write of nothing ends the program, as a time for partial work would mislead.
void write_all(int fd, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done <= 0) std::abort();
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
}

// The flush matters to the timing: without it, the fsync in the timed part could also pay for the
// bytes written here.
void write_file(const char* name, const Bytes& bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write_all(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
}

// Flushing a file doesn't cover its name in the folder; this makes a rename durable.
void sync_folder() {
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

// A history of `count` cards of edition 2, as the store writes them.
Bytes history_of(std::int32_t count) {
    // Lets keep_card write a history of one card, then repeats that card's bytes behind a single
    // copy of the header, so the layout is not spelled out a second time here.
    pairstore::Pair pair;
    pairstore::bind_pair(pair, pairstore::edition2, "ONE.DTA", "ONE.IDX");
    const Bytes card(676, 0x41);
    // This runs twice in one folder; a history left from the first call would gain a second card,
    // and `one` would no longer hold just one.
    fs::remove("ONE.HIS");
    pairstore::keep_card(pair, pairstore::ChangeKind::deletion, card);
    Bytes one(fs::file_size("ONE.HIS"));
    const int fd = ::open("ONE.HIS", O_RDONLY);
    if (::read(fd, one.data(), one.size()) != static_cast<ssize_t>(one.size())) std::abort();
    ::close(fd);
    const auto head = static_cast<long>(pairstore::history_header_size);
    Bytes all(one.begin(), one.begin() + head);
    for (std::int32_t k = 0; k < count; ++k) all.insert(all.end(), one.begin() + head, one.end());
    return all;
}

// A ratio above 1 means dearer than the baseline: 6 ms against 4 ms prints 1.50.
void line(const char* what, double ms, const char* base, double base_ms) {
    std::printf("%-46s %8.3f ms   baseline %-34s %8.3f ms   ratio %.2f\n", what, ms, base, base_ms,
                ms / base_ms);
}

}  // namespace

int main() {
    const fs::path home = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("cardbase-bench-history-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The file names below are relative, so the work has to happen inside this folder.
    fs::current_path(dir);
    pairstore::Pair pair;
    pairstore::bind_pair(pair, pairstore::edition2, "CARDS.DTA", "CARDS.IDX");
    const Bytes card(676, 0x42);

    const Bytes some = history_of(1000);
    const double keep = median_ms([&] { write_file("CARDS.HIS", some); },
                                  [&] { pairstore::keep_card(pair, pairstore::ChangeKind::deletion, card); });
    // The last card of the history, 692 bytes: the 676 of the card and 16 more. The same 692 is
    // written out in `kept_bytes` and `block`, so a change of the entry's size must reach all
    // three.
    const Bytes entry(some.end() - 692, some.end());
    const double append = median_ms([&] { write_file("PLAIN.HIS", some); },
                                    [&] {
                                        const int fd = ::open("PLAIN.HIS", O_WRONLY | O_APPEND);
                                        write_all(fd, entry.data(), entry.size());
                                        ::fsync(fd);
                                        ::close(fd);
                                    });
    line("keeping a card in a history of 1000", keep, "append 692 bytes, fsync", append);

    // Already at the limit, so that the one card more sets off the trim.
    const Bytes full = history_of(pairstore::max_history_cards);
    // As many bytes as the trimmed history has. Only the amount matters to the copy, which takes
    // all of them, the header's share too, from the end of the old file.
    const std::size_t kept_bytes =
        pairstore::history_header_size + static_cast<std::size_t>(pairstore::history_cards_after_trim) * 692;
    const double trim = median_ms([&] { write_file("CARDS.HIS", full); },
                                  [&] { pairstore::keep_card(pair, pairstore::ChangeKind::deletion, card); });
    // The newest cards read from the old file into a new one, flushed and
    // renamed over it.
    const double copy = median_ms([&] { write_file("PLAIN.HIS", full); },
                                  [&] {
                                      const int from = ::open("PLAIN.HIS", O_RDONLY);
                                      // O_EXCL fails if the name exists; the rename at the end of
                                      // each round frees it for the next.
                                      const int to = ::open("PLAIN.NEW", O_WRONLY | O_CREAT | O_EXCL, 0644);
                                      ::lseek(from, static_cast<off_t>(full.size() - kept_bytes), SEEK_SET);
                                      Bytes block(256 * 692);
                                      for (std::size_t left = kept_bytes; left > 0;) {
                                          // Blocks of 256 cards, 177152 bytes, with a shorter last
                                          // one when the amount doesn't divide evenly.
                                          const std::size_t n = std::min(left, block.size());
                                          if (::read(from, block.data(), n) != static_cast<ssize_t>(n))
                                              std::abort();
                                          write_all(to, block.data(), n);
                                          left -= n;
                                      }
                                      ::fsync(to);
                                      ::close(to);
                                      ::close(from);
                                      ::rename("PLAIN.NEW", "PLAIN.HIS");
                                      sync_folder();
                                  });
    line("keeping a card in a full history (22 MB)", trim, "copy the newest 21 MB, fsync, rename", copy);

    // Leaves the folder before removing it.
    fs::current_path(home);
    fs::remove_all(dir);
    return 0;
}
