// The labels of a sheet drawn into a PDF surface of the paper's true size.
// Each line is laid out at its size; a label too tall for its lines shrinks
// them all alike, a line too wide shrinks down to a floor, and what is still
// too wide there is cut after a whole grapheme cluster (so never inside a
// Thai cluster of letter, vowel and tone marks) and ends in an ellipsis.
// Lines are shaped once and kept with their glyphs for the labels that
// repeat them; a page's glyphs go to cairo in a few calls, drawn on a
// thread of their own while the next page is laid out.
#include "platform/labels/label_sheet.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// Space over each line but the first, as a share of the line's height, when
// the label has room for it: the font's own line height leaves none.
constexpr double leading = 0.25;
// Points between baselines taken for one.
constexpr double same_baseline = 0.05;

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

// One font's part of a shaped line, as cairo takes it: the glyphs placed
// as Pango's renderer places them, in points from the layout's top left
// corner at the nominal size, and the clusters that tie them to the text
// (the PDF's text is read back from them).
struct Run {
    cairo_scaled_font_t* font = nullptr;  // the run's font at the nominal size, the layout's
    int text_start = 0;                   // bytes of the layout's text
    int text_length = 0;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
};

// A line shaped at its nominal size, kept for the labels that repeat it (a
// country, a band, a QTH): with no hinting its width and height scale with
// the size, so one shaping serves every size the line is drawn at, and its
// glyphs, once placed, serve every label that shows it.
struct Shaped {
    PangoLayout* layout = nullptr;
    double width = 0;  // points at the nominal size
    double height = 0;
    std::uint64_t used = 0;
    // Made when the line is first drawn.
    bool placed = false;
    bool plain = true;  // every run goes into the page's glyph runs (else drawn by Pango)
    PangoRectangle ink{};
    std::vector<Run> runs;

    Shaped() = default;
    Shaped(const Shaped&) = delete;
    Shaped& operator=(const Shaped&) = delete;
    ~Shaped() {
        if (layout != nullptr) g_object_unref(layout);
    }
};
using ShapedPtr = std::shared_ptr<Shaped>;

// The glyphs of a column of a page in one font at one size, drawn in one
// call when the page ends: cairo's PDF surface spends much of its time on
// each drawing call and each clip, apart from its glyphs. (Down a column,
// no line goes on along the baseline of the line before it.)
struct GlyphBatch {
    cairo_scaled_font_t* nominal = nullptr;  // held
    double scale = 1;
    int column = 0;
    // The font at that size, and its twin a hair larger (see `show`), made
    // when needed; held.
    cairo_scaled_font_t* fonts[2] = {nullptr, nullptr};
    std::string text;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    struct LineEnd {
        std::size_t text, glyphs, clusters;
    };
    std::vector<LineEnd> line_ends;
};

// What cairo draws of a page: glyphs in one font a call, in order.
struct PageCalls {
    struct Call {
        cairo_scaled_font_t* font;  // held
        std::size_t text, text_size, glyphs, glyph_count, clusters, cluster_count;
        // One glyph for each printable ASCII letter: the font's own table
        // gives every glyph its letter, so cairo needs no text beside them.
        bool plain_ascii;
    };
    std::string text;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::vector<Call> calls;

    void clear() {
        for (const Call& c : calls) cairo_scaled_font_destroy(c.font);
        calls.clear();
        text.clear();
        glyphs.clear();
        clusters.clear();
    }
};

