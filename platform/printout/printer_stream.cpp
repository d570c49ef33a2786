#include "platform/printout/printer_stream.h"

#include <algorithm>
#include <cstdio>

namespace plat::printout {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t form_feed = 0x0C;
constexpr int bit_image_mode = 38;

std::string where(std::size_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "offset %zu (0x%zX): ", offset, offset);
    return text;
}

std::string byte_name(std::uint8_t b) {
    char text[32];
    if (b >= 33 && b <= 126)
        std::snprintf(text, sizeof text, "0x%02X ('%c')", b, b);
    else
        std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// How the head keeps the sheets: all of them, none (a first pass that only
// reads the stream through), or each given out once the paper has left it.
enum class Keep { all, none, passing };

class Head {
public:
    Head(std::span<const std::uint8_t> stream, Keep keep, const SheetSink* sink = nullptr)
        : in_(stream), keep_(keep), sink_(sink) {}

    Printout run() {
        while (at_ < in_.size()) {
            const std::size_t start = at_;
            start_ = start;
            const std::uint8_t b = in_[at_++];
            if (b == line_feed) {
                y_ += spacing_;
                x_ = margin_;
                paper_moved(start);
            } else if (b == carriage_return) {
                x_ = margin_;
            } else if (b == form_feed) {
                y_ = (y_ / page_length + 1) * page_length;
                x_ = margin_;
                paper_moved(start);
            } else if (b == esc) {
                command(start);
            } else {
                throw StreamError(
                    start, "byte " + byte_name(b) +
                               " is neither a command nor image data; text is not printed by this tool");
            }
        }
        // A sheet counts once the paper has moved into it or a dot is on it.
        int sheets = static_cast<int>(y_ / page_length + (y_ % page_length != 0 ? 1 : 0));
        if (!out_.inked.empty()) sheets = std::max(sheets, out_.inked.rbegin()->first + 1);
        sheets = std::max(sheets, inked_up_to_);
        out_.page_count = sheets;
        if (keep_ == Keep::passing) give_out_before(sheets);
        return std::move(out_);
    }

private:
    // No stream of ours runs to so many sheets; a longer one is refused
    // before it fills a disk with pictures.
    void paper_moved(std::size_t start) {
        if (y_ / page_length >= max_sheets)
            throw StreamError(start, "the paper runs past " + std::to_string(max_sheets) + " sheets");
        // A band reaches at most 24 needles below the head: a sheet above
        // the head's sheet has all its dots.
        if (keep_ == Keep::passing) give_out_before(static_cast<int>(y_ / page_length));
    }

    void give_out_before(int sheet) {
        static const Sheet blank;
        for (; given_ < sheet; ++given_) {
            const auto it = out_.inked.find(given_);
            (*sink_)(given_, it == out_.inked.end() ? blank : it->second);
            if (it != out_.inked.end()) out_.inked.erase(it);
        }
    }

    std::uint8_t take(std::size_t start, const char* what) {
        if (at_ >= in_.size()) throw StreamError(start, std::string("the stream ends inside ") + what);
        return in_[at_++];
    }

    void command(std::size_t start) {
        const std::uint8_t c = take(start, "an ESC command");
        switch (c) {
            case 'l': {
                const bool at_line_start = x_ == margin_;
                margin_ = take(start, "ESC l (left margin)") * margin_unit;
                if (at_line_start) x_ = margin_;
                break;
            }
            case '3':
                spacing_ = take(start, "ESC 3 (line spacing)");
                break;
            case '2':
                spacing_ = default_line_spacing;
                break;
            case '<':  // unidirectional printing: the dots land where they would anyway
                break;
            case '*':
                bit_image(start);
                break;
            default:
                throw StreamError(start, "unknown command ESC " + byte_name(c));
        }
    }

    void bit_image(std::size_t start) {
        const int mode = take(start, "ESC * (bit image)");
        const int low = take(start, "ESC * (bit image)");
        const int high = take(start, "ESC * (bit image)");
        if (mode != bit_image_mode)
            throw StreamError(start, "bit image mode " + std::to_string(mode) +
                                         " is not read; only mode 38 (24 needles, 90 columns to the inch)");
        const std::size_t columns = static_cast<std::size_t>(low) + 256 * static_cast<std::size_t>(high);
        const std::size_t bytes = 3 * columns;
        if (in_.size() - at_ < bytes)
            throw StreamError(start, "the stream ends inside a bit image of " + std::to_string(columns) +
                                         " columns: " + std::to_string(in_.size() - at_) + " of its " +
                                         std::to_string(bytes) + " bytes are there");
        for (std::size_t j = 0; j < columns; ++j) {
            const std::uint8_t* column = &in_[at_ + 3 * j];
            for (int needle = 0; needle < needles; ++needle) {
                if (column[needle / 8] & (0x80 >> (needle % 8))) dot(x_, y_ + needle);
            }
            x_ += column_width;
        }
        at_ += bytes;
    }

    void dot(long x, long y) {
        for (int i = 0; i < column_width; ++i, ++x) {
            if (x >= page_width) {
                ++out_.dots_off_paper;
                continue;
            }
            const int page = static_cast<int>(y / page_length);
            const auto row = static_cast<std::size_t>(y % page_length);
            inked_up_to_ = std::max(inked_up_to_, page + 1);
            if (keep_ == Keep::none) continue;
            if (keep_ == Keep::all && out_.inked.size() >= max_held_sheets && !out_.inked.count(page))
                throw StreamError(
                    start_, "more than " + std::to_string(max_held_sheets) +
                                " sheets with dots at once; the printout tool prints it sheet by sheet");
            out_.inked[page].dots[row * page_width + static_cast<std::size_t>(x)] = 1;
        }
    }

    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
    long x_ = 0;  // 1/180 inch from the paper's left edge
    long y_ = 0;  // 1/180 inch from the top of the first sheet
    long margin_ = 0;
    int spacing_ = default_line_spacing;
    Keep keep_;
    const SheetSink* sink_;
    std::size_t start_ = 0;  // where the byte being read began
    int given_ = 0;          // sheets given out so far
    int inked_up_to_ = 0;    // one past the last sheet with a dot
    Printout out_;
};

}  // namespace

