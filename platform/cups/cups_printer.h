// The parts of the CUPS printer device that can be looked at on their own.
#pragma once

#include <string>

#include "platform/cups/pdf_pages.h"

namespace plat::cups {

// A4 for a media-default that names A4 paper, else US letter.
Paper paper_named(const std::string& media);

}  // namespace plat::cups
