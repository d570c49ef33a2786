// --import=FILE: the records of another logbook's ADI, ADX or CSV file
// appended to a pair as new cards, in one change of the pair.
#pragma once

#include "cardconv/exchange_options.h"

namespace cardconv {

// Imports and ends the program: 0 when the import was stored (or, with
// --dry-run, could be); 1 when nothing could be read, --strict met a refused
// record, or the pair would pass its limit; the DOS code when a file step
// failed; 5 for a pair that may only be looked at, is busy or of the other
// edition; 253 for a name that is not a pair's. The last line on standard
// output says how many records were read, stored, skipped as duplicates and
// refused.
[[noreturn]] void import_without_screen(const ImportChoice& choice);

}  // namespace cardconv
