/*
 * Builds a printed copy of the screen from bands of eight pixel rows. Each band is packed into one
 * byte per column, widened to three bytes for a 24-needle head and sent with its own bit-image
 * header. Nothing here checks the status that the port service returns, so a caller that must know
 * the printer is ready asks printer_port first.
 */
#include "common/screen/printer.h"

#include <array>
#include <string>
#include <vector>

#include "platform/core/runtime.h"

namespace screen {

std::uint8_t printer_port(int function, int port) {
    if (function == 1) plat::delay_ms(1000);
    // Callers count ports from 1, the service from 0.
    const std::uint8_t status = plat::printer_service(function, port - 1, 0);
    if (function == 1) plat::delay_ms(2000);
    return status;
}

void printer_send_byte(std::uint8_t byte) { plat::printer_service(0, 0, byte); }

void printer_send(std::string_view bytes) { plat::printer_print(bytes); }

namespace {

// The column bytes of a band: bit 7 for its top row, bit 0 for its bottom row.
std::vector<std::uint8_t> band_columns(const plat::Framebuffer& s, int band) {
    const int width = s.max_x() + 1;
    std::vector<std::uint8_t> columns(width, 0), row(width);
    for (int r = 0; r < 8; ++r) {
        s.read_row(band * 8 + r, width, row.data());
        const auto bit = static_cast<std::uint8_t>(0x80 >> r);
        for (int x = 0; x < width; ++x)
            if (row[x] != 0) columns[x] |= bit;
    }
    return columns;
}

// Each pixel row becomes two needles: the four upper rows of a band fill the
// first byte, the four lower rows the second.
constexpr std::uint8_t needles(std::uint8_t nibble) {
    // Doubles each of the four bits: 1010 gives 11001100, or 0xCC.
    std::uint8_t out = 0;
    for (int i = 0; i < 4; ++i)
        if (nibble & (0x8 >> i)) out |= static_cast<std::uint8_t>(0xC0 >> (2 * i));
    return out;
}
constexpr auto needle_table = [] {
    std::array<std::uint8_t, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = needles(static_cast<std::uint8_t>(i));
    return t;
}();

void print_band(const plat::Framebuffer& s, int band) {
    const std::vector<std::uint8_t> columns = band_columns(s, band);
    // Blank columns on the right are not sent; an empty band brings k to 0 and sends only its line
    // feed.
    int k = s.max_x();
    while (k > 0 && columns[k] == 0) --k;
    if (k > 0) {
        const int n = k + 1;
        // Sets line spacing 16, the needle height of eight doubled rows, so that bands meet
        // without a gap. The column count goes low byte first: 640 becomes 128, 2.
        const char head[] = {
            0x1B, 0x33, 0x10, 0x1B, 0x2A, 0x26, static_cast<char>(n % 256), static_cast<char>(n / 256)};
        std::string bytes(head, sizeof head);
        bytes.reserve(sizeof head + 3 * static_cast<std::size_t>(n) + 1);
        for (int j = 0; j <= k; ++j) {
            const std::uint8_t c = columns[j];
            bytes.push_back(static_cast<char>(needle_table[c >> 4]));
            bytes.push_back(static_cast<char>(needle_table[c & 0x0F]));
            // The lower eight needles stay idle but still need their byte.
            bytes.push_back(0);
        }
        printer_send(bytes);
    }
    printer_send_byte(0x0A);
}

}  // namespace

void print_screen(int rows) {
    const plat::Framebuffer& s = plat::screen();
    printer_send("\x1B\x6C\x08");
    for (int band = 0; band <= rows / 8; ++band) print_band(s, band);
    // The length is explicit because the zero byte inside would otherwise end the string.
    printer_send(std::string_view("\x1B\x32\x1B\x6C\x00\x1B\x3C", 7));
}

}  // namespace screen
