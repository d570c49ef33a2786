#include "tools/support/printer_stream.h"

namespace tools::printer {

GreyImage page_image(const Printout& printout, int page) {
    GreyImage image;
    image.width = page_width;
    image.height = page_length;
    image.pixels.assign(static_cast<std::size_t>(page_width) * page_length, 255);
    const auto it = printout.inked.find(page);
    if (it != printout.inked.end()) {
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            if (it->second.dots[i]) image.pixels[i] = 0;
    }
    return image;
}

}  // namespace tools::printer
