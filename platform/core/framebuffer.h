// The graphics adapter's memory: colour indices 0..15 on two pages, with the
// drawing state (viewport, colours, fill) of the graphics layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace plat {

struct Point {
    int x;
    int y;
};

enum class PutMode { copy, complement };

enum class Adapter { vga, hercules };

// Memory from calloc, given back to free.
struct FreeMemory {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

class Framebuffer {
public:
    // A Hercules framebuffer shows every non-zero colour lit.
    Framebuffer(int width, int height, Adapter adapter = Adapter::vga);

    int width() const { return width_; }
    int height() const { return height_; }
    int max_x() const { return width_ - 1; }
    int max_y() const { return height_ - 1; }
    Adapter adapter() const { return adapter_; }
    static constexpr int page_count = 2;

    void set_active_page(int page);
    void set_visual_page(int page);
    int active_page() const { return active_; }
    int visual_page() const { return visual_; }
    // Raw colour indices of a page, row after row.
    std::span<const std::uint8_t> page(int page) const;

    // Coordinates of later calls are relative to (x1, y1); with clip on,
    // nothing lands outside the viewport. A viewport that is not on the screen
    // or has its corners the wrong way round is refused, the old one stays.
    void set_viewport(int x1, int y1, int x2, int y2, bool clip);
    void clear_viewport();  // to colour 0, which shows as the background

    void set_colour(int colour) { colour_ = colour & 15; }
    int colour() const { return colour_; }
    void set_fill(int colour) { fill_ = colour & 15; }  // solid pattern only
    int fill_colour() const { return fill_; }
    void set_background(int colour);
    int background() const { return background_; }
    // Bumped on every change that alters what the screen shows.
    std::uint64_t generation() const { return generation_; }

    void put_pixel(int x, int y, int colour);
    // put_pixel for x1 .. x2 of row y (none when x2 < x1), in one step.
    void put_pixel_run(int x1, int x2, int y, int colour);
    // Of the active page; 0 where nothing could be drawn (outside the screen,
    // or outside the viewport with clip on).
    int get_pixel(int x, int y) const;
    // get_pixel for x = 0 .. count-1 of row y, in one call.
    void read_row(int y, int count, std::uint8_t* out) const;
    void line(int x1, int y1, int x2, int y2);
    void rectangle(int x1, int y1, int x2, int y2);
    void bar(int x1, int y1, int x2, int y2);
    // Filled in the fill colour, outlined in the drawing colour; the fill
    // covers the outline's own pixels before the outline is drawn over it.
    void fill_polygon(std::span<const Point> points);

    // Planar image layout: width-1 (u16), height-1 (u16), then per row four
    // planes (8, 4, 2, 1) of (width+7)/8 bytes each, MSB leftmost; two bytes
    // of filler at the end. Corners may come in either order; get_image reads
    // as get_pixel does.
    static std::size_t image_size(int x1, int y1, int x2, int y2);
    void get_image(int x1, int y1, int x2, int y2, std::uint8_t* buffer) const;
    // Takes a buffer of at least `size` bytes; rows the buffer does not hold
    // whole are not drawn.
    void put_image(int x, int y, const std::uint8_t* buffer, std::size_t size, PutMode mode);

