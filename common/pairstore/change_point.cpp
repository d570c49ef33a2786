#include "common/pairstore/change_point.h"

#include <algorithm>

#include "common/pairstore/history.h"

namespace pairstore {

Answer<Kept> before_change(const CardChange& change) {
    // A correction that changed nothing takes nothing away.
    if (change.kind == ChangeKind::correction &&
        std::equal(change.before.begin(), change.before.end(), change.after.begin(), change.after.end()))
        return {Kept::kept};
    // A card that cannot be kept is not taken away.
    return keep_card(change.pair, change.kind, change.before);
}

}  // namespace pairstore
