// The regression: its settings commands, the sums of the normal
// equations, their inversion in the work matrix, and the output block.
#include "data/regression.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/datarun.h"
#include "data/matrix.h"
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

constexpr int kInterceptComputed = 0;
constexpr int kInterceptZero = 1;

// The work matrix: store column 519 + i, row j + 1 holds M[i][j].
constexpr int kWorkColumn = kRegressionFirst;

// Rows of the block below its first cell, and the column of its numbers.
constexpr int kValueColumn = 3;
constexpr int kConstantRow = 1, kStdErrRow = 2, kRSquaredRow = 3, kCountRow = 4, kFreedomRow = 5;
constexpr int kCoefficientRow = 7, kCoefficientErrRow = 8;

struct Label {
  int message, column, row;
};
constexpr Label kLabels[] = {
    {kMsgRegressionHeading, 1, 0},          {kMsgRegressionHeading + 1, 0, kConstantRow},
    {kMsgRegressionHeading + 2, 0, kStdErrRow}, {kMsgRegressionHeading + 3, 0, kRSquaredRow},
    {kMsgRegressionHeading + 4, 0, kCountRow},  {kMsgRegressionHeading + 5, 0, kFreedomRow},
    {kMsgRegressionHeading + 6, 0, kCoefficientRow}, {kMsgRegressionHeading + 7, 0, kCoefficientErrRow},
};

int askRange(int message, int offset) {
  CellRange answer{};
  askStoredRange(message, offset, &answer);
  return kDataStay;
}

// A label of the block; under the plain-label lock a plain label already
// there stays as it is.
bool enterLabel(int column, int row, int message) {
  if (findCell(column, row) && isPlainLabel(store.currentHeader) &&
      editLockForbids(appSettings, kLockPlainLabels, atKeyboardNow()))
    return true;
  return enterCellValue(column, row, textEntry(panelMessageText(message)));
}

// The sums of the normal equations over the rows of the X range.
struct Sums {
  int n = 0, k = 0;
  double y = 0, yy = 0;
  std::vector<double> x, xy;   // index 1..k; 0 unused
  std::vector<double> xx;      // (k + 1) x (k + 1), i <= j filled
  double& cross(int i, int j) { return xx[size_t(i) * size_t(k + 1) + size_t(j)]; }
};

Sums accumulate(const CellRange& xs, const CellRange& ys) {
  Sums s;
  s.n = xs.lastRow - xs.firstRow + 1;
  s.k = xs.lastColumn - xs.firstColumn + 1;
  s.x.assign(size_t(s.k + 1), 0.0);
  s.xy.assign(size_t(s.k + 1), 0.0);
  s.xx.assign(size_t(s.k + 1) * size_t(s.k + 1), 0.0);
  std::vector<double> row(size_t(s.k + 1));
  for (int r = 0; r < s.n; ++r) {
    double y = cellNumber(ys.firstColumn, ys.firstRow + r);
    s.y += y;
    s.yy += y * y;
    for (int j = 1; j <= s.k; ++j) {
      row[size_t(j)] = cellNumber(xs.firstColumn + j - 1, xs.firstRow + r);
      s.x[size_t(j)] += row[size_t(j)];
      s.xy[size_t(j)] += row[size_t(j)] * y;
    }
    for (int i = 1; i <= s.k; ++i)
      for (int j = i; j <= s.k; ++j) s.cross(i, j) += row[size_t(i)] * row[size_t(j)];
  }
  return s;
}

// M[0][0] = n, M[0][j] = sum x_j, M[i][j] = sum x_i x_j, mirrored.
double normalEntry(Sums& s, int i, int j) {
  if (i > j) std::swap(i, j);
  if (i == 0) return j == 0 ? double(s.n) : s.x[size_t(j)];
  return s.cross(i, j);
}

// The work matrix written into its store columns; false (error
// reported) when its records cannot be had.
bool writeWorkMatrix(Sums& s) {
  int size = s.k + 1;
  if (!createCells(kWorkColumn, 1, kWorkColumn + s.k, size, CellHeader(kKindReal | kValuePresent))) return false;
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j)
      if (!findCell(kWorkColumn + i, j + 1) || !setReal(normalEntry(s, i, j))) return false;
  return true;
}

// The inverse's entry in row `row`, column `column` of the matrix (0 the
// constant).
double inverseAt(int row, int column) { return cellNumber(kWorkColumn + column, row + 1); }

// The work matrix goes when the regression ends, whichever way.
struct WorkMatrix {
  ~WorkMatrix() { deleteCells(kRegressionFirst, 1, kRegressionLast, kMaxRegressionVariables + 1); }
};

// Holds WAIT while the regression runs; the mode it had after.
struct WaitMode {
  WaitMode() : mode(panelState.mode) { setWait(); }
  ~WaitMode() { setMode(mode); }
  WaitMode(const WaitMode&) = delete;
  WaitMode& operator=(const WaitMode&) = delete;
  int mode;
};

