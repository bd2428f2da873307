// The shared helpers of the data commands.
#include "data/datarun.h"

#include <algorithm>

#include "macro/nextkey.h"
#include "screen/panel.h"
#include "store/cellfunc.h"

bool storedRange(int offset, CellRange* range) {
  int c1 = layoutWord(offset), r1 = layoutWord(offset + 2), c2 = layoutWord(offset + 4), r2 = layoutWord(offset + 6);
  if (c1 <= 0) return false;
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
