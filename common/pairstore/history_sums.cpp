#include "common/pairstore/history_sums.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HISTORY_SUMS_AVX2 1
#endif

namespace pairstore {

namespace {

constexpr std::uint32_t fnv_basis = 2166136261u;
constexpr std::uint32_t fnv_prime = 16777619u;

// Each step of FNV-1a waits for the one before: eight entries at once keep
// the multiplier busy where one would leave it waiting.
constexpr std::size_t lanes = 8;

void sums_side_by_side(const std::uint8_t* entries, std::size_t entry_size, std::size_t summed,
                       std::uint32_t* sums) {
    std::uint32_t h[lanes];
    for (std::uint32_t& each : h) each = fnv_basis;
    for (std::size_t i = 0; i < summed; ++i)
        for (std::size_t k = 0; k < lanes; ++k) h[k] = (h[k] ^ entries[k * entry_size + i]) * fnv_prime;
    for (std::size_t k = 0; k < lanes; ++k) sums[k] = h[k];
}

std::uint32_t sum_of(const std::uint8_t* bytes, std::size_t n, std::uint32_t sum = fnv_basis) {
    for (std::size_t i = 0; i < n; ++i) sum = (sum ^ bytes[i]) * fnv_prime;
    return sum;
}

#ifdef HISTORY_SUMS_AVX2

// Sixteen entries in two groups of eight, one entry a 32-bit lane. Sixteen
// bytes of each entry are turned so that four bytes of all eight stand in
// one vector, and each step takes one byte of each. The two groups' steps
// alternate: each waits for its group's last multiplication, not for the
// other's.
constexpr std::size_t vector_entries = 16;

[[gnu::target("avx2")]] void sums_in_vectors(const std::uint8_t* entries, std::size_t entry_size,
                                             std::size_t summed, std::uint32_t* sums) {
    const __m256i prime = _mm256_set1_epi32(static_cast<int>(fnv_prime));
    // Byte b of each 32-bit lane, alone in its lane.
    __m256i byte_of[4];
    for (int b = 0; b < 4; ++b) {
        alignas(32) std::int8_t mask[32];
        for (int i = 0; i < 32; ++i) mask[i] = i % 4 == 0 ? static_cast<std::int8_t>(i % 16 + b) : -1;
        byte_of[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
    }
    __m256i h[2] = {_mm256_set1_epi32(static_cast<int>(fnv_basis)),
                    _mm256_set1_epi32(static_cast<int>(fnv_basis))};
    std::size_t i = 0;
    for (; i + 16 <= summed; i += 16) {
        // words[g][m]: the four bytes from i + 4m of entries 0 to 3 of group
        // g, then those of entries 4 to 7.
        __m256i words[2][4];
        for (std::size_t g = 0; g < 2; ++g) {
            const std::uint8_t* at = entries + g * 8 * entry_size + i;
            __m256i r[4];
            for (std::size_t k = 0; k < 4; ++k)
                r[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at + (k + 4) * entry_size),
                                           reinterpret_cast<const __m128i*>(at + k * entry_size));
            const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
            const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
            words[g][0] = _mm256_unpacklo_epi64(t0, t2);
            words[g][1] = _mm256_unpackhi_epi64(t0, t2);
            words[g][2] = _mm256_unpacklo_epi64(t1, t3);
            words[g][3] = _mm256_unpackhi_epi64(t1, t3);
        }
        for (std::size_t m = 0; m < 4; ++m)
            for (std::size_t b = 0; b < 4; ++b)
                for (std::size_t g = 0; g < 2; ++g)
                    h[g] = _mm256_mullo_epi32(
                        _mm256_xor_si256(h[g], _mm256_shuffle_epi8(words[g][m], byte_of[b])), prime);
    }
    alignas(32) std::uint32_t so_far[vector_entries];
    _mm256_store_si256(reinterpret_cast<__m256i*>(so_far), h[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(so_far + 8), h[1]);
    for (std::size_t k = 0; k < vector_entries; ++k)
        sums[k] = sum_of(entries + k * entry_size + i, summed - i, so_far[k]);
}

#endif

}  // namespace

void entry_sums(const std::uint8_t* entries, std::size_t entry_size, std::size_t summed, std::size_t count,
                std::uint32_t* sums) {
    std::size_t k = 0;
#ifdef HISTORY_SUMS_AVX2
    if (__builtin_cpu_supports("avx2"))
        for (; k + vector_entries <= count; k += vector_entries)
            sums_in_vectors(entries + k * entry_size, entry_size, summed, sums + k);
#endif
    for (; k + lanes <= count; k += lanes)
        sums_side_by_side(entries + k * entry_size, entry_size, summed, sums + k);
    for (; k < count; ++k) sums[k] = sum_of(entries + k * entry_size, summed);
}

}  // namespace pairstore
