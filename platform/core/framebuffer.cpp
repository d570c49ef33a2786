#include "platform/core/framebuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace plat {

namespace {

using i64 = std::int64_t;

// Floor division for a positive divisor; the products of far-off coordinates
// need more than 64 bits.
i64 floor_div(__int128 num, i64 den) {
    if (num >= INT64_MIN && num <= INT64_MAX) {  // the usual case, much cheaper
        const i64 n = static_cast<i64>(num);
        return n / den - (n % den != 0 && n < 0);
    }
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return static_cast<i64>(q);
}

i64 ceil_div(__int128 num, i64 den) { return -floor_div(-num, den); }

}  // namespace

Framebuffer::Framebuffer(int width, int height, Adapter adapter)
    : width_(width), height_(height), adapter_(adapter) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("framebuffer needs a positive size");
    zero_row_.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width), 1)));
    if (!zero_row_) throw std::bad_alloc();
    vp_x2_ = max_x();
    vp_y2_ = max_y();
    update_clip();
}

void Framebuffer::update_clip() {
    if (clip_) {
        clip_x1_ = vp_x1_;
        clip_y1_ = vp_y1_;
        clip_x2_ = vp_x2_;
        clip_y2_ = vp_y2_;
    } else {
        clip_x1_ = 0;
        clip_y1_ = 0;
        clip_x2_ = max_x();
        clip_y2_ = max_y();
    }
}

void Framebuffer::set_active_page(int page) {
    if (page < 0 || page >= page_count) return;
    active_ = page;
    update_clip();
}

void Framebuffer::set_visual_page(int page) {
    if (page < 0 || page >= page_count || page == visual_) return;
    visual_ = page;
    ++generation_;
}

void Framebuffer::set_viewport(int x1, int y1, int x2, int y2, bool clip) {
    if (x1 < 0 || y1 < 0 || x2 > max_x() || y2 > max_y() || x1 > x2 || y1 > y2) return;
    vp_x1_ = x1;
    vp_y1_ = y1;
    vp_x2_ = x2;
    vp_y2_ = y2;
    clip_ = clip;
    update_clip();
}

void Framebuffer::clear_viewport() {
    // The viewport itself, whether clipping is on or not.
    Rows& d = drawn_[active_];
    const int y1 = std::max(vp_y1_, d.first), y2 = std::min(vp_y2_, d.last);
    for (int y = y1; y <= y2; ++y) std::memset(active_row(y) + vp_x1_, 0, vp_x2_ - vp_x1_ + 1);
    // Whatever was drawn lay in the viewport: the page is blank again.
    if (vp_x1_ == 0 && vp_x2_ == max_x() && vp_y1_ <= d.first && vp_y2_ >= d.last) d = Rows{};
    ++generation_;
}

void Framebuffer::set_background(int colour) {
    colour &= 15;
    if (colour == background_) return;
    background_ = colour;
    ++generation_;
}

int Framebuffer::get_pixel(int x, int y) const {
    const i64 ax = i64{x} + vp_x1_;
    const i64 ay = i64{y} + vp_y1_;
    if (!drawable(ax, ay)) return 0;
    return row_of(active_, static_cast<int>(ay))[ax];
}

void Framebuffer::read_row(int y, int count, std::uint8_t* out) const {
    std::fill_n(out, std::max(count, 0), std::uint8_t{0});
    const i64 ay = i64{y} + vp_y1_;
    if (ay < clip_y1_ || ay > clip_y2_) return;
    const i64 first = std::max<i64>(vp_x1_, clip_x1_);
    const i64 last = std::min<i64>(i64{count} - 1 + vp_x1_, clip_x2_);
    if (first > last) return;
    const std::uint8_t* row = row_of(active_, static_cast<int>(ay));
    std::copy(row + first, row + last + 1, out + (first - vp_x1_));
}

void Framebuffer::hline_abs(i64 ax1, i64 ax2, i64 ay, int colour) {
    if (ax1 > ax2) std::swap(ax1, ax2);
    if (ay < clip_y1_ || ay > clip_y2_) return;
    ax1 = std::max<i64>(ax1, clip_x1_);
    ax2 = std::min<i64>(ax2, clip_x2_);
    if (ax1 > ax2) return;
    std::memset(active_row(static_cast<int>(ay)) + ax1, colour & 15, static_cast<std::size_t>(ax2 - ax1 + 1));
    drew(ay, ay);
}

