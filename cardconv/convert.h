// Writing a card file out as text: the menu item with its notices, and the
// same conversion without a screen for --convert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/dos_files.h"

namespace cardconv {

// The work file a conversion writes before it takes the text file's place.
std::string work_name(std::string_view text_name);

// The pair of that card file is of the other edition, as the store's rule
// tells; an empty or doubtful one is this edition's.
bool of_other_edition(const std::string& record_name, const std::string& index_name);

// Every whole card of the bound, closed `record_file` as text, written to a
// work file and put in the place of `text_name` once it is whole. Returns 0,
// or the I/O status of the step that failed, with the line that says which
// step in `failure`; then the work file is removed and the text file is as
// it was. The card file is only read. A card file of the other edition, a
// text file this user may not write and a file standing under the work name
// are refused before anything is written (5). A text file that is a link is
// replaced where the link points; the link stays.
std::uint16_t write_text_file(dos::File& record_file, std::string_view text_name,
                              std::string* failure = nullptr);

// Menu item 1 on the current names.
void convert_to_text();

// A name --convert and the source screen take: 1 to 8 ASCII letters and
// digits, a bare name of the current folder.
bool valid_base_name(std::string_view name);
// The card file of a typed base name: in capitals, with ".DTA".
std::string record_name_for(std::string_view base);

// --convert[=NAME]: converts without a screen and ends the program: 0 when
// done, else one line on standard error and the DOS code (253 for a name
// that is not a bare base name).
[[noreturn]] void convert_without_screen(std::string_view name);

}  // namespace cardconv
