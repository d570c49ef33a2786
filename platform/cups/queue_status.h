// What a print server's queue says about itself, turned into the status byte
// of the BIOS printer service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::cups {

// IPP printer-state values.
inline constexpr int state_idle = 3;
inline constexpr int state_processing = 4;
inline constexpr int state_stopped = 5;

struct QueueState {
    int state = state_idle;
    std::vector<std::string> reasons;  // printer-state-reasons, e.g. "media-empty-error"
    bool accepting = true;             // printer-is-accepting-jobs
};

// Ready 0x90; off line 0x08 (stopped, not accepting, off line or still
// connecting); no paper 0xB0; both 0x28.
std::uint8_t status_byte(const QueueState& queue);

}  // namespace plat::cups
