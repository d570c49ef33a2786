/*
 * Puts a question over the screen on display and takes it away again, and composes the window's
 * title.
 */
#include "common/dialogs/over_screen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/screen/keys.h"
#include "platform/core/runtime.h"

namespace dialogs {

bool ask_over_screen(int x1, int y1, int x2, int y2, bool (*question)()) {
    plat::Framebuffer& fb = plat::screen();
    const int active = fb.active_page(), colour = fb.colour(), fill = fb.fill_colour();
    const std::uint8_t last_char = screen::key_char, last_scan = screen::key_scan;
    // The page is switched before the area is saved, so that the copy comes from the page the
    // question is drawn on.
    fb.set_active_page(fb.visual_page());
    plat::ImageBuffer under(plat::Framebuffer::image_size(x1, y1, x2, y2));
    fb.get_image(x1, y1, x2, y2, under.data());
    if (question()) return true;
    // The saved area goes back while the displayed page is still active; switching first would
    // draw it onto the caller's page.
    fb.put_image(x1, y1, under.data(), under.size(), plat::PutMode::copy);
    fb.set_active_page(active);
    fb.set_colour(colour);
    fb.set_fill(fill);
    screen::key_char = last_char;
    screen::key_scan = last_scan;
    return false;
}

void show_card_file_in_title(std::string_view program_title, std::string_view card_file,
                             std::string_view mark) {
    std::string title(program_title);
    title += " - ";
    title += card_file;
    // A pair opened without writing says so here.
    title += mark;
    plat::set_window_title(title);
}

}  // namespace dialogs