void Framebuffer::vline_abs(i64 ax, i64 ay1, i64 ay2, int colour) {
    if (ay1 > ay2) std::swap(ay1, ay2);
    if (ax < clip_x1_ || ax > clip_x2_) return;
    ay1 = std::max<i64>(ay1, clip_y1_);
    ay2 = std::min<i64>(ay2, clip_y2_);
    if (ay1 > ay2) return;
    std::uint8_t* p = active_row(static_cast<int>(ay1)) + ax;
    const auto c = static_cast<std::uint8_t>(colour & 15);
    for (i64 y = ay1; y <= ay2; ++y, p += width_) *p = c;
    drew(ay1, ay2);
}

void Framebuffer::fill_abs(i64 ax1, i64 ay1, i64 ax2, i64 ay2, int colour) {
    if (ax1 > ax2) std::swap(ax1, ax2);
    if (ay1 > ay2) std::swap(ay1, ay2);
    ax1 = std::max<i64>(ax1, clip_x1_);
    ax2 = std::min<i64>(ax2, clip_x2_);
    ay1 = std::max<i64>(ay1, clip_y1_);
    ay2 = std::min<i64>(ay2, clip_y2_);
    if (ax1 > ax2 || ay1 > ay2) return;
    const auto n = static_cast<std::size_t>(ax2 - ax1 + 1);
    for (i64 y = ay1; y <= ay2; ++y) std::memset(active_row(static_cast<int>(y)) + ax1, colour & 15, n);
    drew(ay1, ay2);
}

