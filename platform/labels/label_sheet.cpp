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
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// A line shaped at its nominal size, kept for the labels that repeat it (a
// country, a band, a QTH): with no hinting its width and height scale with
// the size, so one shaping serves every size the line is drawn at.
struct Shaped {
    PangoLayout* layout = nullptr;
    double width = 0;  // points at the nominal size
    double height = 0;
    std::uint64_t used = 0;
};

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
        // Outlines at their true size: no hinting, metrics that scale with
        // the size, glyphs placed where the font puts them.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);
        const std::string families = std::string(sans_family) + ", " + thai_family;
        for (int large = 0; large < 2; ++large) {
            fonts_[large] = pango_font_description_from_string(families.c_str());
            if (large) pango_font_description_set_weight(fonts_[large], PANGO_WEIGHT_BOLD);
            pango_font_description_set_size(fonts_[large],
                                            static_cast<gint>((large ? large_pt : line_pt) * PANGO_SCALE));
            ellipsis_width_[large] = shape(ellipsis, large != 0).width;
        }
    }

    ~SheetWriter() override {
        for (auto& cache : cache_)
            for (auto& [key, shaped] : cache) g_object_unref(shaped.layout);
        for (PangoLayout* layout : call_layouts_)
            if (layout != nullptr) g_object_unref(layout);
        for (PangoFontDescription* font : fonts_) pango_font_description_free(font);
        g_object_unref(context_);
        cairo_destroy(cr_);
        // Unfinished (a failed sink): what the surface still holds is dropped.
        cairo_surface_destroy(surface_);
        pango_cairo_font_map_set_default(nullptr);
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
    static constexpr std::size_t cache_size = 4096;

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<SheetWriter*>(closure);
        if (self->failed_ ||
            !self->sink_.write(self->sink_.context, reinterpret_cast<const char*>(data), length)) {
            self->failed_ = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // The line shaped at its nominal size. Lines that repeat from card to
    // card come from the cache, the least used half of which goes when it
    // is full; a call sign, nearly always a card's own, is shaped in one of
    // two layouts kept for it (`slot`), so it pushes nothing out.
    Shaped shape(const std::string& text, bool large, int slot = -1) {
        if (large && slot >= 0) {
            PangoLayout*& layout = call_layouts_[slot];
            if (layout == nullptr) {
                layout = pango_layout_new(context_);
                pango_layout_set_single_paragraph_mode(layout, TRUE);
                pango_layout_set_font_description(layout, fonts_[1]);
            }
            return measured(layout, text);
        }
        ++clock_;
        auto& cache = cache_[large];
        if (auto found = cache.find(text); found != cache.end()) {
            found->second.used = clock_;
            return found->second;
        }
        if (cache.size() >= cache_size) {
            std::vector<std::uint64_t> ages;
            ages.reserve(cache.size());
            for (const auto& [k, v] : cache) ages.push_back(v.used);
            std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2),
                             ages.end());
            const std::uint64_t cut = ages[ages.size() / 2];
            for (auto it = cache.begin(); it != cache.end();) {
                if (it->second.used < cut) {
                    g_object_unref(it->second.layout);
                    it = cache.erase(it);
                } else {
                    ++it;
                }
            }
        }
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_font_description(layout, fonts_[large]);
        Shaped shaped = measured(layout, text);
        shaped.used = clock_;
        return cache.emplace(text, shaped).first->second;
    }

    static Shaped measured(PangoLayout* layout, const std::string& text) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return {layout, static_cast<double>(logical.width) / PANGO_SCALE,
                static_cast<double>(logical.height) / PANGO_SCALE, 0};
    }

    // The longest start of the line that fits `room` (points at the nominal
    // size) with an ellipsis after it, cut where a grapheme cluster ends, so
    // never inside a Thai cluster; empty when not even the ellipsis fits.
    Shaped cut_to_fit(const std::string& text, bool large, const Shaped& whole, int slot, double room,
                      std::string& head) {
        int count = 0;
        const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(whole.layout, &count);
        std::vector<int> ends;  // byte offsets where a cluster ends, past 0
        const char* start = text.c_str();
        const char* at = start;
        for (int i = 1; i < count; ++i) {
            at = g_utf8_next_char(at);
            if (attrs[i].is_cursor_position) ends.push_back(static_cast<int>(at - start));
        }
        // Where each cluster end lies on the whole line, from the widths of
        // its characters in one pass: the first guess, taken back a cluster
        // at a time while the cut line is too wide.
        std::vector<int> widths(static_cast<std::size_t>(std::max(count - 1, 0)), 0);
        if (PangoLayoutLine* line = pango_layout_get_line_readonly(whole.layout, 0)) {
            for (GSList* run = line->runs; run != nullptr; run = run->next) {
                auto* item = static_cast<PangoGlyphItem*>(run->data);
                const int first =
                    static_cast<int>(g_utf8_pointer_to_offset(start, start + item->item->offset));
                if (first < 0 || first + item->item->num_chars > static_cast<int>(widths.size())) continue;
                pango_glyph_item_get_logical_widths(item, start, widths.data() + first);
            }
        }
        const double free = (room - ellipsis_width_[large]) * PANGO_SCALE;
        std::size_t n = 0;
        double x = 0;
        for (int i = 0, cluster = 0; i + 1 < count && cluster < static_cast<int>(ends.size()); ++i) {
            x += widths[static_cast<std::size_t>(i)];
            if (!attrs[i + 1].is_cursor_position) continue;
            if (x > free) break;
            n = static_cast<std::size_t>(++cluster);
        }
        for (;; --n) {
            head = n == 0 ? std::string() : text.substr(0, static_cast<std::size_t>(ends[n - 1]));
            while (!head.empty() && head.back() == ' ') head.pop_back();
            head += ellipsis;
            const Shaped cut = shape(head, large, slot);
            if (cut.width <= room) return cut;
            if (n == 0) {
                head.clear();
                return {};
            }
        }
    }

    struct Placed {
        PangoLayout* layout;  // held for the label's drawing; null: nothing to draw
        double scale;         // of the nominal size
        double height;        // points, drawn
    };

    void draw(const Label& label, double left, double top) {
        if (label.lines.empty()) return;
        const double room_x = (sheet_.label_width - 2 * pad_x_mm) * pt_per_mm;
        const double room_y = (sheet_.label_height - 2 * pad_y_mm) * pt_per_mm;
        std::vector<Shaped>& shaped = shaped_;
        shaped.clear();
        double total = 0;
        // The first large line, the call sign, in the layouts kept for it;
        // any other in the cache.
        int call_line = -1;
        for (const Line& line : label.lines) {
            int slot = -1;
            if (line.large && call_line < 0) {
                call_line = static_cast<int>(shaped.size());
                slot = 0;
            }
            shaped.push_back(shape(line.text, line.large, slot));
            // Held: a later line's shaping may push this one out of the cache.
            g_object_ref(shaped.back().layout);
            total += shaped.back().height;
        }
        // A label too short for its lines shrinks them all alike.
        const double share = total > room_y ? room_y / total * 0.999 : 1.0;
        std::vector<Placed>& lines = placed_;
        lines.clear();
        total = 0;
        std::string head;
        for (std::size_t i = 0; i < shaped.size(); ++i) {
            const Line& line = label.lines[i];
            Placed p{shaped[i].layout, share, shaped[i].height * share};
            const double width = shaped[i].width * share;
            if (width > room_x) {
                // Shrunk to fit, but not past the floor; cut at the floor.
                const double nominal = line.large ? large_pt : line_pt;
                const double floor = std::min(share, std::max(min_pt / nominal, share * floor_share));
                p.scale = std::max(floor, share * room_x / width * 0.999);
                p.height = shaped[i].height * p.scale;
                if (shaped[i].width * p.scale > room_x) {
                    const int slot = static_cast<int>(i) == call_line ? 1 : -1;
                    const Shaped cut =
                        cut_to_fit(line.text, line.large, shaped[i], slot, room_x / p.scale, head);
                    g_object_unref(p.layout);
                    p.layout = cut.layout;
                    if (p.layout != nullptr) g_object_ref(p.layout);
                    p.height = cut.height * p.scale;
                }
            }
            total += p.height;
            lines.push_back(p);
        }
        // The lines from the top, in black, none past the label's edges.
        cairo_save(cr_);
        cairo_rectangle(cr_, left, top, sheet_.label_width * pt_per_mm, sheet_.label_height * pt_per_mm);
        cairo_clip(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        double y = top + pad_y_mm * pt_per_mm + std::max(0.0, (room_y - total) / 2);
        for (const Placed& p : lines) {
            if (p.layout != nullptr) {
                cairo_save(cr_);
                cairo_translate(cr_, left + pad_x_mm * pt_per_mm, y);
                cairo_scale(cr_, p.scale, p.scale);
                cairo_move_to(cr_, 0, 0);
                pango_cairo_show_layout(cr_, p.layout);
                cairo_restore(cr_);
                g_object_unref(p.layout);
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
    PangoFontDescription* fonts_[2] = {nullptr, nullptr};
    double ellipsis_width_[2] = {0, 0};
    std::unordered_map<std::string, Shaped> cache_[2];  // lines, large lines

    std::uint64_t clock_ = 0;
    std::vector<Shaped> shaped_;
    std::vector<Placed> placed_;
    PangoLayout* call_layouts_[2] = {nullptr, nullptr};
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