int compute() {
  CellRange xs{}, ys{}, output{};
  if (!storedRange(kLayoutRegressionX, &xs) || !storedRange(kLayoutRegressionY, &ys) ||
      !storedRange(kLayoutRegressionOutput, &output)) {
    errorBeep();
    return kDataStay;
  }
  if (!rangeIsNumeric(xs)) {
    showPanelMessage(kMsgXNotNumeric);
    return kDataStay;
  }
  if (!rangeIsNumeric(ys) || ys.firstColumn != ys.lastColumn ||
      ys.lastRow - ys.firstRow != xs.lastRow - xs.firstRow) {
    showPanelMessage(kMsgYDoesNotFit);
    return kDataStay;
  }
  int n = xs.lastRow - xs.firstRow + 1, k = xs.lastColumn - xs.firstColumn + 1;
  if (k > kMaxRegressionVariables) {
    showPanelMessage(kMsgTooManyVariables);
    return kDataStay;
  }
  bool zero = layoutWord(kLayoutRegressionIntercept) == kInterceptZero;
  int df = n - k - 1 + (zero ? 1 : 0);
  if (df < 1) {
    showPanelMessage(kMsgTooFewObservations);
    return kDataStay;
  }
  int c = output.firstColumn, r = output.firstRow;
  // The block must lie within the sheet.
  if (c + std::max(kValueColumn, k + 1) > kLastSheetColumn || r + kCoefficientErrRow > kLastSheetRow) {
    errorBeep();
    return kDataStay;
  }

  WaitMode wait;
  for (const Label& label : kLabels)
    if (!enterLabel(c + label.column, r + label.row, label.message)) return kDataStay;
  if (!enterCellValue(c + kValueColumn, r + kFreedomRow, numberEntry(df)) ||
      !enterCellValue(c + kValueColumn, r + kCountRow, numberEntry(n)))
    return kDataStay;

  Sums s = accumulate(xs, ys);
  WorkMatrix work;
  if (!writeWorkMatrix(s)) return kDataStay;
  int first = zero ? 1 : 0;
  if (!invertInPlace(kWorkColumn + first, 1 + first, k + 1 - first)) return kDataStay;

  auto rightSide = [&](int j) { return j == 0 ? s.y : s.xy[size_t(j)]; };
  std::vector<double> b(size_t(k + 1), 0.0);
  for (int j = first; j <= k; ++j)
    for (int l = first; l <= k; ++l) b[size_t(j)] += inverseAt(j, l) * rightSide(l);
  if (!enterCellValue(c + kValueColumn, r + kConstantRow, computedEntry(b[0]))) return kDataStay;
  double explained = zero ? 0.0 : b[0] * s.y;
  for (int j = 1; j <= k; ++j) {
    explained += b[size_t(j)] * s.xy[size_t(j)];
    if (!enterCellValue(c + j + 1, r + kCoefficientRow, computedEntry(b[size_t(j)]))) return kDataStay;
  }
  double variance = std::fabs(s.yy - explained) / df;
  if (!enterCellValue(c + kValueColumn, r + kStdErrRow, computedEntry(std::sqrt(variance)))) return kDataStay;
  double correction = s.y * s.y / n;   // the part of the sums the mean explains
  if (!enterCellValue(c + kValueColumn, r + kRSquaredRow,
                      computedEntry((explained - correction) / (s.yy - correction))))
    return kDataStay;
  for (int j = 1; j <= k; ++j)
    if (!enterCellValue(c + j + 1, r + kCoefficientErrRow, computedEntry(std::sqrt(variance * inverseAt(j, j)))))
      return kDataStay;
  return kDataStay;
}

int reset() {
  storeRange(kLayoutRegressionX, CellRange{0, 0, 0, 0});
  storeRange(kLayoutRegressionY, CellRange{0, 0, 0, 0});
  storeRange(kLayoutRegressionOutput, CellRange{0, 0, 0, 0});
  setLayoutWord(kLayoutRegressionIntercept, kInterceptComputed);
  return kDataStay;
}

}  // namespace

int regressionCommand(int number) {
  switch (number) {
    case 3027: return askRange(kMsgRegressionX, kLayoutRegressionX);
    case 3028: return askRange(kMsgRegressionY, kLayoutRegressionY);
    case 3029: return askRange(kMsgRegressionOutput, kLayoutRegressionOutput);
    case 3030: return reset();
    case 3032:
      setLayoutWord(kLayoutRegressionIntercept, kInterceptComputed);
      return kDataBack;
    case 3033:
      setLayoutWord(kLayoutRegressionIntercept, kInterceptZero);
      return kDataBack;
    default: break;
  }
  int result = compute();
  recalcAfterChange();
  repaintAll();
  updateCellLine();
  return result;
}
