/*
 * Turns a picture of colour indices into the bytes of a screen-image file and back. encode writes
 * a 42-byte header, then one strip of fixed size per row; decode checks the header and the total
 * length before it touches a strip, then rebuilds the rows. Both take their sizes from the same
 * constexpr helpers, so a change to the layout must be matched in both directions. Bad input ends
 * in a ToolError, not in a partial result.
 */
#include "tools/support/fig_format.h"

#include <string>

#include "tools/support/tool_error.h"

namespace tools::fig {

namespace {

// Words go out low byte first: 326, or 0x146, becomes 46 01. Bits above the low sixteen are
// dropped.
void put_u16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// There is no bounds check here: at + 1 must lie inside the span, which decode settles by checking
// lengths first.
unsigned get_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (unsigned{bytes[at + 1]} << 8);
}

// The plane of weight 8 is stored first. Colour 10, which is 8 + 2, sets its bit in the first and
// third planes.
constexpr int plane_values[4] = {8, 4, 2, 1};

}  // namespace

std::vector<std::uint8_t> encode(const Picture& picture, int strip_size) {
    if (picture.rows.empty()) throw ToolError("the picture has no rows");
    // The header stores the count less one, so 32768 rows give 32767, the largest value a signed
    // word holds.
    if (picture.rows.size() > static_cast<std::size_t>(max_strips))
        throw ToolError("the picture has " + std::to_string(picture.rows.size()) +
                        " rows; a file holds at most " + std::to_string(max_strips));
    if (strip_size > max_strip_size)
        throw ToolError("strip size " + std::to_string(strip_size) + " is larger than " +
                        std::to_string(max_strip_size) + ", the most the program reads");

    std::vector<std::uint8_t> out;
    out.reserve(file_size(strip_size, static_cast<int>(picture.rows.size())));
    out.push_back(signature_length);
    out.insert(out.end(), signature.begin(), signature.end());
    out.insert(out.end(), 5, 0);  // byte 33 and four more: unused
    // The length byte, 32 signature bytes and 5 zeros come before this word, so it lands at offset
    // 38 and the next at 40, where decode reads them.
    put_u16(out, static_cast<unsigned>(strip_size));
    put_u16(out, static_cast<unsigned>(picture.rows.size() - 1));

    for (std::size_t r = 0; r < picture.rows.size(); ++r) {
        const auto& row = picture.rows[r];
        const int width = static_cast<int>(row.size());
        if (width == 0 || width > max_width)
            throw ToolError("row " + std::to_string(r + 1) + " is " + std::to_string(width) +
                            " pixels wide; a strip holds 1 to " + std::to_string(max_width));
        // Without this check the resize after the planes would cut pixel data off instead of
        // adding filler.
        if (min_strip_size(width) > strip_size)
            throw ToolError("row " + std::to_string(r + 1) + " of " + std::to_string(width) +
                            " pixels needs " + std::to_string(min_strip_size(width)) +
                            " bytes, more than the strip size " + std::to_string(strip_size));
        const std::size_t start = out.size();
        put_u16(out, static_cast<unsigned>(width - 1));
        // Width and height are both stored less one, so 0 stands for a height of one row.
        put_u16(out, 0);
        const int b = plane_bytes(width);
        for (int value : plane_values) {
            for (int byte = 0; byte < b; ++byte) {
                std::uint8_t bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x >= width) break;
                    if (row[x] > 15)
                        throw ToolError("row " + std::to_string(r + 1) + ", pixel " + std::to_string(x + 1) +
                                        ": colour " + std::to_string(row[x]) + " is not one of 0 to 15");
                    // The leftmost pixel takes the top bit. A row of 10 pixels needs two bytes per
                    // plane, and the second uses just its top two bits.
                    if (row[x] & value) bits |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                out.push_back(bits);
            }
        }
        out.resize(start + static_cast<std::size_t>(strip_size), 0);  // filler
    }
    return out;
}

Picture decode(std::span<const std::uint8_t> file) {
    if (file.size() < header_size)
        throw ToolError("the file is " + std::to_string(file.size()) + " bytes long, shorter than the " +
                        std::to_string(header_size) + "-byte header");
    if (file[0] != signature_length ||
        std::string_view(reinterpret_cast<const char*>(file.data()) + 1, signature_length) != signature)
        throw ToolError("the file does not start with the screen-image signature");
    const int strip_size = static_cast<int>(get_u16(file, 38));
    // The sign matters: 0xFFFF reads as -1 and gives zero strips, which a bare header may have,
    // while lower values are refused.
    const int last = static_cast<std::int16_t>(get_u16(file, 40));
    const int strips = last + 1;
    if (strips < 0) throw ToolError("the last strip number is " + std::to_string(last));
    if (strip_size > max_strip_size)
        throw ToolError("strip size " + std::to_string(strip_size) + " is larger than " +
                        std::to_string(max_strip_size) + ", the most the program reads");
    if (strips > 0 && strip_size < min_strip_size(1))
        throw ToolError("strip size " + std::to_string(strip_size) + " cannot hold a strip");
    const std::size_t expected = file_size(strip_size, strips);
    // The strip reads below rely on this exact match to stay inside the file.
    if (file.size() != expected)
        throw ToolError("the file is " + std::to_string(file.size()) + " bytes long; " +
                        std::to_string(strips) + " strips of " + std::to_string(strip_size) + " bytes make " +
                        std::to_string(expected));

    Picture picture;
    picture.rows.resize(static_cast<std::size_t>(strips));
    for (int k = 0; k < strips; ++k) {
        const std::size_t start = header_size + static_cast<std::size_t>(k) * strip_size;
        const int width = static_cast<int>(get_u16(file, start)) + 1;
        if (get_u16(file, start + 2) != 0)
            throw ToolError("strip " + std::to_string(k + 1) + " is not one row high");
        // The planes must end inside their own strip, or the last ones would be read from the next
        // strip or past the end.
        if (width > max_width || min_strip_size(width) > strip_size)
            throw ToolError("strip " + std::to_string(k + 1) + " is " + std::to_string(width) +
                            " pixels wide, more than its " + std::to_string(strip_size) + " bytes hold");
        const int b = plane_bytes(width);
        auto& row = picture.rows[static_cast<std::size_t>(k)];
        row.assign(static_cast<std::size_t>(width), 0);
        for (int p = 0; p < 4; ++p) {
            for (int x = 0; x < width; ++x) {
                // Pixel 10 of plane p sits in byte 1 of that plane, under the mask 0x80 >> 2. The
                // row starts at zero, so the four passes can build the colour with OR.
                const std::uint8_t byte = file[start + 4 + static_cast<std::size_t>(p) * b + x / 8];
                if (byte & (0x80 >> (x % 8))) row[static_cast<std::size_t>(x)] |= plane_values[p];
            }
        }
    }
    return picture;
}

}  // namespace tools::fig
