// Placeholder until READY mode lands.
#include "screen/ready.h"

#include "macro/keycodes.h"

PointerState pointerState;

void resetPointerState() { pointerState = PointerState{}; }
void readyKey(int) { errorBeep(); }
bool movePointer(int) { errorBeep(); return false; }
bool promptRange(int, CellRange*, const CellRange*) { return false; }
bool promptRangeWithText(std::string_view, CellRange*, const CellRange*) { return false; }
void eraseRange(const CellRange&) {}
