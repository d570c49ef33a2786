// The DOS codes the I/O status takes, named once for the services that set
// them and for every program that tells one from another.
#pragma once

#include <cstdint>

namespace dos::code {

inline constexpr std::uint16_t none = 0;
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
// A read that delivered less than a whole unit: past the end, or cut short.
inline constexpr std::uint16_t short_read = 100;
// A write that stored less than a whole unit: the disk is full.
inline constexpr std::uint16_t disk_full = 101;
inline constexpr std::uint16_t not_open = 103;
inline constexpr std::uint16_t not_open_for_input = 104;
inline constexpr std::uint16_t not_open_for_output = 105;
inline constexpr std::uint16_t write_protected = 150;
inline constexpr std::uint16_t drive_not_ready = 152;
inline constexpr std::uint16_t write_fault = 160;
inline constexpr std::uint16_t read_fault = 161;
inline constexpr std::uint16_t general_failure = 162;

}  // namespace dos::code
