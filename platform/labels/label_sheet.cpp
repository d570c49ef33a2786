// The labels of a sheet drawn into a PDF surface of the paper's true size.
// Each line is laid out at its size; a label too tall for its lines shrinks
// them all alike, a line too wide shrinks down to a floor, and what is still
// too wide there is cut after a whole grapheme cluster (so never inside a
// Thai cluster of letter, vowel and tone marks) and ends in an ellipsis.
#include "platform/labels/label_sheet.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

namespace plat::labels {

namespace {

constexpr double pt_per_mm = 72.0 / mm_per_inch;
// Inside a label, kept free: the sheets' corners are rounded.
constexpr double pad_x_mm = 2.5;
constexpr double pad_y_mm = 1.5;
// Nominal sizes in points, before a label shrinks them.
constexpr double line_pt = 10.0;
constexpr double large_pt = 18.0;
// A wide line shrinks to this share of its size, and never below min_pt.
constexpr double floor_share = 0.6;
constexpr double min_pt = 5.0;
constexpr const char* ellipsis = "\xE2\x80\xA6";

// The family that fontconfig gives for `family`, to see that it is that one
// and has the character `probe`.
bool font_installed(FcConfig* config, const char* family, char32_t probe) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    bool found = false;
    if (match != nullptr) {
        FcChar8* got = nullptr;
        FcCharSet* chars = nullptr;
        found = FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch &&
                FcStrCmpIgnoreCase(got, reinterpret_cast<const FcChar8*>(family)) == 0 &&
                FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                FcCharSetHasChar(chars, probe);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

class SheetWriter final : public LabelWriter {
public:
    SheetWriter(const Job& job, Sink sink) : sheet_(*job.sheet), sink_(sink), place_(job.start - 1) {
        const double width = (sheet_.a4 ? a4_width : letter_width) * pt_per_mm;
        const double height = (sheet_.a4 ? a4_height : letter_height) * pt_per_mm;
        surface_ = cairo_pdf_surface_create_for_stream(&SheetWriter::write, this, width, height);
        if (!job.title.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, job.title.c_str());
        if (!job.creator.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, job.creator.c_str());
        cr_ = cairo_create(surface_);
        context_ = pango_cairo_create_context(cr_);
        // Outlines at their true size: no hinting, metrics that scale with the size.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);
        const std::string families = std::string(sans_family) + ", " + thai_family;
        regular_ = pango_font_description_from_string(families.c_str());
        bold_ = pango_font_description_copy(regular_);
        pango_font_description_set_weight(bold_, PANGO_WEIGHT_BOLD);
        layout_ = pango_layout_new(context_);
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
    }

    ~SheetWriter() override {
        g_object_unref(layout_);
        pango_font_description_free(regular_);
        pango_font_description_free(bold_);
        g_object_unref(context_);
        cairo_destroy(cr_);
        // Unfinished (a failed sink): what the surface still holds is dropped.
        cairo_surface_destroy(surface_);
        // The font caches of Pango, cairo and fontconfig let go: one
        // document is all a process makes.
        pango_cairo_font_map_set_default(nullptr);
        cairo_debug_reset_static_data();
        FcFini();
    }

    bool add(const Label& label) override {
        if (failed_) return false;
        if (place_ == sheet_.per_sheet()) {
            cairo_show_page(cr_);
            place_ = 0;
            page_open_ = false;
        }
        if (!page_open_) {
            page_open_ = true;
            ++sheets_;
        }
        const int column = place_ % sheet_.columns;
        const int row = place_ / sheet_.columns;
        ++place_;
        draw(label, (sheet_.left_margin + column * sheet_.across) * pt_per_mm,
             (sheet_.top_margin + row * sheet_.down) * pt_per_mm);
        return !failed_;
    }

    bool finish() override {
        if (page_open_) cairo_show_page(cr_);
        page_open_ = false;
        cairo_surface_finish(surface_);
        return !failed_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }

    int sheets() const override { return sheets_; }

private:
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<SheetWriter*>(closure);
        if (self->failed_ ||
            !self->sink_.write(self->sink_.context, reinterpret_cast<const char*>(data), length)) {
            self->failed_ = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

    struct Placed {
        std::string text;
        double size;
        bool large;
        double width = 0;
        double height = 0;
    };

    // The layout holds `text` at `size`; its logical width and height in points.
    void measure(const std::string& text, double size, bool large, double& width, double& height) {
        PangoFontDescription* font = large ? bold_ : regular_;
        pango_font_description_set_size(font, static_cast<gint>(size * PANGO_SCALE));
        pango_layout_set_font_description(layout_, font);
        pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout_, nullptr, &logical);
        width = static_cast<double>(logical.width) / PANGO_SCALE;
        height = static_cast<double>(logical.height) / PANGO_SCALE;
    }

    void measure(Placed& p) { measure(p.text, p.size, p.large, p.width, p.height); }

    // The longest start of the line that fits `room` with an ellipsis after it,
    // cut where a grapheme cluster ends.
    void cut_to_fit(Placed& p, double room) {
        const std::string whole = p.text;
        measure(p);  // the layout holds the whole line: its cluster ends
        int count = 0;
        const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &count);
        std::vector<std::size_t> ends;  // byte offsets where a cluster ends, past 0
        const char* start = whole.c_str();
        const char* at = start;
        for (int i = 1; i < count; ++i) {
            at = g_utf8_next_char(at);
            if (attrs[i].is_cursor_position) ends.push_back(static_cast<std::size_t>(at - start));
        }
        auto fits = [&](std::size_t n) {
            std::string head = whole.substr(0, n);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            p.text = head + ellipsis;
            measure(p);
            return p.width <= room;
        };
        // Binary search over the cluster ends for the last that fits.
        std::size_t lo = 0, hi = ends.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (fits(ends[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == 0 || !fits(ends[lo - 1])) {
            // Not even one cluster fits: the ellipsis alone, if that does.
            p.text = ellipsis;
            measure(p);
            if (p.width > room) p.text.clear(), p.width = 0;
        }
    }

    void draw(const Label& label, double left, double top) {
        if (label.lines.empty()) return;
        const double room_x = (sheet_.label_width - 2 * pad_x_mm) * pt_per_mm;
        const double room_y = (sheet_.label_height - 2 * pad_y_mm) * pt_per_mm;
        std::vector<Placed> lines;
        lines.reserve(label.lines.size());
        double total = 0;
        for (const Line& line : label.lines) {
            Placed p{line.text, line.large ? large_pt : line_pt, line.large};
            measure(p);
            total += p.height;
            lines.push_back(std::move(p));
        }
        if (total > room_y) {
            // All lines alike; measured again, as heights do not scale exactly.
            const double share = room_y / total;
            total = 0;
            for (Placed& p : lines) {
                p.size *= share * 0.995;
                measure(p);
                total += p.height;
            }
        }
        for (Placed& p : lines) {
            if (p.width <= room_x) continue;
            const double floor = std::min(p.size, std::max(min_pt, p.size * floor_share));
            p.size = std::max(floor, p.size * room_x / p.width * 0.995);
            measure(p);
            if (p.width > room_x) cut_to_fit(p, room_x);
        }
        total = 0;
        for (const Placed& p : lines) total += p.height;
        // The lines from the top, in black, none past the label's edges.
        cairo_save(cr_);
        cairo_rectangle(cr_, left, top, sheet_.label_width * pt_per_mm, sheet_.label_height * pt_per_mm);
        cairo_clip(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        double y = top + pad_y_mm * pt_per_mm + std::max(0.0, (room_y - total) / 2);
        for (Placed& p : lines) {
            if (!p.text.empty()) {
                measure(p);
                cairo_move_to(cr_, left + pad_x_mm * pt_per_mm, y);
                pango_cairo_show_layout(cr_, layout_);
            }
            y += p.height;
        }
        cairo_restore(cr_);
    }

    const Sheet& sheet_;
    Sink sink_;
    int place_;
    int sheets_ = 0;
    bool page_open_ = false;
    bool failed_ = false;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoFontDescription* regular_ = nullptr;
    PangoFontDescription* bold_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

}  // namespace

bool fonts_ready(std::string* error) {
    const struct {
        const char* family;
        const char* package;
        char32_t probe;
    } fonts[] = {{sans_family, sans_package, U'A'}, {thai_family, thai_package, U'\u0E01'}};
    // A configuration of its own, let go again: fontconfig keeps nothing
    // of this look.
    FcConfig* config = FcInitLoadConfigAndFonts();
    bool ready = true;
    for (const auto& f : fonts) {
        if (config != nullptr && font_installed(config, f.family, f.probe)) continue;
        if (error != nullptr)
            *error =
                std::string("the font ") + f.family + " is not installed (the package " + f.package + ")";
        ready = false;
        break;
    }
    if (config != nullptr) FcConfigDestroy(config);
    return ready;
}

std::unique_ptr<LabelWriter> make_writer(const Job& job, Sink sink, std::string* error) {
    if (job.sheet == nullptr || job.start < 1 || job.start > job.sheet->per_sheet() ||
        sink.write == nullptr) {
        if (error != nullptr) *error = "no sheet, or a first label past the sheet";
        return nullptr;
    }
    return std::make_unique<SheetWriter>(job, sink);
}

}  // namespace plat::labels
