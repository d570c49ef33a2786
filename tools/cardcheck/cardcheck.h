// cardcheck [--edition=1|2] [--repair [--cut-partial] | --history | --restore=N] NAME
//
// Checks the pair NAME.DTA and NAME.IDX of the current folder and, with
// --repair, writes the index anew from the cards. --history lists the cards
// kept in NAME.HIS, --restore=N puts one back. Exit code 0 when the pair
// is sound (after a repair: when nothing is left to mend), 1 when problems
// were found, 2 when the pair could not be read or a repair could not be
// written (then the files are as they were), 253 for a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cardcheck {

int cardcheck_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "in /home/ann/.local/share/cardbase": the folder the checker works in, by
// name, since the installed command works in the card folder, not where it
// was typed.
std::string in_this_folder();

// The work file beside `name` that takes its place once it is whole.
std::string work_name(const std::string& name);

}  // namespace cardcheck
