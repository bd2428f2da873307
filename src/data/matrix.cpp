// Matrix inversion and multiplication: the elimination, the numeric
// check of a range, and the two commands with their prompts.
#include "data/matrix.h"

#include <cmath>
#include <utility>

#include "data/datarun.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"

namespace {

// A pivot is refused when its scaled size is below this share of the
// largest scaled pivot so far.
constexpr double kSingularShare = 1e-11;

}  // namespace

// The steps, with A[r][c] = a[r * n + c]:
//   1. scale[r] = sum of |A[r][c]|; a row of zeros is singular.
//   2. for each column k but the last: the pivot row among perm[k..] has
//      the largest |A[row][k]| / scale[row] (the first on a tie); the
//      multipliers of the rows below it are kept where they eliminate.
//   3. rows put in the pivots' order: A holds L (unit lower) and U.
//   4. L and U inverted in place, then multiplied (U^-1 L^-1), which
//      works row by row without overwriting a value still needed.
//   5. the columns put back in the first order of the rows.
bool invertMatrix(std::vector<double>& a, int n) {
  if (n < 1 || n > kMaxInvertOrder || a.size() != size_t(n) * size_t(n)) return false;
  auto at = [&](int r, int c) -> double& { return a[size_t(r) * size_t(n) + size_t(c)]; };
  std::vector<int> perm(static_cast<size_t>(n));
  std::vector<double> scale(size_t(n), 0.0);
  for (int r = 0; r < n; ++r) {
    perm[size_t(r)] = r;
    for (int c = 0; c < n; ++c) scale[size_t(r)] += std::fabs(at(r, c));
    if (scale[size_t(r)] == 0) return false;
  }
  double largest = 0;   // the largest scaled pivot so far
  for (int k = 0; k + 1 < n; ++k) {
    int pivot = -1;
    double best = 0;
    for (int p = k; p < n; ++p) {
      int row = perm[size_t(p)];
      double ratio = std::fabs(at(row, k)) / scale[size_t(row)];
      if (ratio > best) {
        best = ratio;
        pivot = p;
      }
    }
    if (pivot < 0 || best < kSingularShare * largest) return false;
    largest = std::max(largest, best);
    std::swap(perm[size_t(k)], perm[size_t(pivot)]);
    int top = perm[size_t(k)];
    for (int i = k + 1; i < n; ++i) {
      int r = perm[size_t(i)];
      double m = at(r, k) / at(top, k);
      at(r, k) = m;
      for (int j = k + 1; j < n; ++j) at(r, j) -= m * at(top, j);
    }
  }
  if (std::fabs(at(perm[size_t(n - 1)], n - 1)) < kSingularShare * largest) return false;

  std::vector<double> ordered(a.size());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) ordered[size_t(r) * size_t(n) + size_t(c)] = at(perm[size_t(r)], c);
  a = std::move(ordered);

  // L^-1, column by column, each downward.
  for (int k = 0; k + 1 < n; ++k)
    for (int r = k + 1; r < n; ++r) {
      double sum = 0;
      for (int i = k; i < r; ++i) sum += at(r, i) * (i == k ? 1.0 : at(i, k));
      at(r, k) = -sum;
    }
  // U^-1, from the last column, each upward; the diagonal is kept first.
  std::vector<double>& diagonal = scale;
  for (int r = 0; r < n; ++r) diagonal[size_t(r)] = at(r, r);
  for (int c = n - 1; c >= 0; --c)
    for (int r = c; r >= 0; --r) {
      double sum = 0;
      for (int i = r + 1; i <= c; ++i) sum += at(r, i) * at(i, c);
      double t = -sum + (r == c ? 1.0 : 0.0);
      at(r, c) = t / diagonal[size_t(r)];
    }
  // U^-1 L^-1.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = 0;
      for (int i = std::max(r, c); i < n; ++i) sum += at(r, i) * (i == c ? 1.0 : at(i, c));
      at(r, c) = sum;
    }
  // Column i of the result belongs in column perm[i].
  std::vector<double> result(a.size());
  for (int r = 0; r < n; ++r)
    for (int i = 0; i < n; ++i) result[size_t(r) * size_t(n) + size_t(perm[size_t(i)])] = at(r, i);
  a = std::move(result);
  return true;
}

namespace {

// The number of an existing record holding one; false for anything else.
bool recordNumber(int column, int row, double* value) {
  if (!findCell(column, row) || store.current == nullptr) return false;
  CellValue v = currentCellValue();
  if (v.kind == CellValueKind::kReal) *value = v.real;
  else if (v.kind == CellValueKind::kLong) *value = v.integer;
  else return false;
  return true;
}

// Writes a real into an existing number record, keeping its style and
// marks.
bool putReal(int column, int row, double value) {
  if (!findCell(column, row) || store.current == nullptr) return false;
  CellHeader h = store.currentHeader;
  if (cellKind(h) != kKindReal && !setHeader(CellHeader((h & ~kCellKindMask) | kKindReal))) return false;
  if (!setReal(value)) return false;
  if (column <= kLastSheetColumn) noteChangedCell(column, row);
  return true;
}

}  // namespace

