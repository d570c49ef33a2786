// The current pair of a record file and its index, bound to the edition the
// program is built for. The files themselves belong to the card-pair store.
#pragma once

#include <string>

#include "common/pairstore/pair.h"
#include "common/records/edition.h"

namespace records {

using RecordFiles = pairstore::Pair;
using pairstore::max_cards;

// The store's run-time view of the edition this program is built for.
inline const pairstore::Edition& own_edition() {
    return edition::number == 1 ? pairstore::edition1 : pairstore::edition2;
}

inline void bind_pair(RecordFiles& pair, std::string record_name, std::string index_name) {
    pairstore::bind_pair(pair, own_edition(), std::move(record_name), std::move(index_name));
}

// The entry of a record: its first bytes, the key fields, as far as the texts go.
inline IndexEntry entry_of(const DataRecord& record) {
    IndexEntry entry{};
    pairstore::entry_of(own_edition(), record.data(), entry.data());
    return entry;
}

}  // namespace records
