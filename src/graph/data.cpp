// Reading a graph's points and texts from the cells.
#include <algorithm>
#include <cmath>
#include <string>

#include "graph/draw_internal.h"
#include "screen/format.h"
#include "store/cellfunc.h"
#include "store/model.h"

namespace {

std::string trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  // Without this return an all-blank text would reach substr with npos as its start, which throws.
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

// Orders the corners and clips them to the sheet. When it gives false, `out` is untouched.
bool sheetRange(const CellRange& range, CellRange* out) {
  if (!rangeSet(range)) return false;
  int c0 = std::min(range.firstColumn, range.lastColumn), c1 = std::max(range.firstColumn, range.lastColumn);
  int r0 = std::min(range.firstRow, range.lastRow), r1 = std::max(range.firstRow, range.lastRow);
  c0 = std::max(c0, 1);
  r0 = std::max(r0, 1);
  c1 = std::min(c1, kLastSheetColumn);
  r1 = std::min(r1, kLastSheetRow);
  // After clipping, crossed corners mean that the range lies wholly off the sheet.
  if (c0 > c1 || r0 > r1) return false;
  *out = CellRange{int16_t(c0), int16_t(r0), int16_t(c1), int16_t(r1)};
  return true;
}

int rangeCellCount(const CellRange& range) {
  CellRange r;
  if (!sheetRange(range, &r)) return 0;
  long cells = long(r.lastColumn - r.firstColumn + 1) * long(r.lastRow - r.firstRow + 1);
  // Cells beyond the cap are left out, and rangePoint refuses their indexes too.
  return int(std::min<long>(cells, kMaxGraphPoints));
}

bool rangePoint(const CellRange& range, int k, CellAddress* at) {
  CellRange r;
  if (k < 0 || k >= rangeCellCount(range) || !sheetRange(range, &r)) return false;
  int rows = r.lastRow - r.firstRow + 1;
  // Points run down each column before the next one: in 2 columns of 3 rows, k = 4 is the second
  // column's second row.
  at->column = int16_t(r.firstColumn + k / rows);
  at->row = int16_t(r.firstRow + k % rows);
  return true;
}

bool pointValue(const CellRange& range, int k, double* value) {
  CellAddress at;
  if (!rangePoint(range, k, &at) || !findCell(at.column, at.row)) return false;
  // Reads the cell that findCell has just made current, so no other lookup may come between.
  // Labels plot as 0; the kinds under default give no point.
  CellValue v = currentCellValue();
  switch (v.kind) {
    case CellValueKind::kReal: *value = v.real; return true;
    case CellValueKind::kLong: *value = double(v.integer); return true;
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: *value = 0; return true;
    default: return false;
  }
}

std::string pointText(const CellRange& range, int k, int field) {
  CellAddress at;
  if (!rangePoint(range, k, &at) || !findCell(at.column, at.row)) return {};
  // The formatter gets a local copy, not the stored record itself.
  CellRecord record = *store.current;
  DisplayText out;
  cellDisplayText(&record, field, 0, &out);
  return trimmed(out.view());
}

// A text beginning with a backslash names a cell and stands for what that cell displays. One that
// is no address gives an empty text.
std::string resolvedText(const std::string& text) {
  if (text.empty() || text[0] != '\\') return text;
  CellAddress at;
  std::string_view rest = std::string_view(text).substr(1);
  int errorFlag = sharedErrorFlag;   // a text that is no address is no error here
  bool isAddress = parseAddress(rest, true, &at, true);
  sharedErrorFlag = errorFlag;
  if (!isAddress) return {};
  CellRange one{at.column, at.row, at.column, at.row};
  return pointText(one, 0, 12);
}

GraphData readGraphData(const GraphRecord& record) {
  GraphData d;
  for (int s = 0; s < kGraphSeries; ++s) {
    d.series[s].set = rangeCellCount(record.data[size_t(s)]) > 0;
    // The longest series sets the number of points, so this pass must end before any array is
    // sized.
    if (d.series[s].set) d.points = std::max(d.points, rangeCellCount(record.data[size_t(s)]));
  }
  for (int s = 0; s < kGraphSeries; ++s) {
    SeriesData& series = d.series[s];
    // Unset series get full arrays too, so every index below points is valid in each series. With
    // ranges of 3 and 5 cells, the shorter one keeps points 3 and 4 as not present.
    series.values.assign(size_t(d.points), 0.0);
    series.present.assign(size_t(d.points), false);
    if (!series.set) continue;
    for (int k = 0; k < d.points; ++k) {
      double v;
      if (pointValue(record.data[size_t(s)], k, &v) && std::isfinite(v)) {
        series.values[size_t(k)] = v;
        series.present[size_t(k)] = true;
      }
    }
  }
  return d;
}
