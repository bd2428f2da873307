// talyx_spread: the run-time engine with the example add-in "@SPREAD"
// linked in. Routine slot 1 is told when the application is loaded and
// attaches the add-in then; everything else is the engine as it is.
#include "macro/extension.h"
#include "spread.h"
#include "startup/options.h"

int main(int argc, char** argv) {
  attachRoutine(1, spreadSlot);
  return talyxMain(argc, argv);
}
