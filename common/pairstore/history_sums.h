// The checksums of a history's entries, for a reader that checks many at
// once: the same FNV-1a as each entry carries, worked out for several
// entries side by side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pairstore {

// `sums[k]` := FNV-1a of the first `summed` bytes of entry k, for the
// `count` entries of `entry_size` bytes each that start at `entries`.
void entry_sums(const std::uint8_t* entries, std::size_t entry_size, std::size_t summed, std::size_t count,
                std::uint32_t* sums);

}  // namespace pairstore
