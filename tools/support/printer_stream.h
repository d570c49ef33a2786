// The printer stream as the tools see it: the platform's renderer, and a
// printed sheet as a grey picture.
#pragma once

#include "platform/printout/printer_stream.h"
#include "tools/support/png_io.h"
#include "tools/support/tool_error.h"

namespace tools::printer {

using namespace plat::printout;

// White paper, black dots.
GreyImage page_image(const Printout& printout, int page);
GreyImage sheet_image(const Sheet& sheet);

}  // namespace tools::printer
