// The CUPS module's entry points: what the program's loader looks up.
#include "platform/core/backend.h"
#include "platform/core/printer_device.h"
#include "platform/cups/cups_printer.h"

extern "C" {

[[gnu::visibility("default")]] int cardbase_module_abi() { return plat::backend_module_abi; }

// The caller owns the returned device and must delete it. Null means the queue was refused, with
// the reason in error if that is given; queue and program are dereferenced and must not be null.
[[gnu::visibility("default")]] plat::PrinterDevice* cardbase_cups_printer(const std::string* queue,
                                                                          const std::string* program,
                                                                          std::string* error) {
    return plat::make_cups_printer(*queue, *program, error).release();
}
}
