// Menu item 2: the card file the next conversion reads, and the text file
// it writes, from one typed base name.
#pragma once

#include <string_view>

namespace cardconv {

void choose_source();
void draw_heading_bar(std::string_view heading, std::string_view name);

}  // namespace cardconv
