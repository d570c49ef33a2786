// The floors the programs are measured against: a C++ program that loads
// the C++ runtime and libpng and does nothing else, and the least a durable
// replace of a file costs (write the bytes under a work name, flush them,
// rename over the old name, flush the folder).
//
//   bench_floor                 start and leave
//   bench_floor SOURCE TARGET   write SOURCE's bytes durably as TARGET
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Touch libpng so that it is loaded and bound as the programs' is.
    std::string version = png_get_libpng_ver(nullptr);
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
