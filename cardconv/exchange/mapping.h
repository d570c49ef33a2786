// Which ADIF field each field of a card goes to, by the cards' captions, and
// the few values ADIF writes in a form of its own (a band, a date, a number).
// Every field without an ADIF field of its own, and the stored text of any
// field whose ADIF value differs from it, goes to an application-defined
// field of ours, so that our own export read back gives the same card.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/pairstore/edition.h"

namespace exchange {

// Our program id in ADIF: APP_CARDBASE_<FIELD>.
inline constexpr std::string_view program_id = "CARDBASE";
inline constexpr std::string_view app_prefix = "APP_CARDBASE_";
inline constexpr std::string_view adif_version = "3.1.4";

enum class Kind {
    text,    // written as it stands (String or MultilineString)
    band,    // BAND: an enumeration, "20 M" is 20m
    date,    // QSO_DATE: YYYYMMDD, from the Buddhist year the cards are typed in
    report,  // RST_SENT, RST_RCVD: a String of digits as logged
    number,  // TX_PWR: an ADIF Number
};

struct FieldMap {
    int field;         // the card's field, from 0
    const char* adif;  // the standard field, or nullptr
    const char* intl;  // its _INTL form (ADX only), or nullptr
    const char* app;   // the name after APP_CARDBASE_
    Kind kind;
    bool number_field;  // the card's field takes digits, '-' and '.' only
};

// The fields of the edition's card, in field order.
std::span<const FieldMap> mapping(const pairstore::Edition& e);

// The ADIF value of a card field's text (in the letter set's codes): the text
// itself for text and reports, the band or the date in ADIF's form, the
// number when it is one; nothing where the text does not read as one.
std::optional<std::string> adif_value(Kind kind, std::string_view codes);

// "20 M" -> "20m", "70CM" -> "70cm"; nothing for a text that is no band of
// ADIF's enumeration.
std::optional<std::string> band_of(std::string_view text);
// The same as ADIF's own word for it, or empty; without an allocation.
std::string_view band_name(std::string_view text);
// "22.12.2569", "22/12/2569", "2569-12-22" or "25691222" (the year in the
// Buddhist calendar, as the programs show it) -> "20261222".
std::optional<std::string> date_of(std::string_view text);
// "20261222" -> "22.12.2569"; nothing for a text that is no ADIF date.
std::optional<std::string> buddhist_date(std::string_view adif_date);
// An ADIF Number: an optional '-', digits with at most one '.'.
bool adif_number(std::string_view text);

// Every code is printable ASCII (32 to 126).
bool ascii_only(std::string_view codes);

}  // namespace exchange
