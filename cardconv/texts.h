// Every text the converter shows, for both editions. The cell counts are
// those the screens are laid out for; a text that misses its count does not
// compile. The captions of the text file's lines are the card form's own
// (common/texts/form_captions.h).
#pragma once

#include <array>

#include "common/texts/screen_text.h"

namespace texts::cardconv {

// Title bar.
// Its own blank keeps the name apart where the name follows at once.
// The window's title bar, before the card file's name; not on the screen.
inline constexpr std::string_view window_title{"QSL CardBase Converter"};

inline constexpr FreeText file_label{"Card file ", 10};
inline constexpr ScreenText title{"QSL card to text ", 17};
#if CARDBASE_EDITION == 1
inline constexpr FreeText edition_caption{"14-field cards", 21};
#else
inline constexpr FreeText edition_caption{"12-field cards", 24};
#endif
// One line with the three labels, each inside its item's highlight (checked
// where the menu is drawn).
inline constexpr FreeText menu_labels{
    "Convert now                      Choose a file                      Leave", 80};
inline constexpr ScreenText menu_hints[3] = {
    {"Write the card file out as plain text", 37},
    {"Choose the card file and the text file", 38},
    {"Leave the converter and go back to DOS", 38},
};
inline constexpr FreeText footer{"Card files as plain text, for the station's log programs", 67};
inline constexpr ScreenText f1_key{" F1 ", 4};
inline constexpr ScreenText f1_text{"-Help", 5};

// Title panel: three lines, centred.
inline constexpr FreeText panel_title{"QSL CardBase", 40};
inline constexpr FreeText panel_subtitle{"Card file to text converter", 40};
#if CARDBASE_EDITION == 1
inline constexpr FreeText panel_line{"for the 14-field card files", 40};
#else
inline constexpr FreeText panel_line{"for the 12-field card files", 40};
#endif

// Help page: a heading and nine lines.
inline constexpr FreeText help_heading{"How to convert a card file", 78};
inline constexpr std::array<FreeText, 9> help_lines{{
    {" 1. Start the converter in the folder (Path) that holds your card files.", 78},
    {" 2. The default card file is chosen at the start; item 1 converts it.", 78},
    {" 3. Item 2 lists the card files of the folder and asks for a name; the text", 78},
    {"    file gets that name, the card file the same name in capitals.", 78},
    {" 4. Type the name without its extension: the converter adds .DTA itself.", 78},
    {" 5. Item 1 then writes the text file, one block of lines for every card.", 78},
    {"    Note: a card file must allow reading and writing (RW). Remarks such as", 78},
    {"    the mode, (CW) or (SSB), are written as typed; the card file itself", 78},
    {"    is never changed, and a text file is written whole or not at all.", 78},
}};
inline constexpr ScreenText enter_key{"Enter", 5};
inline constexpr FreeText help_enter{"Back to the menu", 42};

// Leave question.
inline constexpr ScreenText leave_question{"Really leave the converter?", 27};
inline constexpr ScreenText esc_key{" Esc ", 5};
inline constexpr FreeText leave_enter{"Back to the menu", 24};
inline constexpr FreeText close_enter{"Back to where you were", 24};  // the close button's, over any screen
inline constexpr FreeText leave_esc{"Leave the program", 24};

// Choosing the card file.
inline constexpr FreeText source_heading{"Choose a file", 17};
inline constexpr FreeText source_instruction{
    "Type the name of the card file, without .DTA  (back to the menu: 0)", 78};
inline constexpr FreeText name_caption{"Name:", 11};
inline constexpr ScreenText list_heading{"The card files in this folder", 29};
inline constexpr ScreenText not_found{"No such card file here.", 23};
// In the place of not_found, for a pair of the other edition.
#if CARDBASE_EDITION == 1
inline constexpr ScreenText other_edition{"That file is for cardconv2", 26};
#else
inline constexpr ScreenText other_edition{"That file is for cardconv1", 26};
#endif
// For TEMP, the name of the deletion's work files, as every program refuses it.
inline constexpr ScreenText work_name_refused{"TEMP is a work name", 19};
inline constexpr FreeText go_on{"Go on", 21};

// Converting.
inline constexpr FreeText cannot_open_1{"The card file cannot", 32};
inline constexpr FreeText cannot_open_2{"be opened.", 32};
inline constexpr FreeText working{"Writing the text file ...", 34};
inline constexpr FreeText done{"The text file is written.", 29};

}  // namespace texts::cardconv
