#include "platform/cups/pdf_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace plat::cups {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Cairo keeps a 1-bit image in native 32-bit words.
constexpr std::uint32_t pixel_bit(int x) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return std::uint32_t{1} << (x % 32);
#else
    return std::uint32_t{0x80000000u} >> (x % 32);
#endif
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// The sheet as a mask: 1 where a dot is.
Surface sheet_mask(const printout::Sheet& sheet) {
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A1, printout::page_width, printout::page_length),
                 cairo_surface_destroy);
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    if (!data) throw std::runtime_error("no memory for a printed sheet");
    for (int y = 0; y < printout::page_length; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::memset(row, 0, static_cast<std::size_t>(stride));
        const std::uint8_t* dots = &sheet.dots[static_cast<std::size_t>(y) * printout::page_width];
        for (int x = 0; x < printout::page_width; ++x)
            if (dots[x]) row[x / 32] |= pixel_bit(x);
    }
    cairo_surface_mark_dirty(mask.get());
    return mask;
}

}  // namespace

std::string pdf_pages(const printout::Printout& printout, const Paper& paper, const std::string& title) {
    std::string pdf;
    {
        Surface surface(cairo_pdf_surface_create_for_stream(append, &pdf, paper.width_pt, paper.length_pt),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        Context cr(cairo_create(surface.get()), cairo_destroy);
        cairo_scale(cr.get(), 72.0 / printout::dots_per_inch, 72.0 / printout::dots_per_inch);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        for (int page = 0; page < printout.page_count; ++page) {
            const auto it = printout.inked.find(page);
            if (it != printout.inked.end()) {
                const Surface mask = sheet_mask(it->second);
                // Dots stay square: no smoothing between them.
                Pattern pattern(cairo_pattern_create_for_surface(mask.get()), cairo_pattern_destroy);
                cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
                cairo_mask(cr.get(), pattern.get());
            }
            cairo_show_page(cr.get());
        }
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("the page cannot be made into a PDF: ") +
                                     cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    return pdf;
}

}  // namespace plat::cups
