// Draws a screen-image file's picture the way the main menu shows it, so a
// person can look at a logo without running the program.
#pragma once

#include "tools/support/fig_format.h"
#include "tools/support/png_io.h"

namespace tools::fig {

struct PreviewOptions {
    int scale = 1;  // each screen pixel becomes scale x scale PNG pixels
    // 0: the picture alone on the blue background, with a margin;
    // 1 or 2: inside that edition's logo panel, at the logo's place.
    int panel_edition = 0;
};

// Colour 0 shows as blue: the main menu sets the background colour to blue.
RgbImage preview(const Picture& picture, const PreviewOptions& options);

// The picture on a blue tile with round corners and a cyan rim, the look of
// the logo panel, as a square desktop icon of size x size pixels (16 to 512).
// Each pixel is the mean of a grid of samples, so every size is smooth.
RgbaImage icon(const Picture& picture, int size);

}  // namespace tools::fig
