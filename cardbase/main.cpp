#include "cardbase/state.h"

int main(int argc, char** argv) { return cardbase::run(argc, argv); }