// Bresenham: one pixel per step of the longer axis, the other axis rounded to
// the nearest pixel (halves away from the start). The ends are put in order
// first, so a line and its reverse cover the same pixels. Only the steps that
// can land in the clip area are walked.
void Framebuffer::line_abs(i64 ax1, i64 ay1, i64 ax2, i64 ay2, int colour) {
    if (ay1 == ay2) return hline_abs(ax1, ax2, ay1, colour);
    if (ax1 == ax2) return vline_abs(ax1, ay1, ay2, colour);
    const bool steep = (ay2 > ay1 ? ay2 - ay1 : ay1 - ay2) > (ax2 > ax1 ? ax2 - ax1 : ax1 - ax2);
    // major/minor: u along the longer axis, v along the other.
    i64 u1 = steep ? ay1 : ax1, v1 = steep ? ax1 : ay1;
    i64 u2 = steep ? ay2 : ax2, v2 = steep ? ax2 : ay2;
    if (u1 > u2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const i64 du = u2 - u1;
    const i64 dv = v2 > v1 ? v2 - v1 : v1 - v2;
    const i64 sv = v2 > v1 ? 1 : -1;
    const i64 lo = std::max<i64>(u1, steep ? clip_y1_ : clip_x1_);
    const i64 hi = std::min<i64>(u2, steep ? clip_y2_ : clip_x2_);
    if (lo > hi) return;
    // v at step t is v1 + sv * floor((2*dv*t + du) / (2*du)); carry the remainder.
    const i64 den = 2 * du;
    const __int128 num = static_cast<__int128>(2 * dv) * (lo - u1) + du;
    i64 q = floor_div(num, den);
    i64 r = static_cast<i64>(num - static_cast<__int128>(q) * den);
    const auto c = static_cast<std::uint8_t>(colour & 15);
    bool any = false;
    for (i64 u = lo; u <= hi; ++u) {
        const i64 v = v1 + sv * q;
        const i64 x = steep ? v : u, y = steep ? u : v;
        if (drawable(x, y)) {
            active_row(static_cast<int>(y))[x] = c;
            any = true;
        }
        r += 2 * dv;
        if (r >= den) {
            r -= den;
            ++q;
        }
    }
    // Both ends' rows, cut to where drawing may land: they hold the line.
    if (any) drew(std::max<i64>(std::min(ay1, ay2), clip_y1_), std::min<i64>(std::max(ay1, ay2), clip_y2_));
}

void Framebuffer::line(int x1, int y1, int x2, int y2) {
    line_abs(i64{x1} + vp_x1_, i64{y1} + vp_y1_, i64{x2} + vp_x1_, i64{y2} + vp_y1_, colour_);
}

void Framebuffer::rectangle(int x1, int y1, int x2, int y2) {
    const i64 l = i64{std::min(x1, x2)} + vp_x1_, r = i64{std::max(x1, x2)} + vp_x1_;
    const i64 t = i64{std::min(y1, y2)} + vp_y1_, b = i64{std::max(y1, y2)} + vp_y1_;
    hline_abs(l, r, t, colour_);
    hline_abs(l, r, b, colour_);
    vline_abs(l, t, b, colour_);
    vline_abs(r, t, b, colour_);
}

void Framebuffer::bar(int x1, int y1, int x2, int y2) {
    fill_abs(i64{x1} + vp_x1_, i64{y1} + vp_y1_, i64{x2} + vp_x1_, i64{y2} + vp_y1_, fill_);
}

// The fill covers every pixel whose centre lies inside the polygon (even-odd)
// or on its boundary; together with the outline, drawn over it with the same
// line algorithm, no pixel between the two is left out, however thin the
// shape. The outline's own pixels are then drawn in the drawing colour, so
// filling them first would change nothing.
void Framebuffer::fill_polygon(std::span<const Point> points) {
    const std::size_t n = points.size();
    if (n == 0) return;
    struct P {
        i64 x, y;
    };
    // Scratch kept from call to call: a screen draws a few hundred polygons.
    static thread_local std::vector<P> abs;
    abs.resize(n);
    i64 ymin = INT64_MAX, ymax = INT64_MIN;
    for (std::size_t i = 0; i < n; ++i) {
        abs[i] = {i64{points[i].x} + vp_x1_, i64{points[i].y} + vp_y1_};
        ymin = std::min(ymin, abs[i].y);
        ymax = std::max(ymax, abs[i].y);
    }
    // Panels and key faces are upright rectangles: fill them whole.
    if (n == 4 &&
        ((abs[0].y == abs[1].y && abs[1].x == abs[2].x && abs[2].y == abs[3].y && abs[3].x == abs[0].x) ||
         (abs[0].x == abs[1].x && abs[1].y == abs[2].y && abs[2].x == abs[3].x && abs[3].y == abs[0].y))) {
        fill_abs(abs[0].x, abs[0].y, abs[2].x, abs[2].y, fill_);
        ymin = ymax + 1;  // nothing left to scan
    }
    // The slanted and upright edges, top end first; a level edge crosses no
    // scan line.
    struct Edge {
        i64 top, bottom, x, dx;  // x at the top, and across to the bottom
    };
    static thread_local std::vector<Edge> edges;
    edges.clear();
    bool near = true;  // every product fits 64 bits
    for (std::size_t i = 0; i < n; ++i) {
        P a = abs[i], b = abs[(i + 1) % n];
        near = near && a.x > -(i64{1} << 30) && a.x < (i64{1} << 30) && a.y > -(i64{1} << 30) &&
               a.y < (i64{1} << 30);
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        edges.push_back({a.y, b.y, a.x, b.x - a.x});
    }
    // Span ends per crossing: the first pixel at or right of it, the last at
    // or left of it. Kept in order of the pair as they come (a few per line).
    static thread_local std::vector<std::pair<i64, i64>> cross;
    cross.reserve(edges.size());
    const i64 y_from = std::max<i64>(ymin, clip_y1_), y_to = std::min<i64>(ymax, clip_y2_);
    for (i64 y = y_from; y <= y_to; ++y) {
        cross.clear();
        for (const Edge& e : edges) {
            if (y < e.top || y >= e.bottom) continue;  // half-open, so a vertex counts once
            const i64 dy = e.bottom - e.top;
            std::pair<i64, i64> at;
            if (near) {
                const i64 num = e.x * dy + (y - e.top) * e.dx;
                const i64 q = num / dy, r = num % dy;
                at = {q - (r < 0), q + (r > 0)};
            } else {
                const __int128 num =
                    static_cast<__int128>(e.x) * dy + static_cast<__int128>(y - e.top) * e.dx;
                at = {floor_div(num, dy), ceil_div(num, dy)};
            }
            std::size_t place = cross.size();
            cross.push_back(at);  // within the reserve: no new memory
            for (; place > 0 && at < cross[place - 1]; --place) cross[place] = cross[place - 1];
            cross[place] = at;
        }
        for (std::size_t k = 0; k + 1 < cross.size(); k += 2) {
            const i64 from = cross[k].second, to = cross[k + 1].first;
            if (from <= to) hline_abs(from, to, y, fill_);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const P a = abs[i], b = abs[(i + 1) % n];
        line_abs(a.x, a.y, b.x, b.y, colour_);
    }
}

std::size_t Framebuffer::image_size(int x1, int y1, int x2, int y2) {
    const auto w = static_cast<std::size_t>(x1 > x2 ? i64{x1} - x2 : i64{x2} - x1) + 1;
    const auto h = static_cast<std::size_t>(y1 > y2 ? i64{y1} - y2 : i64{y2} - y1) + 1;
    return (w + 7) / 8 * 4 * h + 6;
}

namespace {

// The four plane bits of a colour, one in each byte (plane 0, the colour's
// bit 3, in the lowest): eight of them shifted in one after the other give
// the four plane bytes of eight pixels at once.
constexpr std::array<std::uint32_t, 16> plane_bits = [] {
    std::array<std::uint32_t, 16> bits{};
    for (std::uint32_t c = 0; c < 16; ++c)
        bits[c] = (c >> 3 & 1) | (c >> 2 & 1) << 8 | (c >> 1 & 1) << 16 | (c & 1) << 24;
    return bits;
}();

// A plane byte spread out: byte i holds bit 7 - i, the pixel i of the eight.
constexpr std::array<std::uint64_t, 256> spread_bits = [] {
    std::array<std::uint64_t, 256> spread{};
    for (std::uint64_t b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) spread[b] |= (b >> (7 - i) & 1) << (8 * i);
    return spread;
}();

}  // namespace

void Framebuffer::get_image(int x1, int y1, int x2, int y2, std::uint8_t* buffer) const {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const i64 w = i64{x2} - x1 + 1, h = i64{y2} - y1 + 1;
    const auto bpp = static_cast<std::size_t>((w + 7) / 8);
    buffer[0] = static_cast<std::uint8_t>((w - 1) & 0xFF);
    buffer[1] = static_cast<std::uint8_t>(((w - 1) >> 8) & 0xFF);
    buffer[2] = static_cast<std::uint8_t>((h - 1) & 0xFF);
    buffer[3] = static_cast<std::uint8_t>(((h - 1) >> 8) & 0xFF);
    // A row of colours as get_pixel gives them (0 where nothing may be
    // drawn), padded to whole bytes.
    std::vector<std::uint8_t> colours(bpp * 8);
    const i64 ax1 = i64{x1} + vp_x1_;
    const i64 c_from = std::max<i64>(0, clip_x1_ - ax1), c_to = std::min<i64>(w - 1, clip_x2_ - ax1);
    std::uint8_t* row = buffer + 4;
    // Where the whole width is inside the clip, the whole bytes of a row are
    // read where they lie, and only a cut last byte goes through `colours`.
    const bool whole_width = c_from == 0 && c_to == w - 1;
    for (i64 r = 0; r < h; ++r, row += 4 * bpp) {
        const i64 ay = i64{y1} + r + vp_y1_;
        const std::uint8_t* src = nullptr;
        std::size_t direct = 0;  // bytes read from src
        if (ay >= clip_y1_ && ay <= clip_y2_ && c_from <= c_to) {
            src = row_of(active_, static_cast<int>(ay)) + ax1;
            if (whole_width) {
                direct = static_cast<std::size_t>(w / 8);
                if (direct < bpp) {
                    std::fill(colours.end() - 8, colours.end(), std::uint8_t{0});
                    std::copy(src + direct * 8, src + w, colours.end() - 8);
                }
            } else {
                std::fill(colours.begin(), colours.end(), std::uint8_t{0});
                std::copy(src + c_from, src + c_to + 1, colours.begin() + c_from);
            }
        } else {
            std::fill(colours.begin(), colours.end(), std::uint8_t{0});
        }
        const auto eight_of = [&](std::size_t byte) {
            return byte < direct ? src + byte * 8 : colours.data() + byte * 8;
        };
        for (std::size_t byte = 0; byte < bpp; ++byte) {
            if constexpr (std::endian::native == std::endian::little) {
                // Eight colours in one word, pixel i in byte i: one bit of
                // each, multiplied together into the top byte, leftmost
                // pixel highest, is a plane byte.
                std::uint64_t eight;
                std::memcpy(&eight, eight_of(byte), 8);
                for (std::size_t plane = 0; plane < 4; ++plane)
                    row[plane * bpp + byte] = static_cast<std::uint8_t>(
                        ((eight >> (3 - plane)) & 0x0101010101010101ull) * 0x8040201008040201ull >> 56);
            } else {
                std::uint32_t planes = 0;
                for (int i = 0; i < 8; ++i) planes = planes << 1 | plane_bits[eight_of(byte)[i] & 15];
                for (std::size_t plane = 0; plane < 4; ++plane)
                    row[plane * bpp + byte] = static_cast<std::uint8_t>(planes >> (8 * plane));
            }
        }
    }
    row[0] = 0;  // filler
    row[1] = 0;
}

void Framebuffer::put_image(int x, int y, const std::uint8_t* buffer, std::size_t size, PutMode mode) {
    if (buffer == nullptr || size < 4) return;
    const i64 w = (buffer[0] | buffer[1] << 8) + 1;
    const i64 h = (buffer[2] | buffer[3] << 8) + 1;
    const auto bpp = static_cast<std::size_t>((w + 7) / 8);
    const std::size_t whole_rows = (size - 4) / (4 * bpp);
    const i64 rows = std::min<i64>(h, static_cast<i64>(whole_rows));
    const i64 ax = i64{x} + vp_x1_, ay = i64{y} + vp_y1_;
    const i64 c_from = std::max<i64>(0, clip_x1_ - ax), c_to = std::min<i64>(w - 1, clip_x2_ - ax);
    const i64 r_from = std::max<i64>(0, clip_y1_ - ay), r_to = std::min<i64>(rows - 1, clip_y2_ - ay);
    if (c_from > c_to || r_from > r_to) return;
    const std::uint64_t flip = mode == PutMode::complement ? 0x0F0F0F0F0F0F0F0Full : 0;
    for (i64 r = r_from; r <= r_to; ++r) {
        const std::uint8_t* src = buffer + 4 + static_cast<std::size_t>(r) * 4 * bpp;
        std::uint8_t* dst = active_row(static_cast<int>(ay + r)) + ax;
        const auto eight_at = [&](std::size_t b) {
            return (spread_bits[src[b]] << 3 | spread_bits[src[bpp + b]] << 2 |
                    spread_bits[src[2 * bpp + b]] << 1 | spread_bits[src[3 * bpp + b]]) ^
                   flip;
        };
        // The bytes whose eight pixels all land, then the cut ones at the ends.
        i64 whole_from = (c_from + 7) / 8, whole_to = (c_to + 1) / 8 - 1;
        if (std::endian::native != std::endian::little) whole_to = whole_from - 1;
        for (i64 byte = whole_from; byte <= whole_to; ++byte) {
            // The colours' bytes in memory order are the pixels from the left.
            const std::uint64_t colours = eight_at(static_cast<std::size_t>(byte));
            std::memcpy(dst + byte * 8, &colours, 8);
        }
        for (i64 byte = c_from / 8; byte <= c_to / 8; ++byte) {
            if (byte >= whole_from && byte <= whole_to) {
                byte = whole_to;
                continue;
            }
            const std::uint64_t colours = eight_at(static_cast<std::size_t>(byte));
            const i64 first = std::max(c_from, byte * 8), last = std::min(c_to, byte * 8 + 7);
            for (i64 c = first; c <= last; ++c)
                dst[c] = static_cast<std::uint8_t>(colours >> (8 * (c - byte * 8)));
        }
    }
    drew(ay + r_from, ay + r_to);
}

}  // namespace plat
