// Screen-image files: strips of one pixel row in the planar image layout.
#pragma once

#include <cstdint>
#include <string>

namespace cardbase {

// The reader's strip buffer holds one full 640-pixel row.
inline constexpr int max_strip_size = 326;

void draw_fig_file(int x, int y, const std::string& name);
void draw_logo();
// 0 when the logo file has the edition's size, 9 when it has not.
int check_logo();
// The size check_logo found, for the line that tells why the program ends.
std::int32_t logo_file_size_found();

}  // namespace cardbase
