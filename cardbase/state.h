// The record manager's program-wide state.
#pragma once

#include <cstdint>

#include "common/records/record_files.h"
#include "platform/core/framebuffer.h"

namespace cardbase {

// The logo panel, captured once and put back by every main menu; its bottom
// row is the edition's.
inline constexpr int logo_panel_left = 189, logo_panel_top = 173, logo_panel_right = 456;

struct State {
    records::RecordFiles pair;  // the files every menu item works on
    int menu_item = 1;          // highlighted when the menu is shown again
    int display_page = 1;       // drawn on and shown; 0 from the first menu on
    bool tune_pending = true;
    int tune_slowness = 1;
    plat::ImageBuffer logo_image;
    plat::ImageBuffer highlight_image;
};

extern State state;

// The whole program: start-up, main loop, closing. Returns only in tests.
int run(int argc, char** argv);

// The tune's slowness from the first command-line argument.
int tune_slowness_from(int argc, char** argv);

}  // namespace cardbase
