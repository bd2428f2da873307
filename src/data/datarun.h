// What the data commands share: the ranges they keep in the store layout
// block and the prompt that asks for one of them, cell protection held off
// while a command runs, whether the user is at the keyboard, and a range
// made records of its own before its records' contents are worked on.
#pragma once

#include "store/cellentry.h"
#include "store/model.h"

// Result codes the command table expects (0 close, 1 back, 2 stay).
constexpr int kDataClose = 0;
constexpr int kDataBack = 1;
constexpr int kDataStay = 2;

// A range of four words at `offset`, top-left corner first; false when its
// first column is 0 (not set) or it lies outside the sheet.
bool storedRange(int offset, CellRange* range);
void storeRange(int offset, const CellRange& range);
// Asks for a range, offering the one kept at `offset` when it is set, and
// keeps the answer there. False when cancelled (`answer` untouched).
bool askStoredRange(int message, int offset, CellRange* answer);

// Cell protection is off while the guard lives and as it was after.
struct ProtectionOff {
  ProtectionOff();
  ~ProtectionOff();
  ProtectionOff(const ProtectionOff&) = delete;
  ProtectionOff& operator=(const ProtectionOff&) = delete;
  bool saved;
};

// No macro is running.
bool atKeyboardNow();

// Makes every position of the column's part of the range a record of its
// own: missing cells are created empty, runs of plain labels are split.
// False when the edit locks forbid it (a run under `labelLock`, or a
// missing cell that may not be created).
bool prepareRangeColumn(int column, const CellRange& range, bool labelLock);

// Letters a to z in capitals, other bytes as they are.
int upperLetter(unsigned char c);
