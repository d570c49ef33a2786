// Reads what the speaker played (32-bit float mono samples, as SDL's disk
// audio driver writes them) and prints one line per tone:
//   tone START_MS LENGTH_MS HZ FIRST LAST PEAK
// FIRST and LAST are the magnitudes of the tone's first and last samples,
// PEAK the largest; a tone that starts or stops without a fade shows a
// FIRST or LAST near PEAK.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wave_check RAW_FILE SAMPLE_RATE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    const double rate = std::atof(argv[2]);
    std::vector<float> s;
    float buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, sizeof(float), 4096, f)) > 0) s.insert(s.end(), buf, buf + n);
    std::fclose(f);

    // A tone is a run of samples with no more than 10 ms of silence inside.
    const std::size_t gap = static_cast<std::size_t>(rate / 100);
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0.0f) ++i;
        if (i == s.size()) break;
        const std::size_t start = i;
        std::size_t last = i;
        std::size_t edges = 0, first_edge = 0, last_edge = 0;
        float peak = 0;
        for (; i < s.size() && i - last <= gap; ++i) {
            if (s[i] == 0.0f) continue;
            peak = std::fmax(peak, std::fabs(s[i]));
            if (i > start && s[i - 1] < 0 && s[i] > 0) {
                if (edges == 0) first_edge = i;
                last_edge = i;
                ++edges;
            }
            last = i;
        }
        const double hz = edges > 1 ? (edges - 1) * rate / static_cast<double>(last_edge - first_edge) : 0;
        std::printf("tone %.1f %.1f %.1f %.3f %.3f %.3f\n", start * 1000 / rate,
                    (last + 1 - start) * 1000 / rate, hz, std::fabs(s[start]), std::fabs(s[last]), peak);
    }
    return 0;
}
