// Renders the letter set of both programs side by side, enlarged, with the
// code number over each glyph, so that a person can review the font; under
// them each letter and sign of the letter set with its Unicode code point
// and name, so that a reader can check every glyph against its character.
//
//   glyphsheet [FILE.png] [--scale=N]      (default glyphsheet.png, scale 4)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/letters/letters.h"
#include "common/screen/text.h"
#include "platform/core/framebuffer.h"
#include "platform/core/screenshot.h"
#include "tools/support/tool_options.h"

namespace {

constexpr int gap = 16;  // between the two charts

// The list of names: two columns of rows, each the glyph in its cell (marks
// over a blank one) and "161 U+0E01 ko kai".
constexpr int name_columns = 2;
constexpr int name_row_height = 32;
constexpr int name_column_width = 472;
constexpr int name_glyph_x = 8;  // room for SARA AM reaching left
constexpr int name_text_x = 32;

// Rounds up, so that an odd count still fits: 5 letters need (5 + 1) / 2 = 3 rows. The sheet's
// height and the placing in draw_names both rest on this value.
int name_rows() { return (static_cast<int>(std::size(letters::table)) + name_columns - 1) / name_columns; }

// Fills the list column by column in order of code number. With 5 letters, and so 3 rows, entries
// 0 to 2 go down the left column, and entries 3 and 4 start again at the top, 472 pixels to the
// right.
void draw_names(plat::Framebuffer& sheet, int y0) {
    std::vector<letters::Letter> list(std::begin(letters::table), std::end(letters::table));
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int x = static_cast<int>(i) / name_rows() * name_column_width;
        const int y = y0 + static_cast<int>(i) % name_rows() * name_row_height + 10;
        // The blank cell goes down before the glyph, because what is drawn later covers it; the
        // other way round it would hide strokes.
        sheet.set_colour(1);
        for (int row = 3; row <= 11; ++row)
            screen::plot_hrun(sheet, x + name_glyph_x + 1, x + name_glyph_x + 7, y + row);
        sheet.set_colour(15);
        screen::draw_glyph_art(sheet, screen::GlyphSet::record_manager, list[i].code, x + name_glyph_x, y);
        sheet.set_colour(11);
        const std::string label = std::to_string(list[i].code) + " " +
                                  letters::code_point_name(list[i].unicode) + " " + std::string(list[i].name);
        screen::draw_text(sheet, x + name_text_x, y, label);
    }
}

// Copies each pixel, colour 0 included, with the chart's left edge at column x0 and its top at the
// sheet's top. The sheet must be at least x0 plus the chart's width wide, which main sees to.
void copy_chart(const plat::Framebuffer& chart, plat::Framebuffer& sheet, int x0) {
    const auto& pixels = chart.page(0);
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x)
            sheet.put_pixel(x0 + x, y, pixels[static_cast<std::size_t>(y) * chart.width() + x]);
}

// Every screen pixel becomes a scale x scale block; thin grey lines part the
// slots of the charts.
void enlarge(const plat::Framebuffer& sheet, plat::Framebuffer& big, int scale, int chart_h) {
    const auto& pixels = sheet.page(0);
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const int c = pixels[static_cast<std::size_t>(y) * sheet.width() + x];
            // Blank pixels are passed over, which relies on the big picture starting out as colour
            // 0. At scale 4 a set pixel at (3, 2) fills columns 12 to 15 and rows 8 to 11.
            if (c == 0) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) big.put_pixel(x * scale + dx, y * scale + dy, c);
        }
    const int chart_w = screen::chart_width();
    for (int chart = 0; chart < 2; ++chart) {
        // Must match the offset main gives copy_chart, or the lines would miss the second chart's
        // slots.
        const int x0 = chart * (chart_w + gap);
        // One line more than there are columns, so that the last slot is closed on its right too.
        for (int col = 0; col <= screen::chart_columns; ++col) {
            // Only the position is scaled: the line stays one PNG pixel wide. It comes after the
            // enlarging and goes only over colour 0, so it does not cut through strokes.
            const int x = (x0 + col * screen::chart_slot_width) * scale;
            for (int y = screen::chart_title_height * scale; y < chart_h * scale; ++y)
                if (big.get_pixel(x, y) == 0) big.put_pixel(x, y, 8);
        }
        // Stops at chart_h, which keeps the lines out of the list of names below.
        for (int y = screen::chart_title_height; y < chart_h; y += screen::chart_slot_height)
            for (int x = x0 * scale; x < (x0 + chart_w) * scale; ++x)
                if (big.get_pixel(x, y * scale) == 0) big.put_pixel(x, y * scale, 8);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr tools::ToolCommand tool{
        "glyphsheet", "usage: glyphsheet [FILE.png] [--scale=N]",
        "Draws the letter set of both programs on one sheet, for people to look at,\n"
        "with each letter's and sign's Unicode code point and name under the charts\n"
        "(glyphsheet.png unless FILE.png is given).\n"
        "  --scale=N      each pixel as N x N PNG pixels (1 to 16; 4 unless given)\n"};
    std::vector<std::string> args(argv, argv + argc);
    if (const std::optional<int> ended = tools::common_options(tool, args, std::cout)) return *ended;
    std::string out = "glyphsheet.png";
    int scale = 4;
    bool named = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.starts_with("--scale=")) {
            const std::string value = arg.substr(8);
            // At most two digits reach stoi, so it cannot throw; anything else becomes 0 and fails
            // the range check. So 16 passes, while 17, 016 and an empty value are refused.
            const bool digits = !value.empty() && value.size() <= 2 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            scale = digits ? std::stoi(value) : 0;
            if (scale < 1 || scale > 16)
                return tools::refuse(tool, "--scale takes 1 to 16, not '" + value + "'", std::cerr);
        } else if (tools::is_option(arg)) {
            return tools::refuse(tool, "unknown option " + arg, std::cerr);
        } else if (named) {
            return tools::refuse(tool, "one picture at a time", std::cerr);
        } else {
            out = arg;
            // Kept apart from out, which starts with the default name and so cannot tell whether
            // one was given.
            named = true;
        }
    }

    const int chart_w = screen::chart_width();
    // Both charts get the taller one's height, so the list starts below either.
    const int chart_h = std::max(screen::chart_height(screen::GlyphSet::record_manager),
                                 screen::chart_height(screen::GlyphSet::converter));
    const int names_h = name_rows() * name_row_height + gap;
    plat::Framebuffer sheet(std::max(2 * chart_w + gap, name_columns * name_column_width), chart_h + names_h);
    for (int i = 0; i < 2; ++i) {
        const auto set = i == 0 ? screen::GlyphSet::record_manager : screen::GlyphSet::converter;
        // Each chart is drawn on a framebuffer of its own, since draw_glyph_chart is given no
        // position, and then copied into place.
        plat::Framebuffer chart(chart_w, chart_h);
        screen::draw_glyph_chart(chart, set);
        copy_chart(chart, sheet, i * (chart_w + gap));
    }

    draw_names(sheet, chart_h + gap);

    plat::Framebuffer big(sheet.width() * scale, sheet.height() * scale);
    enlarge(sheet, big, scale, chart_h);
    std::string error;
    if (!plat::write_screenshot(big, out, error)) {
        std::fprintf(stderr, "glyphsheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
