/*
 * Passes the command line to run and returns its result.
 */
#include "cardconv/state.h"

int main(int argc, char** argv) { return cardconv::run(argc, argv); }
