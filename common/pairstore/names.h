// The names of a pair and of the store's work files, with the one rule for
// what may be typed as a pair's name in every program.
#pragma once

#include <string>
#include <string_view>

namespace pairstore {

// Names compared as DOS compares them: without regard to the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b);

// A base name as the programs let one be typed: 1 to 8 letters or digits.
bool plain_base_name(std::string_view base);

// A card file name as the programs make them: a plain base name other than
// TEMP (the deletion's work files) and the extension. Names read back from
// a marker or a journal must be such names, so that one from elsewhere
// cannot make the program write any other file.
bool own_pair_name(std::string_view name, std::string_view extension);

// What a name given for a pair is: NAME, NAME.DTA or NAME.IDX of the
// current folder.
enum class NameRule {
    pair,      // a plain base name
    path,      // holds a folder part
    not_name,  // not 1 to 8 letters or digits
    reserved,  // TEMP: the deletion's work files bear it
};
struct BaseName {
    NameRule rule = NameRule::not_name;
    std::string base;  // in capitals, when rule is pair
};
BaseName pair_base(std::string_view name);

inline std::string record_name_of(std::string_view base) { return std::string(base) + ".DTA"; }
inline std::string index_name_of(std::string_view base) { return std::string(base) + ".IDX"; }

// The work copies of a deletion, and its two markers: "begun" says the work
// copies are this program's, "renames due" says both copies are whole and
// names the files they replace.
inline constexpr const char* work_record_name = "TEMP.NME";
inline constexpr const char* work_index_name = "TEMP.DTA";
inline constexpr const char* begun_marker_name = "TEMP.BEG";
inline constexpr const char* renames_marker_name = "TEMP.REN";
// A correction's journal.
inline constexpr const char* correction_journal_name = "TEMP.COR";

// The work copy a single file is written under before it replaces `name`.
inline std::string work_name(std::string_view name) { return std::string(name) + ".$$$"; }

}  // namespace pairstore
