#include "platform/core/printer_device.h"

namespace plat {

bool is_cups_printer(const std::string& printer, std::string* queue) {
    if (printer == "cups") {
        queue->clear();
        return true;
    }
    if (printer.rfind("cups:", 0) != 0) return false;
    *queue = printer.substr(5);
    return true;
}

// A build without the CUPS target still links: this weak definition yields
// to the real one wherever that target is linked in.
[[gnu::weak]] std::unique_ptr<PrinterDevice> make_cups_printer(const std::string&, const std::string&,
                                                               std::string* error) {
    if (error) *error = "this build cannot print through CUPS";
    return nullptr;
}

}  // namespace plat
