// The shared helpers of the data commands.
#include "data/datarun.h"

#include <algorithm>
#include <string>

#include "macro/nextkey.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "store/cellfunc.h"
#include "store/settings.h"

// Keeps ranges as four consecutive layout words and prepares cells for the commands that work on
// them. A prompt reads the stored range as its offer and writes the answer back, so the next
// prompt offers it again. Column preparation walks the rows through the store's current cell,
// which findCell moves.
bool storedRange(int offset, CellRange* range) {
  int c1 = layoutWord(offset), r1 = layoutWord(offset + 2), c2 = layoutWord(offset + 4), r2 = layoutWord(offset + 6);
  if (c1 <= 0) return false;
  // The corners may be stored swapped: the words 5, 9, 2, 3 give columns 2 to 5 and rows 3 to 9.
  CellRange r{int16_t(std::min(c1, c2)), int16_t(std::min(r1, r2)), int16_t(std::max(c1, c2)),
              int16_t(std::max(r1, r2))};
  if (r.firstColumn < 1 || r.lastColumn > kLastSheetColumn || r.firstRow < 1 || r.lastRow > kLastSheetRow)
    return false;
  *range = r;
  return true;
}

void storeRange(int offset, const CellRange& range) {
  setLayoutWord(offset, range.firstColumn);
  setLayoutWord(offset + 2, range.firstRow);
  setLayoutWord(offset + 4, range.lastColumn);
  setLayoutWord(offset + 6, range.lastRow);
}

ProtectionOff::ProtectionOff() : saved(panelState.globalProtection) { panelState.globalProtection = false; }
ProtectionOff::~ProtectionOff() { panelState.globalProtection = saved; }

bool atKeyboardNow() { return !macroRunning(); }

int upperLetter(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Works row by row without undoing anything: after a refusal the rows above it stay created or
// split.
bool prepareRangeColumn(int column, const CellRange& range, bool labelLock) {
  bool mayCreate = !editLockForbids(appSettings, kLockCreateCells, atKeyboardNow());
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    if (!findCell(column, row)) {
      if (!mayCreate) return false;
      int style = newCellStyle();
      if (style < 0 || !createCells(column, row, column, row, CellHeader(kKindReal | kValueEmpty | style)))
        return false;
      continue;
    }
    if (!isLabelRun(store.currentHeader)) continue;
    if (labelLock) return false;
    // The text is read while the cell still belongs to the run, then written back once the split
    // has given it a record of its own.
    std::string text;
    if (!cellText(&text) || !splitRun(column, row) || !setCellText(text)) return false;
  }
  return true;
}

bool askStoredRange(int message, int offset, CellRange* answer) {
  CellRange previous{}, given{};
  bool had = storedRange(offset, &previous);
  if (!promptRange(message, &given, had ? &previous : nullptr)) return false;
  storeRange(offset, given);
  *answer = given;
  return true;
}
