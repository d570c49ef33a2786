// The printer: the BIOS port service, the byte sender and the bit-image copy
// of the screen for 24-needle printers.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

inline constexpr std::uint8_t printer_io_error = 0x08;
inline constexpr std::uint8_t printer_selected = 0x10;
inline constexpr std::uint8_t printer_no_paper = 0x20;

// Function 1 (initialise) pauses 1000 ms before and 2000 ms after.
std::uint8_t printer_port(int function, int port);
void printer_send(std::string_view bytes);
void printer_send_byte(std::uint8_t byte);
// Copies screen rows 0..rows in bands of 8, (rows / 8) + 1 bands.
void print_screen(int rows);

}  // namespace screen