// The PDF surface and a thread of its own that draws the pages into it
// while the next page is laid out: cairo's PDF surface does the larger
// part of the work when a page ends. Only the writer's thread calls the
// sink; the surface's bytes wait for it here.
class Painter {
public:
    Painter(const Job& job, double width, double height, Sink sink) : sink_(sink) {
        surface_ = cairo_pdf_surface_create_for_stream(&Painter::produced, this, width, height);
        if (!job.title.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, job.title.c_str());
        if (!job.creator.empty())
            cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, job.creator.c_str());
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (auto& page : pages_) free_.push_back(&page);
        building_ = free_.back();
        free_.pop_back();
        thread_ = std::thread(&Painter::run, this);
    }

    ~Painter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        for (auto& page : pages_) page.clear();
        cairo_destroy(cr_);
        // Unfinished (a failed sink): what the surface still holds is dropped.
        cairo_surface_destroy(surface_);
    }

    // The context, for drawing on this thread: only while the painter waits.
    cairo_t* idle_context() {
        wait_for([this] { return queue_.empty() && !busy_; });
        return cr_;
    }

    // The page being laid out.
    PageCalls& page() { return *building_; }

    // The page as laid out goes to be drawn; the next one begins.
    void end_page() {
        wait_for([this] { return !free_.empty(); });
        std::lock_guard lock(mutex_);
        queue_.push_back(building_);
        building_ = free_.back();
        free_.pop_back();
        wake_.notify_all();
    }

    // The pages drawn and the document ended; false when the sink or cairo failed.
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        wake_.notify_all();
        wait_for([this] { return finished_; });
        thread_.join();
        send();
        return !failed_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }

    // What the surface wrote so far, to the sink; false once the sink failed.
    bool send() {
        {
            std::lock_guard lock(mutex_);
            sending_.swap(produced_);
        }
        if (!sending_.empty() && !failed_ && !sink_.write(sink_.context, sending_.data(), sending_.size()))
            failed_ = true;
        sending_.clear();
        return !failed_;
    }

    bool failed() const { return failed_; }

private:
    static constexpr std::size_t queue_depth = 2;

    static cairo_status_t produced(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<Painter*>(closure);
        if (self->failed_) return CAIRO_STATUS_WRITE_ERROR;
        {
            std::lock_guard lock(self->mutex_);
            self->produced_.append(reinterpret_cast<const char*>(data), length);
        }
        self->done_.notify_all();
        return CAIRO_STATUS_SUCCESS;
    }

    // Waits for `ready`, sending what the surface writes meanwhile.
    template <typename Ready>
    void wait_for(Ready ready) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!produced_.empty()) {
                lock.unlock();
                send();
                lock.lock();
                continue;
            }
            if (ready()) return;
            done_.wait(lock);
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty() || finishing_ || stopping_; });
            if (stopping_) return;
            if (!queue_.empty()) {
                PageCalls* page = queue_.front();
                busy_ = true;
                lock.unlock();
                paint(*page);
                page->clear();
                lock.lock();
                queue_.pop_front();
                free_.push_back(page);
                busy_ = false;
                done_.notify_all();
                continue;
            }
            lock.unlock();
            cairo_surface_finish(surface_);
            lock.lock();
            finished_ = true;
            done_.notify_all();
            return;
        }
    }

    void paint(const PageCalls& page) {
        for (const PageCalls::Call& c : page.calls) {
            cairo_set_scaled_font(cr_, c.font);
            if (c.plain_ascii) {
                cairo_show_glyphs(cr_, page.glyphs.data() + c.glyphs, static_cast<int>(c.glyph_count));
                continue;
            }
            cairo_show_text_glyphs(cr_, page.text.data() + c.text, static_cast<int>(c.text_size),
                                   page.glyphs.data() + c.glyphs, static_cast<int>(c.glyph_count),
                                   page.clusters.data() + c.clusters, static_cast<int>(c.cluster_count),
                                   cairo_text_cluster_flags_t{});
        }
        cairo_show_page(cr_);
    }

    Sink sink_;
    std::atomic<bool> failed_ = false;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::array<PageCalls, queue_depth + 1> pages_;
    PageCalls* building_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;  // for the painter: a page, the end
    std::condition_variable done_;  // for the writer: a page drawn, bytes, the end
    std::deque<PageCalls*> queue_;
    std::vector<PageCalls*> free_;
    bool busy_ = false;
    bool finishing_ = false;
    bool finished_ = false;
    bool stopping_ = false;
    std::string produced_;
    std::string sending_;
    std::thread thread_;
};

