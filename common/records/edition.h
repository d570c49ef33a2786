// The edition a program is built for, picked by CARDBASE_EDITION.
#pragma once

#include <array>
#include <cstdint>

#include "common/records/edition1.h"
#include "common/records/edition2.h"

#ifndef CARDBASE_EDITION
#error "CARDBASE_EDITION must be 1 or 2"
#endif

namespace records {
#if CARDBASE_EDITION == 1
namespace edition = edition1;
#elif CARDBASE_EDITION == 2
namespace edition = edition2;
#else
#error "CARDBASE_EDITION must be 1 or 2"
#endif

using DataRecord = std::array<std::uint8_t, edition::record_size>;
using IndexEntry = std::array<std::uint8_t, edition::entry_size>;

}  // namespace records
