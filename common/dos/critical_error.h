// Device-level disk errors: recorded while the failing call runs, asked
// about afterwards from the program's normal flow.
#pragma once

#include <cstdint>

namespace dosui {

struct CriticalError {
    bool pending = false;
    bool disk_error = false;
    std::uint8_t drive = 0;
    std::uint8_t error_code = 0;
};
extern CriticalError critical_error;

void install_critical_error_handler();
// Only records; the interrupted call then fails.
void critical_error_handler(std::uint8_t info, std::uint8_t drive, std::uint8_t code);
// 'R', 'A', or ' ' when no critical error was recorded.
char ask_retry_abort();
// Creates the empty "DUMMY.FIL"; true once that worked.
bool write_probe();

}  // namespace dosui
