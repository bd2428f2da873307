// Fill and distribution: their prompts, the sequence and the counting.
#include "data/fill.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/datarun.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "screen/entry.h"
#include "screen/panel.h"
#include "screen/paint.h"
#include "screen/ready.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"

namespace {

// Two worksheet commands ask for their settings one prompt at a time, keep the answers in the
// layout block, and then write cells through enterCellValue. The fill runs one arithmetic sequence
// through its range; the distribution writes zeros beside the bins and then adds one to a count
// cell for each value it classifies. A run that reaches its last cell ends with a recalculation
// and then a repaint.
std::string numberText(double value) {
  char buffer[40];
  // Fifteen significant digits show 0.1 as 0.1. Accepting the offered text stores the rounded
  // number: one third is offered, and kept, as 0.333333333333333.
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// A number typed at a prompt: blanks around it allowed, nothing else.
bool readNumber(const std::string& text, double* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // strtod skips leading blanks itself and leaves end at begin when it converts nothing, so an
  // empty or blank answer is refused here.
  if (end == begin) return false;
  while (*end == ' ') ++end;
  // Refuses trailing text such as "12 a", and also "inf", "nan" and numbers that overflow, which
  // strtod accepts.
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Asks for the number kept at `offset`, offering it; stores the answer.
bool askStoredNumber(int message, int offset) {
  std::string text;
  if (!askTextWithPrompt(panelMessageText(message), EditKind::kAnswer, &text, 0, numberText(layoutReal(offset))))
    return false;
  double value = 0;
  // A bad number returns false just as leaving the prompt does, with the stored number untouched,
  // so the caller steps back one prompt in both cases.
  if (!readNumber(text, &value)) return false;
  setLayoutReal(offset, value);
  return true;
}

// The range kept at `offset`, read back as the layout block keeps it
// (top-left corner first).
bool askRange(int message, int offset, CellRange* range) {
  CellRange answer{};
  return askStoredRange(message, offset, &answer) && storedRange(offset, range);
}

// The value a cell holds as a number for the distribution.
enum class Held { kNone, kNumber, kNa, kErr, kLabel };

Held heldValue(int column, int row, double* number) {
  *number = 0;
  if (!findCell(column, row) || store.current == nullptr) return Held::kNone;
  CellValue v = currentCellValue();
  switch (v.kind) {
    case CellValueKind::kReal: *number = v.real; return Held::kNumber;
    case CellValueKind::kLong: *number = v.integer; return Held::kNumber;
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: return Held::kLabel;
    case CellValueKind::kNa: return Held::kNa;
    case CellValueKind::kErr: return Held::kErr;
    case CellValueKind::kEmpty: return Held::kNone;
  }
  return Held::kNone;
}

void redraw() {
  repaintAll();
  updateCellLine();
}

}  // namespace

int fillCommand(int) {
  CellRange range{};
  int step = 0;   // 0 range, 1 start, 2 step, 3 stop
  while (step < 4) {
    switch (step) {
      case 0:
        if (!askRange(kMsgFillRange, kLayoutFillRange, &range)) return kDataStay;
        step = 1;
        break;
      case 1: step = askStoredNumber(kMsgFillStart, kLayoutFillStart) ? 2 : 0; break;
      case 2: step = askStoredNumber(kMsgFillStep, kLayoutFillStep) ? 3 : 1; break;
      default: step = askStoredNumber(kMsgFillStop, kLayoutFillStop) ? 4 : 2; break;
    }
  }
  double v = layoutReal(kLayoutFillStart), by = layoutReal(kLayoutFillStep), stop = layoutReal(kLayoutFillStop);
  bool refused = false;
  // The sequence runs on from the foot of one column to the top of the next: start 1 and step 1
  // over two rows and two columns give 1, 2 and then 3, 4.
  for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      // With start 1, step 2 and stop 6, four rows get 1, 3, 5 and an emptied cell. A step of 0
      // passes neither test, so the stop is ignored and the start value fills the range.
      bool past = (by > 0 && v > stop) || (by < 0 && v < stop);
      if (past) {
        if (findCell(column, row)) eraseRange(CellRange{int16_t(column), int16_t(row), int16_t(column), int16_t(row)});
        continue;
      }
      if (!enterCellValue(column, row, numberEntry(v))) refused = true;
      // A refused cell still uses up its term, so the cells after it get the same values either
      // way.
      v += by;
    }
  }
  if (refused) errorBeep();
  recalcAfterChange();
  redraw();
  return kDataClose;
}

int distributionCommand(int) {
  CellRange values{}, bins{};
  if (!askRange(kMsgDistributionValues, kLayoutDistributionValues, &values)) return kDataStay;
  if (!askRange(kMsgDistributionBins, kLayoutDistributionBins, &bins)) return kDataClose;
  int binColumn = bins.firstColumn, countColumn = bins.firstColumn + 1;
  // Counts take the column right of the bins and one extra row for values above the last bin, so
  // both must fit before anything is written.
  if (countColumn > kLastSheetColumn || bins.lastRow + 1 > kLastSheetRow) {
    errorBeep();
    return kDataClose;
  }
  for (int row = bins.firstRow; row <= bins.lastRow + 1; ++row)
    if (!enterCellValue(countColumn, row, longEntry(0))) return kDataClose;
  // The bins end just before the first label or ERR.
  int last = bins.lastRow;
  for (int row = bins.firstRow; row <= bins.lastRow; ++row) {
    double ignored = 0;
    Held h = heldValue(binColumn, row, &ignored);
    if (h == Held::kLabel || h == Held::kErr) {
      // If the first bin is a label or ERR, last falls above the range and every number is counted
      // in the first row.
      last = row - 1;
      break;
    }
  }
  std::vector<CellAddress> records;
  RecordVisit visit;
  visitRecordsStart(visit, values);
  while (visitRecordsNext(visit)) records.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  for (const CellAddress& at : records) {
    double value = 0;
    int countRow = 0;
    switch (heldValue(at.column, at.row, &value)) {
      case Held::kNone:
      case Held::kLabel: continue;
      case Held::kNa: countRow = bins.firstRow; break;
      case Held::kErr: countRow = bins.lastRow + 1; break;
      case Held::kNumber: {
        // The first bin not below the value wins, in sheet order. With bins 10, 20 and 30, a 20
        // counts beside 20, a 21 beside 30, and a 31 one row below.
        countRow = last + 1;
        for (int row = bins.firstRow; row <= last; ++row) {
          double bin = 0;
          // An NA bin is passed over, but an empty one leaves bin at 0 and acts as a bin of 0.
          if (heldValue(binColumn, row, &bin) == Held::kNa) continue;
          if (bin >= value) {
            countRow = row;
            break;
          }
        }
        break;
      }
    }
    double count = 0;
    heldValue(countColumn, countRow, &count);
    enterCellValue(countColumn, countRow, longEntry(int32_t(count) + 1));
  }
  recalcAfterChange();
  redraw();
  return kDataClose;
}
