// Reads the byte stream our programs send to a 24-needle printer and lays its
// dots out on paper: positions are in 1/180 inch, one needle's pitch. Used by
// the printout tool and by the printer devices that print on a desktop printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat::printout {

inline constexpr int dots_per_inch = 180;
inline constexpr int page_width = 1530;          // 8.5 inches
inline constexpr int page_length = 1980;         // 11 inches of continuous paper per sheet
inline constexpr int default_line_spacing = 30;  // 1/6 inch
inline constexpr int column_width = 2;           // bit image mode 38: 90 columns to the inch
inline constexpr int needles = 24;
inline constexpr int margin_unit = 18;  // ESC l counts characters of 10 to the inch
// A stream whose paper runs further is refused.
inline constexpr long max_sheets = 10000;
// print() holds at most this many sheets with dots; print_sheets() holds two.
inline constexpr std::size_t max_held_sheets = 64;

struct StreamError : std::runtime_error {
    StreamError(std::size_t at, const std::string& message);
    std::size_t offset;
};

struct Sheet {
    std::vector<std::uint8_t> dots =
        std::vector<std::uint8_t>(static_cast<std::size_t>(page_width) * page_length);
};

struct Printout {
    int page_count = 0;
    std::map<int, Sheet> inked;      // only the sheets that have a dot
    std::size_t dots_off_paper = 0;  // past the right edge of the sheet

    bool dot(int page, int x, int y) const;
};

// Throws StreamError at the first byte it cannot read; nothing is guessed.
Printout print(std::span<const std::uint8_t> stream);

// The same sheet by sheet, for streams of many pages: `sheet` gets every
// sheet in order (blank ones too) once the paper has left it, and nothing
// when the stream is refused. Returns the page count and the dots off the
// paper, with no sheets in it.
using SheetSink = std::function<void(int page, const Sheet& sheet)>;
Printout print_sheets(std::span<const std::uint8_t> stream, const SheetSink& sheet);

// Cuts a stream that arrives in pieces into pages at its form feeds. A 0x0C
// inside a command's arguments or a bit image is data, not a page end, so
// the cutter follows the commands as the printer would.
class PageCutter {
public:
    // Takes bytes; every page they complete (its bytes up to and with the
    // form feed) is appended to `pages`.
    void feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& pages);
    // The bytes of the page begun and not yet ended.
    const std::vector<std::uint8_t>& started() const { return page_; }
    // Hands the started page over and begins afresh.
    std::vector<std::uint8_t> take_started();

private:
    enum class State { text, command, arguments, image_head, image };
    std::vector<std::uint8_t> page_;
    State state_ = State::text;
    std::size_t left_ = 0;  // argument or image bytes still to come
    std::uint8_t head_[3]{};
    int head_count_ = 0;
};

}  // namespace plat::printout
