// The record form: header bar, one captioned row per field, correction of
// the record on the screen field by field.
#pragma once

#include <string>
#include <string_view>

#include "common/records/record_files.h"

namespace cardbase {

void record_header(std::string_view caption, std::string_view name, int number);
void label_box(int cells, int x1, int y1, int x2, int y2, std::string_view caption);
void draw_field_label(int row);
void show_record(const records::DataRecord& record);
void new_record_screen(std::string& key1, std::string_view name, int number);
// Rewrites record n-1 and its entry; leaves both files open at unit n.
// False, with its notice shown, when another window changed the card since
// it was shown or kept the card file busy: then nothing is written.
bool correct_record(records::DataRecord& record, int n, records::RecordFiles& pair,
                    records::IndexEntry& entry);
void edit_field(records::DataRecord& record, records::IndexEntry& entry, int row, int cursor_x, int y);
void no_records_notice();

}  // namespace cardbase
