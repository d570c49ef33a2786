#include "common/pairstore/change_point.h"

#include <algorithm>

#include "common/pairstore/history.h"

namespace pairstore {

bool before_change(const CardChange& change) {
    // A correction that changed nothing takes nothing away.
    if (change.kind == ChangeKind::correction &&
        std::equal(change.before.begin(), change.before.end(), change.after.begin(), change.after.end()))
        return true;
    // A file under the history's name that is not one is left alone: the
    // change goes ahead without its card kept, as it would without a history.
    return keep_card(change.pair, change.kind, change.before) != Kept::failed;
}

}  // namespace pairstore
