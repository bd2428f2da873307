// talyx: the run-time engine. Everything but the entry is in src/.
#include "startup/options.h"

int main(int argc, char** argv) { return talyxMain(argc, argv); }
