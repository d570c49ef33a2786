// Every text the record manager shows, for both editions. The cell counts are
// those the screens are laid out for; a text that misses its count does not
// compile.
#pragma once

#include <array>

#include "common/texts/screen_text.h"

namespace texts::cardbase {

// Main screen.
inline constexpr FreeText file_label{"Card file", 10};
inline constexpr FreeText title{"QSL CardBase", 17};
// One line holding the five captions, each over its button (see the test).
inline constexpr FreeText menu_captions{
    "  Search        Add cards         List all          Card file          Leave", 80};
inline constexpr std::array<FreeText, 5> menu_hints{{
#if CARDBASE_EDITION == 1
    {"Look for cards by the QSO date, the call sign or the name of the operator", 80},
#else
    {"Look for cards by call sign, name, band or country", 80},
#endif
    {"Add new contact cards to the file", 80},
    {"Show every card in turn, print any of them", 80},
    {"Open another card file, or start a new one", 80},
    {"Leave the program", 80},
}};
inline constexpr std::array<FreeText, 12> month_names{{
    {"January", 9},
    {"February", 9},
    {"March", 9},
    {"April", 9},
    {"May", 9},
    {"June", 9},
    {"July", 9},
    {"August", 9},
    {"September", 9},
    {"October", 9},
    {"November", 9},
    {"December", 9},
}};
inline constexpr std::array<FreeText, 7> weekday_names{{
    {"Sunday", 9},
    {"Monday", 9},
    {"Tuesday", 9},
    {"Wednesday", 9},
    {"Thursday", 9},
    {"Friday", 9},
    {"Saturday", 9},
}};
inline constexpr ScreenText f1_key{" F1", 3};
inline constexpr ScreenText f3_key{" F3", 3};
inline constexpr FreeText f1_text{"Help", 8};
inline constexpr FreeText f3_text{"Keyboard", 8};

// Logo failure screen.
inline constexpr FreeText logo_failed{"The logo picture is damaged:", 35};
#if CARDBASE_EDITION == 1
inline constexpr FreeText logo_failed_file{"LOGO1.FIG has the wrong size", 35};
#else
inline constexpr FreeText logo_failed_file{"LOGO2.FIG has the wrong size", 35};
#endif
inline constexpr ScreenText enter_key{"Enter", 5};
inline constexpr FreeText logo_failed_enter{"Leave the program", 20};

// Leave question.
inline constexpr ScreenText leave_question{"Do you really want to quit?", 27};
inline constexpr ScreenText esc_key{" Esc ", 5};
inline constexpr FreeText leave_enter{"Back to the menu", 24};
inline constexpr FreeText leave_esc{"Leave the program", 24};

// Closing screen: six lines, centred.
inline constexpr std::array<FreeText, 6> closing_lines{{
    {"QSL CardBase", 40},
    {"Thank you for keeping your log with us", 40},
    {"73 and good DX!", 40},
    {"Written for the amateur station", 40},
    {"that answers every card", 40},
    {"Cards kept safe since 1990", 40},
}};

// Help viewer: the opening question, the pages and the closing panel. The
// F1 help explains the program, the F3 help the keyboard layout.
inline constexpr ScreenText help_f1_intro_title{"Help for the card file", 22};
inline constexpr ScreenText help_f3_intro_title{"Help on the keyboard for typing", 31};
inline constexpr FreeText help_intro_enter{"Read the help", 21};
inline constexpr FreeText help_intro_esc{"Back to the menu", 21};
inline constexpr FreeText help_f1_title{"QSL CardBase - using the program", 66};
inline constexpr FreeText help_f3_title{"QSL CardBase - typing and the letter layout", 66};
inline constexpr FreeText help_page_label{"Page ", 5};
inline constexpr ScreenText help_f1_keys{
    "Enter,PgDn-next page  PgUp-previous page  Home-first  End-last  Esc-leave", 73};
inline constexpr ScreenText help_f3_keys{
    "Enter,PgDn-next page   PgUp-previous   Home-first   End-last   Esc-leave", 72};
inline constexpr FreeText help_f1_missing{"The help file HELP480.VGA", 34};
inline constexpr FreeText help_f3_missing{"The help file ED_HELP.DAT", 34};
inline constexpr FreeText help_missing_reason{"is missing or cannot be opened.", 34};
inline constexpr FreeText help_missing_enter{"Back to the menu", 21};
inline constexpr FreeText help_end{"End of the help", 29};
inline constexpr FreeText help_end_enter{"Back to the menu", 19};

// Record form.
inline constexpr FreeText record_label{"Card ", 5};
#if CARDBASE_EDITION == 1
inline constexpr std::array<FreeText, 14> field_captions{{
    {"QSO date:", 12},
    {"Call sign:", 12},
    {"Name of op.:", 12},
    {"QTH", 12},
    {"Extra:", 12},
    {"Radio:", 12},
    {"Antenna(s)", 12},
    {"Extra:", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
}};
inline constexpr std::array<FreeText, 0> number_sentences{};
#else
inline constexpr std::array<FreeText, 12> field_captions{{
    {"Call sign:", 12},
    {"Name of op.:", 12},
    {"Band:", 12},
    {"Country", 12},
    {"QTH", 12},
    {"Rig/antenna", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
    {"Remarks", 12},
}};
// Cells 16 to 19 stay blank: the three-character value shows there.
inline constexpr std::array<FreeText, 3> number_sentences{{
    {"RST we sent:         (three figures, e.g. 599)", 64},
    {"RST we got:          (three figures, e.g. 579)", 64},
    {"Power, watts:        (up to 999)", 64},
}};
#endif
inline constexpr ScreenText adding_caption{"New card", 8};
inline constexpr ScreenText adding_instruction{"Type the card - a lone 0 goes back.", 35};
inline constexpr ScreenText added_instruction{"Ctrl-C - next card, Enter - correct this one", 44};
inline constexpr ScreenText no_records{"This file is empty.", 19};
inline constexpr FreeText back_to_menu{"Back to the menu", 20};

// Adding.
inline constexpr FreeText free_space_line{"Room left on this disk:", 27};
inline constexpr FreeText free_space_label{"Space for ", 12};
inline constexpr FreeText free_space_unit{" cards", 8};
inline constexpr FreeText file_full{"Card file is full: 32767 cards. Press Enter.", 76};
inline constexpr FreeText not_stored{"Card not stored: the disk failed. Press Enter.", 76};

// Listing and printing.
inline constexpr FreeText listing_caption{"Card list", 17};
inline constexpr FreeText count_file_label{"File: ", 6};
inline constexpr FreeText count_label{"Holds ", 6};
inline constexpr FreeText count_unit{" cards", 8};
inline constexpr ScreenText listing_keys{"Enter - next card,   0 - stop,   Ctrl-P - print the card", 56};
inline constexpr FreeText listing_end{"End of the card list", 30};
#if CARDBASE_EDITION == 1
inline constexpr FreeText print_title{"QSL CardBase - contact card (QSO log)", 76};
#else
inline constexpr FreeText print_title{"QSL CardBase - contact card", 76};
#endif
inline constexpr FreeText print_footer{"Printed from the station's card file - please keep with the log", 76};

}  // namespace texts::cardbase
