// The floors the programs are measured against: a C++ program that loads
// the C++ runtime and libpng and does nothing else, and the least a durable
// replace of a file costs (write the bytes under a work name, flush them,
// rename over the old name, flush the folder).
//
//   bench_floor                 start and leave
//   bench_floor SOURCE TARGET   write SOURCE's bytes durably as TARGET
//   bench_floor --append CARDS INDEX CARD-SIZE ENTRY-SIZE
//                               append the cards and entries of CARDS and
//                               INDEX to GENERAL2.DTA and GENERAL2.IDX, a
//                               card then its entry, each flushed after its
//                               write: the least adding them one by one costs
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<char> bytes_of(const char* name) {
    std::vector<char> bytes;
    const int in = ::open(name, O_RDONLY);
    if (in < 0) return bytes;
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    ::close(in);
    return bytes;
}

int append_flushed(char** argv) {
    const std::vector<char> cards = bytes_of(argv[2]), entries = bytes_of(argv[3]);
    const std::size_t R = std::stoul(argv[4]), E = std::stoul(argv[5]);
    const int dta = ::open("GENERAL2.DTA", O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int idx = ::open("GENERAL2.IDX", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (dta < 0 || idx < 0 || R == 0 || E == 0) return 1;
    for (std::size_t k = 0; (k + 1) * R <= cards.size() && (k + 1) * E <= entries.size(); ++k) {
        if (::write(dta, cards.data() + k * R, R) != static_cast<ssize_t>(R) || ::fsync(dta) != 0) return 1;
        if (::write(idx, entries.data() + k * E, E) != static_cast<ssize_t>(E) || ::fsync(idx) != 0) return 1;
    }
    return ::close(dta) == 0 && ::close(idx) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Touch libpng so that it is loaded and bound as the programs' is.
    std::string version = png_get_libpng_ver(nullptr);
    if (argc == 6 && std::string(argv[1]) == "--append") return append_flushed(argv);
    if (argc < 3) return version.empty() ? 1 : 0;
    const int in = ::open(argv[1], O_RDONLY);
    const std::string work = std::string(argv[2]) + ".work";
    const int out = ::open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return 1;
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) return 1;
    if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(work.c_str(), argv[2]) != 0) return 1;
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    return dir >= 0 && ::fsync(dir) == 0 ? 0 : 1;
}