class SheetWriter final : public LabelWriter {
public:
    SheetWriter(const Job& job, Sink sink)
        : sheet_(*job.sheet),
          place_(job.start - 1),
          painter_(job, (sheet_.a4 ? a4_width : letter_width) * pt_per_mm,
                   (sheet_.a4 ? a4_height : letter_height) * pt_per_mm, sink) {
        context_ = pango_cairo_create_context(painter_.idle_context());
        // Outlines at their true size: no hinting, metrics that scale with
        // the size, glyphs placed where the font puts them.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);
        // The surface counts in points: a point of the font's size is one of
        // the page's (Pango's default takes 96 to the inch, a third larger).
        pango_cairo_context_set_resolution(context_, 72.0);
        const std::string families = std::string(sans_family) + ", " + thai_family;
        for (int large = 0; large < 2; ++large) {
            fonts_[large] = pango_font_description_from_string(families.c_str());
            if (large) pango_font_description_set_weight(fonts_[large], PANGO_WEIGHT_BOLD);
            pango_font_description_set_size(fonts_[large],
                                            static_cast<gint>((large ? large_pt : line_pt) * PANGO_SCALE));
            ellipsis_width_[large] = shape(ellipsis, large != 0)->width;
        }
    }

    ~SheetWriter() override {
        drop_batches();
        shaped_.clear();
        placed_.clear();
        cache_[0].clear();
        cache_[1].clear();
        call_lines_[0].reset();
        call_lines_[1].reset();
        for (PangoFontDescription* font : fonts_) pango_font_description_free(font);
        g_object_unref(context_);
        pango_cairo_font_map_set_default(nullptr);
    }

