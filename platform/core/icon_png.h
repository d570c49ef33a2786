// Icon pictures kept as PNG files inside a program, turned into what the
// window backend takes.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/core/backend.h"

namespace plat {

struct PngBytes {
    const unsigned char* data;
    std::size_t size;
};

// One picture per PNG; one that cannot be read is left out.
std::vector<IconImage> icons_from_png(std::span<const PngBytes> pngs);

}  // namespace plat

// The desktop icons at every size the package installs; made by the build.
std::vector<plat::IconImage> window_icons();
