// The interpreter's positions through row insertion and deletion.
#include "macro/macrorows.h"

#include <algorithm>
#include <cstdint>

#include "macro/interp.h"

namespace {

struct Edit {
  bool inserted;
  int a, b;
};

// A stored row after the edit; a row that names no cell (0) stays so.
int16_t moved(int16_t row, const Edit& e) {
  return row < 1 ? row : int16_t(rowAfterRowEdit(row, e.inserted, e.a, e.b));
}

void followLevels(const Edit& e) {
  for (int i = 1; i <= macro.level && i <= kMaxMacroLevels; ++i) macro.levels[i].row = moved(macro.levels[i].row, e);
  // The text in the buffer stays the text of the cell it came from.
  macro.bufferRow = moved(macro.bufferRow, e);
  if (macro.bufferRow < 1) macro.bufferValid = false;
  macro.commandRow = moved(macro.commandRow, e);
}

void followLoops(const Edit& e) {
  int kept = 0;
  for (int i = 0; i < macro.loopCount; ++i) {
    ForLoop loop = macro.loops[i];
    loop.counterRow = moved(loop.counterRow, e);
    loop.bodyRow = moved(loop.bodyRow, e);
    if (loop.counterRow >= 1 && loop.bodyRow >= 1) macro.loops[kept++] = loop;
  }
  macro.loopCount = kept;
}

void followTrap(const Edit& e) {
  ErrorTrap& trap = macro.trap;
  if (trap.branchColumn == 0) return;
  trap.branchRow = moved(trap.branchRow, e);
  if (trap.branchRow < 1) {
    trap = ErrorTrap{};
    return;
  }
  if (trap.messageColumn < 1) return;
  trap.messageRow = moved(trap.messageRow, e);
  if (trap.messageRow < 1) trap.messageColumn = 0;
}

void follow(const Edit& e) {
  if (e.a < 1 || e.b < e.a) return;
  followLevels(e);
  followLoops(e);
  followTrap(e);
}

}  // namespace

int rowAfterRowEdit(int row, bool inserted, int a, int b) {
  const int n = b - a + 1;
  if (row < a) return row;
  if (inserted) return std::min(row + n, int(kLastSheetRow));
  return row <= b ? 0 : row - n;
}

void macroRowsInserted(int a, int b) { follow(Edit{true, a, b}); }

void macroRowsDeleted(int a, int b) { follow(Edit{false, a, b}); }