    bool add(const Label& label) override {
        if (!painter_.send()) return false;
        if (place_ == sheet_.per_sheet()) {
            end_page();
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
        column_ = column;
        draw(label, (sheet_.left_margin + column * sheet_.across) * pt_per_mm,
             (sheet_.top_margin + row * sheet_.down) * pt_per_mm);
        return !painter_.failed();
    }

    bool finish() override {
        if (page_open_) end_page();
        page_open_ = false;
        return painter_.finish();
    }

    int sheets() const override { return sheets_; }

private:
    static constexpr std::size_t cache_size = 4096;

    PangoLayout* new_layout(bool large) {
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_font_description(layout, fonts_[large]);
        return layout;
    }

    // The line shaped at its nominal size. Lines that repeat from card to
    // card come from the cache, the least used half of which goes when it
    // is full; a call sign, nearly always a card's own, is shaped in one of
    // two lines kept for it (`slot`), so it pushes nothing out.
    ShapedPtr shape(const std::string& text, bool large, int slot = -1) {
        if (large && slot >= 0) {
            ShapedPtr& line = call_lines_[slot];
            if (!line) {
                line = std::make_shared<Shaped>();
                line->layout = new_layout(true);
            }
            measure(*line, text);
            return line;
        }
        ++clock_;
        auto& cache = cache_[large];
        if (auto found = cache.find(text); found != cache.end()) {
            found->second->used = clock_;
            return found->second;
        }
        if (cache.size() >= cache_size) {
            std::vector<std::uint64_t> ages;
            ages.reserve(cache.size());
            for (const auto& [k, v] : cache) ages.push_back(v->used);
            std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2),
                             ages.end());
            const std::uint64_t cut = ages[ages.size() / 2];
            std::erase_if(cache, [cut](const auto& entry) { return entry.second->used < cut; });
        }
        auto line = std::make_shared<Shaped>();
        line->layout = new_layout(large);
        measure(*line, text);
        line->used = clock_;
        return cache.emplace(text, std::move(line)).first->second;
    }

    static void measure(Shaped& line, const std::string& text) {
        pango_layout_set_text(line.layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(line.layout, nullptr, &logical);
        line.width = static_cast<double>(logical.width) / PANGO_SCALE;
        line.height = static_cast<double>(logical.height) / PANGO_SCALE;
        line.placed = false;
    }

    // The line's glyphs where Pango's cairo renderer puts them for a layout
    // drawn at 0,0, with the clusters it gives cairo; a line with a run that
    // the renderer draws otherwise (a missing glyph's box, right to left
    // text, a vertical baseline) is left to the renderer.
    static void place(Shaped& line) {
        if (line.placed) return;
        line.placed = true;
        line.plain = true;
        line.runs.clear();
        pango_layout_get_extents(line.layout, &line.ink, nullptr);
        PangoLayoutIter* iter = pango_layout_get_iter(line.layout);
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(iter, nullptr, &extents);
        const int baseline = pango_layout_iter_get_baseline(iter);
        PangoLayoutLine* layout_line = pango_layout_iter_get_line_readonly(iter);
        pango_layout_iter_free(iter);
        const char* text = pango_layout_get_text(line.layout);
        int x_off = 0;
        for (GSList* l = layout_line != nullptr ? layout_line->runs : nullptr; l != nullptr; l = l->next) {
            auto* item = static_cast<PangoGlyphItem*>(l->data);
            PangoFont* font = item->item->analysis.font;
            if ((item->item->analysis.level & 1) != 0 ||
                (item->item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) != 0 ||
                !PANGO_IS_CAIRO_FONT(font)) {
                line.plain = false;
                return;
            }
            Run run;
            run.font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
            if (run.font == nullptr || cairo_scaled_font_status(run.font) != CAIRO_STATUS_SUCCESS) {
                line.plain = false;
                return;
            }
            x_off += item->start_x_offset;
            const double base_x = static_cast<double>(extents.x + x_off) / PANGO_SCALE;
            const double base_y = static_cast<double>(baseline - item->y_offset) / PANGO_SCALE;
            const PangoGlyphString* glyphs = item->glyphs;
            int x_position = 0;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& gi = glyphs->glyphs[i];
                if (gi.glyph != PANGO_GLYPH_EMPTY) {
                    if ((gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
                        line.plain = false;
                        return;
                    }
                    const double x =
                        base_x + static_cast<double>(x_position + gi.geometry.x_offset) / PANGO_SCALE;
                    const double y = gi.geometry.y_offset == 0
                                         ? base_y
                                         : base_y + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
                    run.glyphs.push_back({gi.glyph, x, y});
                }
                x_position += gi.geometry.width;
            }
            PangoGlyphItemIter clusters;
            if (pango_glyph_item_iter_init_start(&clusters, item, text)) {
                do {
                    int count = clusters.end_glyph - clusters.start_glyph;
                    for (int i = clusters.start_glyph; i < clusters.end_glyph; ++i)
                        if (glyphs->glyphs[i].glyph == PANGO_GLYPH_EMPTY) --count;
                    run.clusters.push_back({clusters.end_index - clusters.start_index, count});
                } while (pango_glyph_item_iter_next_cluster(&clusters));
            }
            run.text_start = item->item->offset;
            run.text_length = item->item->length;
            line.runs.push_back(std::move(run));
            x_off += pango_glyph_string_get_width(item->glyphs) + item->end_x_offset;
        }
    }

    // The longest start of the line that fits `room` (points at the nominal
    // size) with an ellipsis after it, cut where a grapheme cluster ends, so
    // never inside a Thai cluster; null when not even the ellipsis fits.
    ShapedPtr cut_to_fit(const std::string& text, bool large, const Shaped& whole, int slot, double room,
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
            ShapedPtr cut = shape(head, large, slot);
            if (cut->width <= room) return cut;
            if (n == 0) {
                head.clear();
                return nullptr;
            }
        }
    }

    struct Placed {
        ShapedPtr line;  // null: nothing to draw
        double scale;    // of the nominal size
        double height;   // points, drawn
        double top = 0;  // of its layout on the page
    };

    void draw(const Label& label, double left, double top) {
        if (label.lines.empty()) return;
        const double room_x = (sheet_.label_width - 2 * pad_x_mm) * pt_per_mm;
        const double room_y = (sheet_.label_height - 2 * pad_y_mm) * pt_per_mm;
        std::vector<ShapedPtr>& shaped = shaped_;
        shaped.clear();
        double total = 0;
        // The first large line, the call sign, in the lines kept for it;
        // any other in the cache (held here while a later line's shaping
        // pushes it out).
        int call_line = -1;
        for (const Line& line : label.lines) {
            int slot = -1;
            if (line.large && call_line < 0) {
                call_line = static_cast<int>(shaped.size());
                slot = 0;
            }
            shaped.push_back(shape(line.text, line.large, slot));
            total += shaped.back()->height;
        }
        // A label too short for its lines shrinks them all alike.
        const double share = total > room_y ? room_y / total * 0.999 : 1.0;
        std::vector<Placed>& lines = placed_;
        lines.clear();
        total = 0;
        std::string head;
        for (std::size_t i = 0; i < shaped.size(); ++i) {
            const Line& line = label.lines[i];
            Placed p{shaped[i], share, shaped[i]->height * share};
            const double width = shaped[i]->width * share;
            if (width > room_x) {
                // Shrunk to fit, but not past the floor; cut at the floor.
                const double nominal = line.large ? large_pt : line_pt;
                const double floor = std::min(share, std::max(min_pt / nominal, share * floor_share));
                p.scale = std::max(floor, share * room_x / width * 0.999);
                p.height = shaped[i]->height * p.scale;
                if (shaped[i]->width * p.scale > room_x) {
                    const int slot = static_cast<int>(i) == call_line ? 1 : -1;
                    p.line = cut_to_fit(line.text, line.large, *shaped[i], slot, room_x / p.scale, head);
                    p.height = p.line ? p.line->height * p.scale : 0;
                }
            }
            total += p.height;
            lines.push_back(std::move(p));
        }
        // The space between lines out of what room is left, all alike, so
        // that it never makes a line smaller.
        double wanted = 0;
        bool first = true;
        for (const Placed& p : lines) {
            if (p.height <= 0) continue;
            if (!first) wanted += leading * p.height;
            first = false;
        }
        const double spread = wanted > 0 ? std::clamp((room_y - total) / wanted, 0.0, 1.0) : 0.0;
        total += spread * wanted;
        // The lines from the top, in black, none past the label's edges:
        // into the page's glyph runs when every glyph's ink lies inside the
        // label, else drawn at once inside the label's clip by Pango, the
        // painter waiting.
        const double x = left + pad_x_mm * pt_per_mm;
        const double right = left + sheet_.label_width * pt_per_mm;
        const double bottom = top + sheet_.label_height * pt_per_mm;
        double y = top + pad_y_mm * pt_per_mm + std::max(0.0, (room_y - total) / 2);
        first = true;
        for (Placed& p : lines) {
            if (p.height <= 0) continue;
            if (!first) y += spread * leading * p.height;
            first = false;
            p.top = y;
            y += p.height;
        }
        bool batched = true;
        for (const Placed& p : lines) {
            if (p.line) {
                const double y = p.top;
                place(*p.line);
                const PangoRectangle& ink = p.line->ink;
                const double s = p.scale / PANGO_SCALE;
                batched = batched && p.line->plain &&
                          (ink.width == 0 || ink.height == 0 ||
                           (x + s * ink.x >= left && x + s * (ink.x + ink.width) <= right &&
                            y + s * ink.y >= top && y + s * (ink.y + ink.height) <= bottom));
            }
        }
        if (batched) {
            for (const Placed& p : lines)
                if (p.line) add_runs(*p.line, p.scale, x, p.top);
            return;
        }
        cairo_t* cr = painter_.idle_context();
        cairo_save(cr);
        cairo_rectangle(cr, left, top, sheet_.label_width * pt_per_mm, sheet_.label_height * pt_per_mm);
        cairo_clip(cr);
        for (const Placed& p : lines) {
            if (p.line) {
                cairo_save(cr);
                cairo_translate(cr, x, p.top);
                cairo_scale(cr, p.scale, p.scale);
                cairo_move_to(cr, 0, 0);
                pango_cairo_show_layout(cr, p.line->layout);
                cairo_restore(cr);
            }
        }
        cairo_restore(cr);
    }

    // The line's glyphs at `scale` with its layout's top left corner at x, y,
    // put where cairo would put them under that translation and scale. A
    // line of one font joins the page's glyphs in that font; one of more
    // fonts is drawn now, its runs one after the other, since a PDF reader
    // makes its words from glyphs that follow each other in the page.
    void add_runs(const Shaped& line, double scale, double x, double y) {
        const char* text = pango_layout_get_text(line.layout);
        bool line_start = true;
        for (const Run& run : line.runs) {
            GlyphBatch& page = batch_for(run.font, scale, column_);
            GlyphBatch& batch = line.runs.size() == 1 ? page : now_;
            batch.text.append(text + run.text_start, static_cast<std::size_t>(run.text_length));
            for (const cairo_glyph_t& g : run.glyphs)
                batch.glyphs.push_back({g.index, scale * g.x + x, scale * g.y + y});
            batch.clusters.insert(batch.clusters.end(), run.clusters.begin(), run.clusters.end());
            if (&batch == &page) {
                page.line_ends.push_back({page.text.size(), page.glyphs.size(), page.clusters.size()});
                continue;
            }
            show(page, now_.text.data(), now_.text.size(), now_.glyphs.data(), now_.glyphs.size(),
                 now_.clusters.data(), now_.clusters.size(), line_start);
            line_start = false;
            now_.text.clear();
            now_.glyphs.clear();
            now_.clusters.clear();
        }
    }

    GlyphBatch& batch_for(cairo_scaled_font_t* nominal, double scale, int column) {
        for (GlyphBatch& b : batches_)
            if (b.nominal == nominal && b.scale == scale && b.column == column) return b;
        if (spare_.empty()) spare_.emplace_back();
        GlyphBatch& b = batches_.emplace_back(std::move(spare_.back()));
        spare_.pop_back();
        b.nominal = cairo_scaled_font_reference(nominal);
        b.scale = scale;
        b.column = column;
        b.fonts[0] = scale == 1 ? cairo_scaled_font_reference(nominal) : scaled(nominal, scale);
        return b;
    }

    static cairo_scaled_font_t* scaled(cairo_scaled_font_t* nominal, double scale) {
        cairo_matrix_t font_matrix, ctm;
        cairo_scaled_font_get_font_matrix(nominal, &font_matrix);
        cairo_scaled_font_get_ctm(nominal, &ctm);
        cairo_matrix_scale(&font_matrix, scale, scale);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_get_font_options(nominal, options);
        cairo_scaled_font_t* font =
            cairo_scaled_font_create(cairo_scaled_font_get_font_face(nominal), &font_matrix, &ctm, options);
        cairo_font_options_destroy(options);
        return font;
    }

    // Glyphs in the batch's font. A PDF text object places each glyph after
    // the one before it, by the widths the font has in the file (rounded), so
    // a line that goes on where another one stopped, on the same baseline,
    // would take the other one's rounding along: each line begins at its own
    // place instead, cairo choosing that when the baseline or the size
    // changes. Where the baseline does not, the batch's twin font, too close
    // to the font to show any other size, changes the size.
    void show(GlyphBatch& b, const char* text, std::size_t text_size, const cairo_glyph_t* glyphs,
              std::size_t glyph_count, const cairo_text_cluster_t* clusters, std::size_t cluster_count,
              bool line_start) {
        if (glyph_count == 0) return;
        cairo_scaled_font_t* font = b.fonts[0];
        if (line_start && std::abs(glyphs[0].y - last_y_) < same_baseline) {
            cairo_matrix_t scale;
            cairo_scaled_font_get_scale_matrix(font, &scale);
            if (scale.xx == last_scale_.xx && scale.yx == last_scale_.yx && scale.xy == last_scale_.xy &&
                scale.yy == last_scale_.yy) {
                if (b.fonts[1] == nullptr) b.fonts[1] = scaled(b.nominal, b.scale * (1 + 1e-9));
                font = b.fonts[1];
            }
        }
        PageCalls& page = painter_.page();
        bool plain_ascii = glyph_count == text_size && cluster_count == text_size;
        for (std::size_t i = 0; i < text_size && plain_ascii; ++i)
            plain_ascii = text[i] >= 0x20 && text[i] < 0x7F && clusters[i].num_bytes == 1 &&
                          clusters[i].num_glyphs == 1;
        page.calls.push_back({cairo_scaled_font_reference(font), page.text.size(), text_size,
                              page.glyphs.size(), glyph_count, page.clusters.size(), cluster_count,
                              plain_ascii});
        page.text.append(text, text_size);
        page.glyphs.insert(page.glyphs.end(), glyphs, glyphs + glyph_count);
        page.clusters.insert(page.clusters.end(), clusters, clusters + cluster_count);
        cairo_scaled_font_get_scale_matrix(font, &last_scale_);
        last_y_ = glyphs[glyph_count - 1].y;
    }

    // A batch in runs of lines that never go on along a baseline.
    void show(GlyphBatch& b) {
        GlyphBatch::LineEnd start{0, 0, 0};
        const std::size_t lines = b.line_ends.size();
        for (std::size_t i = 0; i < lines; ++i) {
            const GlyphBatch::LineEnd& end = b.line_ends[i];
            bool cut = i + 1 == lines;
            if (!cut && end.glyphs > start.glyphs && b.line_ends[i + 1].glyphs > end.glyphs)
                cut = std::abs(b.glyphs[end.glyphs].y - b.glyphs[end.glyphs - 1].y) < same_baseline;
            if (!cut) continue;
            show(b, b.text.data() + start.text, end.text - start.text, b.glyphs.data() + start.glyphs,
                 end.glyphs - start.glyphs, b.clusters.data() + start.clusters, end.clusters - start.clusters,
                 true);
            start = end;
        }
    }

    void end_page() {
        for (GlyphBatch& b : batches_) show(b);
        drop_batches();
        painter_.end_page();
        last_y_ = -1e9;
    }

    // The batches' fonts let go, their room kept for the next page's.
    void drop_batches() {
        for (GlyphBatch& b : batches_) {
            for (cairo_scaled_font_t*& font : b.fonts) {
                cairo_scaled_font_destroy(font);
                font = nullptr;
            }
            cairo_scaled_font_destroy(b.nominal);
            b.nominal = nullptr;
            b.text.clear();
            b.glyphs.clear();
            b.clusters.clear();
            b.line_ends.clear();
            spare_.push_back(std::move(b));
        }
        batches_.clear();
    }

    const Sheet& sheet_;
    int place_;
    int sheets_ = 0;
    bool page_open_ = false;
    Painter painter_;
    PangoContext* context_ = nullptr;
    PangoFontDescription* fonts_[2] = {nullptr, nullptr};
    double ellipsis_width_[2] = {0, 0};
    std::unordered_map<std::string, ShapedPtr> cache_[2];  // lines, large lines
    std::uint64_t clock_ = 0;
    std::vector<ShapedPtr> shaped_;
    std::vector<Placed> placed_;
    ShapedPtr call_lines_[2];
    std::vector<GlyphBatch> batches_;
    std::vector<GlyphBatch> spare_;
    int column_ = 0;  // of the label being drawn
    GlyphBatch now_;  // a run of a line of more fonts, drawn at once
    // What the last glyphs drawn were drawn with, and their baseline.
    cairo_matrix_t last_scale_{};
    double last_y_ = -1e9;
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
