// Changing the card file: the card files of the folder, a base name typed,
// that pair bound, or a new empty pair started.
#pragma once

#include "common/records/record_files.h"

namespace cardbase {

void change_data_file(records::RecordFiles& pair);

}  // namespace cardbase
