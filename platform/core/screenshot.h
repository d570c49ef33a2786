// Screenshots: the visual page as a PNG, one pixel per screen pixel.
#pragma once

#include <string>

#include "platform/core/framebuffer.h"

namespace plat {

// Writes the visual page of `screen` to `file` in the colours it shows.
// False, with a reason in `error`, when the file cannot be written.
bool write_screenshot(const Framebuffer& screen, const std::string& file, std::string& error);

}  // namespace plat
