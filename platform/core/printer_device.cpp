/*
 * Tells queue names from paths by a case-sensitive prefix.
 */
#include "platform/core/printer_device.h"

namespace plat {

bool is_cups_printer(const std::string& printer, std::string* queue) {
    if (printer == "cups") {
        queue->clear();
        return true;
    }
    // A path leaves `queue` untouched; a bare "cups:" passes and yields an empty name.
    if (printer.rfind("cups:", 0) != 0) return false;
    *queue = printer.substr(5);
    return true;
}

}  // namespace plat
