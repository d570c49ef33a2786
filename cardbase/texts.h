// Every text the record manager shows, for both editions. The cell counts are
// those the screens are laid out for; a text that misses its count does not
// compile.
#pragma once

#include <array>

#include "common/texts/form_captions.h"
#include "common/texts/screen_text.h"

namespace texts::cardbase {

// The window's title bar, before the card file's name; not on the screen.
inline constexpr std::string_view window_title{"QSL CardBase"};
// After the card file's name, when the pair may only be looked at.
inline constexpr std::string_view read_only_title{" (read-only)"};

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
inline constexpr FreeText close_enter{"Back to where you were", 24};  // the close button's, over any screen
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
inline constexpr FreeText help_f3_title{"QSL CardBase - typing: the Thai keyboard and Latin letters", 66};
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

// Record form. Captions are labels without colons, padded with blanks to
// their row's cell count so that none touches its box.
inline constexpr FreeText record_label{"Card ", 5};
// Shared with the converter, which opens its text lines with them.
using form::field_captions;
using form::number_sentences;
inline constexpr ScreenText adding_caption{"New card", 8};
// The fields start in Thai; the backquote key (left of 1) switches to Latin.
inline constexpr ScreenText adding_instruction{"Latin: key left of 1; menu: Shift-Q", 35};
inline constexpr ScreenText added_instruction{"Ctrl-C - next card, Enter - correct this one", 44};
inline constexpr ScreenText no_records{"This file is empty.", 19};
inline constexpr FreeText back_to_menu{"Back to the menu", 20};

// Adding.
inline constexpr FreeText free_space_line{"Room left on this disk:", 27};
inline constexpr FreeText free_space_label{"Space for ", 12};
inline constexpr FreeText free_space_unit{" cards", 8};
inline constexpr FreeText file_full{"Card file is full: 32767 cards. Press Enter.", 76};
inline constexpr FreeText not_stored{"Card not stored: the disk failed. Press Enter.", 76};
inline constexpr FreeText cannot_store{"The card file cannot take cards: the disk failed. Press Enter.", 76};
inline constexpr FreeText not_taken_back{"Card not stored, and the disk kept part of it. Press Enter.", 76};
inline constexpr FreeText not_saved{"The disk failed as the card file was closed. Press Enter.", 76};
// Two programs on one card folder: the card on the screen moved, or the
// other one's write did not end in time.
inline constexpr FreeText card_changed{
    "The card file was changed in another window; search again. Press Enter.", 76};
inline constexpr FreeText card_file_busy{
    "The card file is busy in another window; nothing changed. Press Enter.", 76};
inline constexpr FreeText card_file_shortened{
    "The card file was shortened in another window; the scan ends. Press Enter.", 76};
inline constexpr FreeText read_only_folder{"This folder is read-only: no new card file here. Press Enter.",
                                           76};
inline constexpr FreeText read_only_pair{"The card file is read-only: nothing was changed. Press Enter.", 76};
// Deleting and correcting keep the limit adding keeps.
inline constexpr FreeText file_past_limit{"Card file is past 32767 cards: not changed. Press Enter.", 76};
inline constexpr FreeText journal_in_way{"Card not corrected: TEMP.COR is in the way. Press Enter.", 76};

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

// Search and the card browser. The caption also heads the card screen, where
// the correction prompt blanks 17 cells of it.
inline constexpr FreeText search_caption{"Search cards", 17};
inline constexpr ScreenText search_key_caption{"Op/CallSign", 11};
#if CARDBASE_EDITION == 1
inline constexpr ScreenText search_instruction{"Finds the QSO date, call sign or op name", 40};
// The field starts in Thai, where Shift-Q types the 0 and the backquote
// key (left of 1) switches to Latin.
inline constexpr FreeText search_back{"Lone Shift-Q: menu; key left of 1: Latin", 40};
#else
inline constexpr ScreenText search_instruction{"Finds call sign, name, band, country", 36};
// The field starts in Thai, where Shift-Q types the 0 and the backquote
// key (left of 1) switches to Latin.
inline constexpr FreeText search_back{"Lone Shift-Q: menu; left of 1: Latin", 36};
#endif
inline constexpr ScreenText browse_keys{
    "Enter-next card   0-stop   1-correct   Ctrl-Q-delete   Ctrl-P-print the card", 76};
inline constexpr ScreenText browse_corrected{"Ctrl-C - go on searching,  Enter - once more", 44};
inline constexpr FreeText search_end{"End of the search", 30};
inline constexpr FreeText search_end_enter{"Search again", 18};
inline constexpr FreeText unreadable_pair{"The card file cannot be read (DOS error ", 60};
inline constexpr FreeText press_enter_tail{"). Press Enter.", 16};

// Deleting a card.
inline constexpr ScreenText delete_question{"Really delete this card?", 24};
inline constexpr ScreenText ctrl_key{"Ctrl ", 5};
inline constexpr ScreenText c_key{"  C  ", 5};
inline constexpr FreeText delete_ctrl_c{"Delete it", 19};
inline constexpr FreeText delete_esc{"Keep the card", 22};
inline constexpr ScreenText deleting_line1{"Deleting the card, wait", 23};
inline constexpr ScreenText deleting_line2{"One moment", 10};
inline constexpr FreeText not_deleted{
    "Card not deleted: the disk failed, both files are as they were. Press Enter.", 76};
// The name of the file in the way goes between the two.
inline constexpr FreeText in_way_head{"Card not deleted: ", 18};
inline constexpr FreeText in_way_tail{" is in the way. Press Enter.", 28};
inline constexpr FreeText deletion_pending{
    "The deletion is finished before the card file is used again. Press Enter.", 76};
// A deleted or corrected card is kept in the history beside the pair; where
// a file of its name (or its work name) is not one, the change is refused.
// The file's name goes between a head and the tail.
inline constexpr FreeText not_corrected_head{"Card not corrected: ", 20};
inline constexpr FreeText history_in_way_tail{" is no history: move it away. Press Enter.", 42};

// Changing the card file.
inline constexpr FreeText change_caption{"Change card file", 17};
inline constexpr FreeText change_instruction1{
    "Type the card file name, 2 to 8 letters or digits: filename(xxxxxxxx.dta)", 77};
inline constexpr FreeText change_instruction2{
    "A new name starts an empty card file.   0 - back to the main menu", 77};
inline constexpr FreeText file_name_caption{"File name", 11};
inline constexpr ScreenText file_list_heading{"Card files in this folder now", 29};
inline constexpr FreeText temp_refused{
    "TEMP is a work name: rename TEMP.DTA and TEMP.IDX to use them. Press Enter.", 76};
#if CARDBASE_EDITION == 1
inline constexpr FreeText other_edition{
    "That card file holds 12-field cards: cardbase2 opens it. Press Enter.", 76};
#else
inline constexpr FreeText other_edition{
    "That card file holds 14-field cards: cardbase1 opens it. Press Enter.", 76};
#endif
inline constexpr FreeText index_without_cards{
    "The index is here without its card file: choose another name. Press Enter.", 76};
inline constexpr FreeText pair_not_made{"That card file cannot be opened or made (DOS error ", 60};

}  // namespace texts::cardbase
