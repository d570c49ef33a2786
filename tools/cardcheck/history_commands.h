// The checker's view of the history beside a pair: listing the kept cards
// and putting one back as the pair's new last card.
#pragma once

#include <ostream>
#include <string>

namespace cardcheck {

// The line a write gives up with when another program held the folder's
// lock for the whole wait.
std::string busy_line(const std::string& base);

// --history: one line per kept card, oldest first, numbered from 1. Exit
// code 0, 1 when entries are damaged, 2 when the history cannot be read or
// is not one (`edition` 0, or the edition it must be of).
int list_history(const std::string& base, int edition, std::ostream& out, std::ostream& err);

// --restore=N: kept card N appended to the pair through the store's append,
// the history unchanged. A card the pair holds already byte for byte is
// refused, unless `again`. Exit code 0, or 2 with one line and nothing written.
int restore_card(const std::string& base, const std::string& number, int edition, bool again,
                 std::ostream& out, std::ostream& err);

}  // namespace cardcheck
