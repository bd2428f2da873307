// Building the recalculation program, its code records, and running it.
#include "formula/program.h"

#include <algorithm>
#include <cstring>

#include "formula/decoded.h"
#include "formula/internal.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

// Lays the checked formula units end to end in linked code blocks, in list order, and leaves a
// store record per cell that says where its unit went. The whole program can then run from its
// start, while a single cell's unit is reached through its record. The block being filled stays
// locked until its successor is linked or the build ends. A failed build goes through the same
// release as a rebuild, so no half-built program remains.
RecalcProgram recalcProgram;

namespace {

// `cursor`: where the previous code records were found (the records of a
// column come in row order when the formulas do).
bool writeCodeRecord(RecordCursor& cursor, int column, int row, int block, int offset, int length) {
  int storeColumn = formulaCodeColumn(column);
  int32_t slot;
  // The cursor only saves a lookup: unless it yields a record that can be made current, findCell
  // searches, and a missing record is created.
  bool near = findRecordNear(cursor, storeColumn, row, &slot) == 1 && storeMakeCurrent(slot, storeColumn);
  if (!near && !findCell(storeColumn, row)) {
    if (!createCells(storeColumn, row, storeColumn, row, kKindLong) || !findCell(storeColumn, row))
      return false;
  }
  // A record from the skeleton may be an empty label: its text goes first.
  if (isLabel(store.currentHeader) && !setCellText("")) return false;
  if (!setHeader(kKindLong)) return false;
  CellRecord* record = storeSlotPointer(store.currentPage, store.currentOffset, true);
  if (record == nullptr) return false;
  std::memset(record->payload, 0, sizeof record->payload);
  writeWord(record->payload, block);
  writeWord(record->payload + 2, offset);
  writeWord(record->payload + 4, length);
  return true;
}

// The block being filled, locked while block is not -1; fill is where the next unit goes.
struct Builder {
  int block = -1;
  uint8_t* memory = nullptr;
  int fill = 0;
};

// On failure b is unchanged, so the caller can still unlock the old block.
bool startBlock(Builder& b) {
  int block = newBuffer();
  if (block < 0) return false;
  uint8_t* memory = bufferAddress(block);
  if (memory == nullptr) {
    releaseBuffer(block);
    return false;
  }
  lockCodeBlock(block);
  if (b.block >= 0) {
    // The link that closes the full block.
    writeWord(b.memory + b.fill, kOpBlockLink);
    writeWord(b.memory + b.fill + 2, block);
    unlockCodeBlock(b.block);
  }
  // From here on releaseProgram gives the buffer back.
  recalcProgram.blocks.push_back(block);
  b = Builder{block, memory, 0};
  return true;
}

BuildReport failBuild(Builder& b, BuildResult result, int record, CodeCheck problem) {
  // Still -1 when not even the first block could be had.
  if (b.block >= 0) unlockCodeBlock(b.block);
  releaseProgram();
  return BuildReport{result, record, problem};
}

}  // namespace

BuildReport buildProgram(const FormulaList& list, CellAddress switchOverCell) {
  releaseProgram();
  installFormulaStoreHook();
  if (list.records.empty()) return BuildReport{};
  Builder b;
  RecordCursor cursor;
  if (!startBlock(b)) return failBuild(b, BuildResult::kNoMemory, -1, CodeCheck::kOk);
  for (size_t i = 0; i < list.records.size(); ++i) {
    FormulaUnit formula = list.records[i];
    int bytes = 0;
    CodeCheck check = checkUnit(formula.code.data(), int(formula.code.size()), &bytes);
    if (check == CodeCheck::kOk &&
        (formula.column < kFirstWorksheetColumn || formula.column > kLastWorksheetColumn ||
         formula.row < 1 || formula.row > kLastSheetRow))
      check = CodeCheck::kBadHeader;
    if (check != CodeCheck::kOk) return failBuild(b, BuildResult::kDamagedUnit, int(i), check);
    // A unit that would cross the capacity opens a new block: at fill 16300, 80 bytes still fit
    // exactly, 81 do not.
    if (b.fill + bytes > kCodeBlockCapacity && !startBlock(b))
      return failBuild(b, BuildResult::kNoMemory, int(i), CodeCheck::kOk);
    uint8_t* unit = b.memory + b.fill;
    std::memcpy(unit, formula.code.data(), size_t(bytes));
    // The record names the cell; the header's own target is not trusted.
    writeCodeCell(unit + 2, formula.column, formula.row);
    if (!writeCodeRecord(cursor, formula.column, formula.row, b.block, b.fill, bytes))
      return failBuild(b, BuildResult::kNoMemory, int(i), CodeCheck::kOk);
    b.fill += bytes;
    // Overwritten by the next unit placed in this block.
    writeWord(b.memory + b.fill, kOpProgramEnd);
  }
  // Must be set before the switch-over lookup below, since findUnitLocation refuses everything
  // while no program exists.
  recalcProgram.exists = true;
  recalcProgram.unitCount = int(list.records.size());
  recalcProgram.start = CodePosition{recalcProgram.blocks.front(), 0};
  recalcProgram.end = CodePosition{b.block, b.fill};
  unlockCodeBlock(b.block);
  UnitLocation location;
  if (switchOverCell.column != 0 &&
      findUnitLocation(switchOverCell.column, switchOverCell.row, &location))
    recalcProgram.switchOver = CodePosition{location.block, location.offset};
  else
    recalcProgram.switchOver = recalcProgram.end;
  noteProgramRewritten();
  resolveProgram();
  // Summaries list handles for resolved references and addresses for the others, so they are made
  // after resolving.
  summariseProgramBlocks();
  return BuildReport{BuildResult::kBuilt, -1, CodeCheck::kOk};
}

void releaseProgram() {
  noteProgramRewritten();
  for (int block : recalcProgram.blocks) releaseBuffer(block);
  // Drops the only list of the blocks, hence the buffers are released first.
  recalcProgram = RecalcProgram{};
  forgetDecodedProgram();
}

bool findUnitLocation(int column, int row, UnitLocation* location) {
  if (!recalcProgram.exists || column < kFirstWorksheetColumn || column > kLastWorksheetColumn)
    return false;
  raiseReadOnly(1);
  bool found = findCell(formulaCodeColumn(column), row) && store.current != nullptr;
  CellRecord record{};
  // Copied by value, so the checks below do not depend on what store.current points to later.
  if (found) record = *store.current;
  lowerReadOnly(1);
  if (!found || cellKind(record.header) != kKindLong) return false;
  UnitLocation at{readWord(record.payload), readWord(record.payload + 2),
                  readWord(record.payload + 4)};
  // Code records outlive a released program, so the block must belong to the present one.
  bool known = std::find(recalcProgram.blocks.begin(), recalcProgram.blocks.end(), at.block) !=
               recalcProgram.blocks.end();
  if (!known || at.length < kUnitHeaderBytes || at.offset + at.length > kCodeBlockCapacity)
    return false;
  *location = at;
  return true;
}

RunEnd runRecalcProgram() {
  // Reported like a completed run, so callers need no special case.
  if (!recalcProgram.exists) return RunEnd::kProgramEnd;
  resolveProgram();
  if (decodedRunPossible()) return runDecodedProgram();
  return runProgram(recalcProgram.start.block, recalcProgram.start.offset);
}

RunEnd runFormulaCell(int column, int row) {
  UnitLocation location;
  if (!findUnitLocation(column, row, &location)) return RunEnd::kBadCode;
  // Resolving rewrites references in place, so the location just found still holds.
  resolveProgram();
  return runUnit(location.block, location.offset);
}
