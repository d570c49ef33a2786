/*
 * Passes all arguments, program name included, to cardcheck_command and returns its exit code.
 */
#include <iostream>

#include "tools/cardcheck/cardcheck.h"

int main(int argc, char** argv) {
    return cardcheck::cardcheck_command(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
