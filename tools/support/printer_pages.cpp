/*
 * Turns printed sheets into grey pictures by starting from white paper and blackening each pixel
 * whose dot is set; a page with no entry among the inked ones comes out blank.
 */
#include "tools/support/printer_stream.h"

namespace tools::printer {

GreyImage sheet_image(const Sheet& sheet) {
    GreyImage image;
    image.width = page_width;
    image.height = page_length;
    image.pixels.assign(static_cast<std::size_t>(page_width) * page_length, 255);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if (sheet.dots[i]) image.pixels[i] = 0;
    return image;
}

GreyImage page_image(const Printout& printout, int page) {
    static const Sheet blank;
    const auto it = printout.inked.find(page);
    return sheet_image(it == printout.inked.end() ? blank : it->second);
}

}  // namespace tools::printer
