// Printed sheets as a PDF document, the format every CUPS queue takes: each
// dot of the printout a black square of 1/180 inch at its place on the paper.
#pragma once

#include <string>

#include "platform/printout/printer_stream.h"

namespace plat::cups {

struct Paper {
    double width_pt;  // 1/72 inch
    double length_pt;
};
inline constexpr Paper letter{612.0, 792.0};
inline constexpr Paper a4{210.0 / 25.4 * 72.0, 297.0 / 25.4 * 72.0};

// One page for each sheet of the printout, the sheet's top left corner on the
// paper's top left corner; what falls past the paper's edge is cut off.
std::string pdf_pages(const printout::Printout& printout, const Paper& paper, const std::string& title);

}  // namespace plat::cups