bool invertInPlace(int column, int row, int n) {
  if (n < 1 || n > kMaxInvertOrder) return false;
  std::vector<double> a(size_t(n) * size_t(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (!recordNumber(column + c, row + r, &a[size_t(r) * size_t(n) + size_t(c)])) return false;
  bool inverted = invertMatrix(a, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) putReal(column + c, row + r, a[size_t(r) * size_t(n) + size_t(c)]);
  return inverted;
}

bool rangeIsNumeric(const CellRange& range) {
  for (int column = range.firstColumn; column <= range.lastColumn; ++column)
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      double ignored = 0;
      if (!recordNumber(column, row, &ignored)) return false;
    }
  return true;
}

EntryValue computedEntry(double value) {
  return std::isfinite(value) ? numberEntry(value) : specialEntry(EntryKind::kErr);
}

double cellNumber(int column, int row) {
  double value = 0;
  return recordNumber(column, row, &value) ? value : 0;
}

// ---------------------------------------------------------------------------
// The commands

namespace {

int rowsOf(const CellRange& r) { return r.lastRow - r.firstRow + 1; }
int columnsOf(const CellRange& r) { return r.lastColumn - r.firstColumn + 1; }

// The output block of `rows` x `columns` from the first cell of `output`;
// false when it would pass the sheet's edge.
bool outputBlock(const CellRange& output, int rows, int columns, CellRange* block) {
  int lastColumn = output.firstColumn + columns - 1, lastRow = output.firstRow + rows - 1;
  if (lastColumn > kLastSheetColumn || lastRow > kLastSheetRow) return false;
  *block = CellRange{output.firstColumn, output.firstRow, int16_t(lastColumn), int16_t(lastRow)};
  return true;
}

// Makes every cell of the block a record of its own.
bool prepareBlock(const CellRange& block) {
  bool labelLock = editLockForbids(appSettings, kLockPlainLabels, atKeyboardNow());
  for (int column = block.firstColumn; column <= block.lastColumn; ++column)
    if (!prepareRangeColumn(column, block, labelLock)) return false;
  return true;
}

void finish() {
  recalcAfterChange();
  repaintAll();
  updateCellLine();
}

// A copied cell keeps its kind: a long stays a long until the inversion
// makes it a real.
EntryValue copiedValue(int column, int row) {
  findCell(column, row);
  CellValue v = currentCellValue();
  return v.kind == CellValueKind::kLong ? longEntry(v.integer) : realEntry(v.real);
}

}  // namespace

int invertCommand(int) {
  CellRange matrix{}, output{}, block{};
  for (;;) {
    if (!askStoredRange(kMsgMatrixToInvert, kLayoutInvertInput, &matrix)) return kDataStay;
    if (rowsOf(matrix) != columnsOf(matrix)) {
      showPanelMessage(kMsgNotSquare);
      return kDataClose;
    }
    if (askStoredRange(kMsgMatrixOutput, kLayoutInvertOutput, &output)) break;
  }
  int n = rowsOf(matrix);
  if (!rangeIsNumeric(matrix)) {
    showPanelMessage(kMsgNotNumeric);
    return kDataClose;
  }
  // Larger than the permutation table, or passing the sheet's edge.
  if (n > kMaxInvertOrder || !outputBlock(output, n, n, &block) || !prepareBlock(block)) {
    errorBeep();
    return kDataClose;
  }
  int mode = panelState.mode;
  setWait();
  bool copied = true;
  for (int c = 0; c < n && copied; ++c)
    for (int r = 0; r < n && copied; ++r)
      copied = enterCellValue(block.firstColumn + c, block.firstRow + r,
                              copiedValue(matrix.firstColumn + c, matrix.firstRow + r));
  if (copied && !invertInPlace(block.firstColumn, block.firstRow, n)) showPanelMessage(kMsgSingular);
  setMode(mode);
  finish();
  return kDataClose;
}

int multiplyCommand(int) {
  CellRange first{}, second{}, output{}, block{};
  for (int step = 0; step < 3;) {
    switch (step) {
      case 0:
        if (!askStoredRange(kMsgFirstMatrix, kLayoutMultiplyFirst, &first)) return kDataStay;
        step = 1;
        break;
      case 1: step = askStoredRange(kMsgSecondMatrix, kLayoutMultiplySecond, &second) ? 2 : 0; break;
      default: step = askStoredRange(kMsgMatrixOutput, kLayoutMultiplyOutput, &output) ? 3 : 0; break;
    }
  }
  if (columnsOf(first) != rowsOf(second)) {
    showPanelMessage(kMsgMatricesDoNotFit);
    return kDataClose;
  }
  if (!rangeIsNumeric(first) || !rangeIsNumeric(second)) {
    showPanelMessage(kMsgNotNumeric);
    return kDataClose;
  }
  int rows = rowsOf(first), columns = columnsOf(second), inner = columnsOf(first);
  if (!outputBlock(output, rows, columns, &block) || !prepareBlock(block)) {
    errorBeep();
    return kDataClose;
  }
  // Each sum reads the factors' cells as they are when it is made, so an
  // output block over a factor sees the products already entered.
  bool entered = true;
  for (int c = 0; c < columns && entered; ++c)
    for (int r = 0; r < rows && entered; ++r) {
      double sum = 0.0;
      for (int j = 0; j < inner; ++j)
        sum += cellNumber(first.firstColumn + j, first.firstRow + r) *
               cellNumber(second.firstColumn + c, second.firstRow + j);
      entered = enterCellValue(block.firstColumn + c, block.firstRow + r, computedEntry(sum));
    }
  finish();
  return kDataClose;
}
