// The tools' command lines, kept out of their mains so tests can run them.
// Each returns the exit code: 0 done, 1 input refused, 253 a bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// figmaker SOURCE.txt OUT.FIG [--png OUT.png] [--scale N | --panel 1|2 | --icon N]
// figmaker --png OUT.png [--scale N] [--panel 1|2 | --icon N] IN.FIG
int figmaker_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// printout STREAM OUTPREFIX: one PNG per printed page, OUTPREFIX-1.png and on.
int printout_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// helpmaker SOURCE.txt OUT --left X, or helpmaker --check FILE --left X.
int helpmaker_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
