/*
 * Boils the queue's state, accepting flag and reason keywords down to two conditions, off line and
 * no paper, and picks one of four bytes from the pair.
 */
#include "platform/cups/queue_status.h"

#include <string_view>

namespace plat::cups {

namespace {

// A reason keyword without its "-error", "-warning" or "-report" severity.
std::string_view reason_name(std::string_view reason) {
    // The strict size test leaves a reason that is only a suffix whole; "media-empty-error" gives
    // "media-empty".
    for (std::string_view severity : {"-error", "-warning", "-report"})
        if (reason.size() > severity.size() && reason.ends_with(severity))
            return reason.substr(0, reason.size() - severity.size());
    return reason;
}

}  // namespace

std::uint8_t status_byte(const QueueState& queue) {
    bool offline = !queue.accepting || (queue.state != state_idle && queue.state != state_processing);
    bool no_paper = false;
    for (const std::string& reason : queue.reasons) {
        const std::string_view name = reason_name(reason);
        if (name == "offline" || name == "connecting-to-device") offline = true;
        if (name == "media-empty" || name == "media-needed") no_paper = true;
    }
    // Both conditions together have their own byte, so this test must come before the single ones.
    if (offline && no_paper) return 0x28;
    if (offline) return 0x08;
    if (no_paper) return 0xB0;
    return 0x90;
}

}  // namespace plat::cups
