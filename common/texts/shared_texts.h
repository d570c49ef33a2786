// Wording of the dialogs and disk prompts that both programs carry, with the
// same texts in every edition.
#pragma once

#include "common/texts/screen_text.h"

namespace texts::shared {

// Correction of the card on the screen.
inline constexpr FreeText correction_caption{"Correcting card", 17};
// A retyped field starts in Thai; the backquote key (left of 1) switches.
inline constexpr ScreenText correction_instruction{"Space - retype, Enter - keep; key left of 1: Latin", 50};

// Printer readiness.
inline constexpr ScreenText printer_not_ready{
    "Printer not ready: put it on line, press Enter - or Esc to give up", 66};
inline constexpr ScreenText printer_no_paper{
    "Printer is out of paper: load some, press Enter - or Esc to give up", 67};

// The Retry/Abort prompt. The drive line ends in the drive letter.
inline constexpr ScreenText drive_line{"Problem with drive ", 19};
inline constexpr ScreenText device_line{"A device, not disk, failed.", 27};
inline constexpr ScreenText retry_question{"Try again or give up the job?", 29};
inline constexpr ScreenText retry_key{"  R  ", 5};
inline constexpr ScreenText abort_key{"  A  ", 5};
inline constexpr FreeText retry_caption{"Try again", 20};
inline constexpr FreeText abort_caption{"Give up", 20};

// By critical code 0..13; 9 and anything above 13 use other_error.
inline constexpr ScreenText critical_lines[14] = {
    {"The disk is protected", 21},
    {"Unit is unknown.", 16},
    {"Drive is not ready", 18},
    {"Unknown op", 10},
    {"Data error (CRC).", 17},
    {"Bad length of request block", 27},
    {"The disk head could not seek.", 29},
    {"Unknown disk type", 17},
    {"Sector missing.", 15},
    {"An unknown disk error occurred.", 31},
    {"Write failure", 13},
    {"Read failure", 12},
    {"General disk failure.", 21},
    {"file allocation table bad", 25},
};
inline constexpr ScreenText other_error{"An unknown disk error occurred.", 31};

// The write probe's file stands there but is not the program's own.
inline constexpr ScreenText probe_foreign_1{"DUMMY.FIL in this folder is", 27};
inline constexpr ScreenText probe_foreign_2{"not this program's test file.", 29};
inline constexpr ScreenText probe_foreign_3{"Move it away and try again.", 27};
inline constexpr ScreenText probe_foreign_enter{"Press Enter.", 12};

}  // namespace texts::shared
