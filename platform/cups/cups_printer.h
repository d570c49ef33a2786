// The parts of the CUPS printer device that can be looked at on their own.
#pragma once

#include <memory>
#include <string>

#include "platform/core/printer_device.h"
#include "platform/cups/pdf_pages.h"

namespace plat::cups {

// A4 for a media-default that names A4 paper, else US letter.
Paper paper_named(const std::string& media);

}  // namespace plat::cups

namespace plat {

// The printer on a CUPS queue, a PrinterFactory; the programs reach it
// through the CUPS module.
std::unique_ptr<PrinterDevice> make_cups_printer(const std::string& queue, const std::string& program,
                                                 std::string* error);

}  // namespace plat
