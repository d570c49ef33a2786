/*
 * Hands the program's arguments to the helpmaker command and returns its result.
 */
#include <iostream>

#include "tools/support/tool_commands.h"

int main(int argc, char** argv) {
    return tools::helpmaker_command(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
