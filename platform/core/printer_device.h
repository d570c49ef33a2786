// A printer that is neither a file nor a port, such as a queue of the
// desktop's print server: the runtime hands it the bytes and asks it for the
// status byte. Nothing of it is asked between the program's own calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    // The BIOS status byte. Pages the device holds back from before go out
    // first; one that still cannot go makes the printer read off line.
    virtual std::uint8_t status() = 0;
    virtual void take(std::string_view bytes) = 0;
    // The program ends: a started page is ended and printed.
    virtual void finish() = 0;
};

// `--printer=cups` (default queue) and `--printer=cups:QUEUE`; false for a
// path.
bool is_cups_printer(const std::string& printer, std::string* queue);

// Makes the printer on a print server's queue; an empty name is the
// server's default queue. Null, with a one-line reason in `error`, when the
// server says there is no such queue (or no default). A server that cannot
// be reached is no error: the printer reads off line until it can.
using PrinterFactory = std::unique_ptr<PrinterDevice> (*)(const std::string& queue,
                                                          const std::string& program, std::string* error);

}  // namespace plat
