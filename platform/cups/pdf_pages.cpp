/*
 * Draws a printout's sheets as vector shapes into a PDF held in memory, one PDF page per sheet.
 * pdf_pages opens a cairo surface whose output goes through append into a string, and add_dots
 * adds each inked sheet's dots to the current path, which is then filled in black. The string is
 * complete only once the surface has been finished.
 */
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

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

bool same_row(const std::uint8_t* a, const std::uint8_t* b) {
    // Compares the bytes, not just dot or no dot.
    return std::memcmp(a, b, printout::page_width) == 0;
}

// The dots as filled rectangles, one for each run of dots in a row, as tall
// as the rows below it that are the same. Shapes, not a picture: nothing
// in a print server's filters resamples them or treats them as transparent.
void add_dots(cairo_t* cr, const printout::Sheet& sheet) {
    const auto row = [&](int y) { return &sheet.dots[static_cast<std::size_t>(y) * printout::page_width]; };
    for (int y = 0; y < printout::page_length;) {
        int height = 1;
        while (y + height < printout::page_length && same_row(row(y), row(y + height))) ++height;
        const std::uint8_t* dots = row(y);
        for (int x = 0; x < printout::page_width;) {
            if (!dots[x]) {
                ++x;
                continue;
            }
            // Dots at columns 3, 4 and 5 give from = 3 and x = 6, so one rectangle three wide.
            const int from = x;
            while (x < printout::page_width && dots[x]) ++x;
            cairo_rectangle(cr, from, y, x - from, height);
        }
        // Skips the rows the rectangles already cover; height is at least 1, so the loop always
        // advances.
        y += height;
    }
}

}  // namespace

std::string pdf_pages(const printout::Printout& printout, const Paper& paper, const std::string& title) {
    std::string pdf;
    {
        Surface surface(cairo_pdf_surface_create_for_stream(append, &pdf, paper.width_pt, paper.length_pt),
                        cairo_surface_destroy);
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        Context cr(cairo_create(surface.get()), cairo_destroy);
        // PDF units are points, 72 to the inch, so add_dots can work in dots: dots_per_inch of
        // them come to 72 points.
        cairo_scale(cr.get(), 72.0 / printout::dots_per_inch, 72.0 / printout::dots_per_inch);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        for (int page = 0; page < printout.page_count; ++page) {
            const auto it = printout.inked.find(page);
            if (it != printout.inked.end()) {
                add_dots(cr.get(), it->second);
                cairo_fill(cr.get());
            }
            // Runs for a sheet without ink too, so blank pages keep their place.
            cairo_show_page(cr.get());
        }
        // Finishing writes out the rest of the PDF through append, so the status is read only
        // afterwards.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("the page cannot be made into a PDF: ") +
                                     cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    return pdf;
}

}  // namespace plat::cups
