/*
 * Draws a decoded picture into an RGB preview or an RGBA desktop icon. Both first paint the
 * picture on a Canvas of palette indices that starts out blue, and turn indices into real colours
 * only in a last pass. The preview enlarges by repeating pixels and can add the panel around the
 * logo; the icon averages samples, so it also handles edges that fall between pixels. Colour 0 is
 * replaced by blue in that last pass, not on the canvas.
 */
#include "tools/support/fig_preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/framebuffer.h"
#include "tools/support/tool_error.h"

namespace tools::fig {

namespace {

constexpr int blue = 1;
constexpr int margin = 8;

struct Rect {
    int x1, y1, x2, y2;
};

struct Canvas {
    int width, height;
    std::vector<std::uint8_t> colour;
    Canvas(int w, int h) : width(w), height(h), colour(static_cast<std::size_t>(w) * h, blue) {}
    void put(int x, int y, int c) {
        // Points outside the canvas are dropped, so drawing code need not clip.
        if (x >= 0 && y >= 0 && x < width && y < height) colour[static_cast<std::size_t>(y) * width + x] = c;
    }
};

// A key cap as the toolkit draws it: black outline, a one-pixel light edge at
// top and left, shadow at bottom and right, a black inner outline, the face.
void draw_button(Canvas& canvas, Rect r, int dx, int dy, int face, int light, int shadow) {
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            const int top = y - r.y1, left = x - r.x1, bottom = r.y2 - y, right = r.x2 - x;
            // The distance to the nearest side numbers the rings from the outside: 0 and 2 are
            // outlines, 1 is the bevel, and the rest is face.
            const int edge = std::min({top, left, bottom, right});
            int c = face;
            if (edge == 0 || edge == 2) {
                c = 0;
            } else if (edge == 1) {
                // On the bevel ring the light colour wins the two corners it shares with the
                // shadow, top right and bottom left.
                c = (top == 1 && top <= right) || (left == 1 && left <= bottom) ? light : shadow;
            }
            canvas.put(x - dx, y - dy, c);
        }
    }
}

}  // namespace

RgbImage preview(const Picture& picture, const PreviewOptions& options) {
    if (options.scale < 1 || options.scale > 16) throw ToolError("the scale must lie in 1 to 16");
    int widest = 0;
    // Rows may differ in width. Shorter ones are drawn from the same left edge and leave the
    // background showing at their right.
    for (const auto& row : picture.rows) widest = std::max(widest, static_cast<int>(row.size()));
    const int rows = static_cast<int>(picture.rows.size());

    int left = margin, top = margin;
    Canvas canvas(widest + 2 * margin, rows + 2 * margin);
    if (options.panel_edition == 1 || options.panel_edition == 2) {
        const bool first = options.panel_edition == 1;
        const Rect panel{189, 173, 456, first ? 320 : 317};
        const Rect face{198, 182, 447, first ? 311 : 308};
        // Panel coordinates are screen positions; subtracting dx and dy moves the panel's corner
        // to (8, 8). With dx = 181, the edition 1 logo at x = 202 lands at 21.
        const int dx = panel.x1 - margin, dy = panel.y1 - margin;
        // Large enough for the panel and for a picture that spills out of it.
        canvas = Canvas(std::max(panel.x2 - dx + 1 + margin, (first ? 202 : 212) - dx + widest + margin),
                        std::max(panel.y2 - dy + 1 + margin, (first ? 183 : 186) - dy + rows + margin));
        draw_button(canvas, panel, dx, dy, 3, 15, 8);
        // Light and shadow are swapped against the panel's call, so this inner area looks sunken
        // instead of raised.
        draw_button(canvas, face, dx, dy, 1, 8, 15);
        left = (first ? 202 : 212) - dx;
        top = (first ? 183 : 186) - dy;
    } else if (options.panel_edition != 0) {
        throw ToolError("the panel is that of edition 1 or 2");
    }
    for (int y = 0; y < rows; ++y) {
        const auto& row = picture.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < static_cast<int>(row.size()); ++x) canvas.put(left + x, top + y, row[x]);
    }

    const int s = options.scale;
    RgbImage image(canvas.width * s, canvas.height * s);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int c = canvas.colour[static_cast<std::size_t>(y / s) * canvas.width + x / s];
            // This replaces colour 0 wherever it occurs, in the button outlines as well as in the
            // picture.
            image.at(x, y) = plat::ega_palette[c == 0 ? blue : c];
        }
    }
    return image;
}

RgbaImage icon(const Picture& picture, int size) {
    if (size < 16 || size > 512) throw ToolError("an icon is 16 to 512 pixels wide");
    int widest = 0;
    for (const auto& row : picture.rows) widest = std::max(widest, static_cast<int>(row.size()));
    const int rows = static_cast<int>(picture.rows.size());
    // An empty picture is refused here, whereas preview draws just the blue margin for it.
    if (widest == 0) throw ToolError("the picture is empty");

    // The tile in picture pixels: the picture centred, a margin all round.
    const int side = std::max(widest, rows) + 2 * margin;
    Canvas canvas(side, side);
    const int left = (side - widest) / 2, top = (side - rows) / 2;
    for (int y = 0; y < rows; ++y) {
        const auto& row = picture.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < static_cast<int>(row.size()); ++x) canvas.put(left + x, top + y, row[x]);
    }
    const double radius = side / 8.0, rim = side / 48.0;

    // Distance inside the rounded square's edge; negative outside it.
    const auto inside = [&](double u, double v) {
        // The point is clamped to the square shrunk by the radius, which gives straight sides and
        // round corners from one formula. With side 240 the radius is 30: (2, 120) has depth 2,
        // while (1, 1) has about -11 and is outside. Deep inside, the depth stays at the radius.
        const double cx = std::clamp(u, radius, side - radius), cy = std::clamp(v, radius, side - radius);
        return radius - std::hypot(u - cx, v - cy);
    };

    // This gives at least two samples per picture pixel along each axis, and no fewer than four
    // per icon pixel. Side 240 at size 48 gives 10 samples, each half a picture pixel apart.
    const int samples = std::max(4, 2 * ((side + size - 1) / size));
    const double step = static_cast<double>(side) / size / samples;
    RgbaImage image(size, size);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const double u = (ox * samples + i + 0.5) * step, v = (oy * samples + j + 0.5) * step;
                    const double depth = inside(u, v);
                    if (depth < 0) continue;
                    int c = 3;  // the rim
                    // A depth of at least the rim width also keeps u and v inside the canvas, so
                    // the lookup needs no bounds check.
                    if (depth >= rim) {
                        c = canvas.colour[static_cast<std::size_t>(v) * side + static_cast<std::size_t>(u)];
                        if (c == 0) c = blue;
                    }
                    const std::uint32_t rgb = plat::ega_palette[c];
                    r += rgb >> 16 & 0xFF;
                    g += rgb >> 8 & 0xFF;
                    b += rgb & 0xFF;
                    covered += 1;
                }
            }
            // Without a covered sample there is no mean, and the division below would be by zero.
            if (covered == 0) continue;
            const auto mean = [&](double sum) {
                return static_cast<std::uint32_t>(std::lround(sum / covered));
            };
            // Colour is averaged over the covered samples only and coverage goes into alpha, so
            // edge pixels keep their full colour. With 8 of 16 samples covered, alpha is 128.
            const auto alpha = static_cast<std::uint32_t>(std::lround(255 * covered / (samples * samples)));
            image.at(ox, oy) = alpha << 24 | mean(r) << 16 | mean(g) << 8 | mean(b);
        }
    }
    return image;
}

}  // namespace tools::fig
