// Main-menu item 3: every card in turn, each one printable.
#pragma once

#include "common/records/record_files.h"

namespace cardbase {

void list_all_records(records::RecordFiles& pair);
// Turns the card on display into the printed page and sends it.
void print_record_screen();

}  // namespace cardbase