StreamError::StreamError(std::size_t at, const std::string& message)
    : std::runtime_error(where(at) + message), offset(at) {}

bool Printout::dot(int page, int x, int y) const {
    if (x < 0 || y < 0 || x >= page_width || y >= page_length) return false;
    const auto it = inked.find(page);
    return it != inked.end() && it->second.dots[static_cast<std::size_t>(y) * page_width + x] != 0;
}

Printout print(std::span<const std::uint8_t> stream) { return Head(stream, Keep::all).run(); }

Printout print_sheets(std::span<const std::uint8_t> stream, const SheetSink& sheet) {
    // The whole stream is read through first, so that nothing is given out
    // of a stream that is refused further on.
    Printout summary = Head(stream, Keep::none).run();
    Head(stream, Keep::passing, &sheet).run();
    return summary;
}

namespace {

// How many argument bytes follow ESC and the command byte. A command the
// renderer does not know takes none here; the renderer refuses it anyway.
std::size_t command_arguments(std::uint8_t c) { return c == 'l' || c == '3' ? 1 : 0; }

}  // namespace

void PageCutter::feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& pages) {
    for (const std::uint8_t b : bytes) {
        page_.push_back(b);
        switch (state_) {
            case State::text:
                if (b == esc)
                    state_ = State::command;
                else if (b == form_feed)
                    pages.push_back(take_started());
                break;
            case State::command:
                if (b == '*') {
                    state_ = State::image_head;
                    head_count_ = 0;
                } else {
                    left_ = command_arguments(b);
                    state_ = left_ > 0 ? State::arguments : State::text;
                }
                break;
            case State::arguments:
                if (--left_ == 0) state_ = State::text;
                break;
            case State::image_head:
                head_[head_count_++] = b;
                if (head_count_ == 3) {
                    left_ =
                        3 * (static_cast<std::size_t>(head_[1]) + 256 * static_cast<std::size_t>(head_[2]));
                    state_ = left_ > 0 ? State::image : State::text;
                }
                break;
            case State::image:
                if (--left_ == 0) state_ = State::text;
                break;
        }
    }
}

std::vector<std::uint8_t> PageCutter::take_started() {
    std::vector<std::uint8_t> page;
    page.swap(page_);
    state_ = State::text;
    return page;
}

}  // namespace plat::printout