    // RGB (0xRRGGBB) of what a pixel of the visual page shows.
    std::uint32_t shown_rgb(int colour_index) const;

private:
    std::size_t page_size() const { return static_cast<std::size_t>(width_) * height_; }
    // A page without memory is blank: its rows read as the zero row.
    const std::uint8_t* row_of(int page, int y) const {
        const std::uint8_t* p = pages_[page].get();
        return p != nullptr ? p + static_cast<std::size_t>(y) * width_ : zero_row_.get();
    }
    std::uint8_t* active_row(int y) {
        if (!pages_[active_]) [[unlikely]]
            give_memory(active_);
        return pages_[active_].get() + static_cast<std::size_t>(y) * width_;
    }
    void give_memory(int page) const;
    // After every write to the active page, with the rows it wrote. Per
    // pixel too, so the usual case is two tests.
    void drew(std::int64_t ay1, std::int64_t ay2) {
        Rows& d = drawn_[active_];
        if (ay1 < d.first) [[unlikely]]
            d.first = static_cast<int>(ay1);
        if (ay2 > d.last) [[unlikely]]
            d.last = static_cast<int>(ay2);
        ++generation_;
    }
    // Absolute coordinates, wide so that relative ones never overflow.
    bool drawable(std::int64_t ax, std::int64_t ay) const {
        return ax >= clip_x1_ && ax <= clip_x2_ && ay >= clip_y1_ && ay <= clip_y2_;
    }
    void plot_abs(std::int64_t ax, std::int64_t ay, int colour) {
        if (!drawable(ax, ay)) return;
        active_row(static_cast<int>(ay))[ax] = static_cast<std::uint8_t>(colour & 15);
        drew(ay, ay);
    }
    void hline_abs(std::int64_t ax1, std::int64_t ax2, std::int64_t ay, int colour);
    void vline_abs(std::int64_t ax, std::int64_t ay1, std::int64_t ay2, int colour);
    void fill_abs(std::int64_t ax1, std::int64_t ay1, std::int64_t ax2, std::int64_t ay2, int colour);
    void line_abs(std::int64_t ax1, std::int64_t ay1, std::int64_t ax2, std::int64_t ay2, int colour);
    void update_clip();
    int width_;
    int height_;
    Adapter adapter_;
    // From calloc: a page is fresh zero memory from the system, so the parts
    // never drawn on cost neither a write nor a page fault. A page gets its
    // memory when it is first drawn on, and takes the other page's when that
    // one is blank: the start draws its logo on one page, clears it and then
    // draws the menu on the other, on memory already in use.
    mutable std::unique_ptr<std::uint8_t[], FreeMemory> pages_[page_count];
    std::unique_ptr<std::uint8_t[], FreeMemory> zero_row_;
    // Per page, the rows outside which every pixel is colour 0 (none when
    // first > last): a clear has only those rows to do, and a page that was
    // never drawn on is never touched.
    struct Rows {
        int first = INT32_MAX, last = INT32_MIN;
    };
    Rows drawn_[page_count];
    int active_ = 0;
    int visual_ = 0;
    int vp_x1_ = 0, vp_y1_ = 0, vp_x2_ = 0, vp_y2_ = 0;
    bool clip_ = true;
    // Where drawing may land: the viewport with clip on, else the screen.
    int clip_x1_ = 0, clip_y1_ = 0, clip_x2_ = 0, clip_y2_ = 0;
    int colour_ = 15;
    int fill_ = 15;
    int background_ = 0;
    std::uint64_t generation_ = 0;
};

// A buffer for get_image and put_image, all zero until written, from fresh
// memory: the part an image never reaches costs neither a write nor a page.
class ImageBuffer {
public:
    ImageBuffer() = default;
    explicit ImageBuffer(std::size_t size)
        : bytes_(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1))), size_(size) {
        if (!bytes_) throw std::bad_alloc();
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[], FreeMemory> bytes_;
    std::size_t size_ = 0;
};

// The standard 16-colour palette as 0xRRGGBB.
inline constexpr std::uint32_t ega_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Header-only, as all that a backend reads of the screen: a backend module
// links nothing of the core.
inline std::uint32_t Framebuffer::shown_rgb(int colour_index) const {
    colour_index &= 15;
    if (adapter_ == Adapter::hercules) return colour_index == 0 ? 0x000000 : 0xFFFFFF;
    return colour_index == 0 ? ega_palette[background_] : ega_palette[colour_index];
}

// Header-only too, for the backends' reading of a page.
inline void Framebuffer::give_memory(int page) const {
    const int other = 1 - page;
    const Rows& o = drawn_[other];
    if (pages_[other] && o.first > o.last) {
        pages_[page] = std::move(pages_[other]);  // all zero, as a blank page must be
        return;
    }
    pages_[page].reset(static_cast<std::uint8_t*>(std::calloc(page_size(), 1)));
    if (!pages_[page]) throw std::bad_alloc();
}

inline std::span<const std::uint8_t> Framebuffer::page(int page) const {
    page &= 1;
    if (!pages_[page]) give_memory(page);
    return {pages_[page].get(), page_size()};
}

// Called per glyph pixel: kept inline.
inline void Framebuffer::put_pixel(int x, int y, int colour) {
    plot_abs(std::int64_t{x} + vp_x1_, std::int64_t{y} + vp_y1_, colour);
}

// Called per run of glyph ink: kept inline.
inline void Framebuffer::put_pixel_run(int x1, int x2, int y, int colour) {
    const std::int64_t ay = std::int64_t{y} + vp_y1_;
    if (x2 < x1 || ay < clip_y1_ || ay > clip_y2_) return;
    const std::int64_t from = std::max<std::int64_t>(std::int64_t{x1} + vp_x1_, clip_x1_);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{x2} + vp_x1_, clip_x2_);
    if (from > to) return;
    std::uint8_t* p = active_row(static_cast<int>(ay)) + from;
    const auto n = static_cast<std::size_t>(to - from + 1);
    const auto c = static_cast<std::uint8_t>(colour & 15);
    if (n > 7) {
        std::memset(p, c, n);
    } else {
        // Glyph runs are short: a few stores, not a call.
        const std::uint32_t four = c * 0x01010101u;
        if (n & 4) std::memcpy(p, &four, 4), p += 4;
        if (n & 2) std::memcpy(p, &four, 2), p += 2;
        if (n & 1) *p = c;
    }
    drew(ay, ay);
}

}  // namespace plat
