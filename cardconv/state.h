// The converter's program-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/dos_files.h"
#include "platform/core/framebuffer.h"

namespace cardconv {

struct State {
    std::string record_name;  // the card file the next conversion reads
    std::string text_name;    // the text file it writes
    dos::File record_file;
    dos::File text_file;
    int active_page = 1;  // drawn on; the other page is shown while a screen is built
    int menu_item = 1;    // highlighted when the menu is shown again
    char choice = '1';
    // Saved screen images, reserved at start-up.
    plat::ImageBuffer highlight_image;  // 0,0 to the right edge,90
    plat::ImageBuffer title_image;      // 145,130-495,245
    plat::ImageBuffer help_upper;       // 4,74-635,173
    plat::ImageBuffer help_lower;       // 4,174-635,344
};

extern State state;

// The whole program: start-up, menu loop, shutdown; or a conversion without
// a screen when --convert is given. Returns only in tests.
int run(int argc, char** argv);

// The four saved images, sized for the screen in use.
void reserve_images();
void toggle_page(int& page);
// Opened as a card file for reading (the edition's unit) and closed again.
bool can_open_record_file(dos::File& file);
// Opened for reading and closed again.
bool can_open_text_file(dos::File& file);

}  // namespace cardconv
