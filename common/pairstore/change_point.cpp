#include "common/pairstore/change_point.h"

namespace pairstore {

bool before_change(const CardChange&) { return true; }

}  // namespace pairstore
