// The choice lists' sort through the scratch column.
#include "data/choicelist.h"

#include <utility>

#include "data/sort.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/model.h"

namespace {

// Sorts names by writing them as labels into a scratch column of the cell store, running the
// sheet's range sort over it and reading the rows back in their new order. Names and rows match
// one to one, name 0 in row 1.
constexpr int kListColumn = kChoiceListColumn;

// The scratch column is empty again when the sort ends, whichever way.
struct ScratchRows {
  int rows;
  ~ScratchRows() { deleteCells(kListColumn, 1, kListColumn, rows); }
};

}  // namespace

bool sortChoiceList(std::vector<std::string>& names) {
  int n = int(names.size());
  if (n <= 1) return true;
  if (n > kLastSheetRow) return false;
  int style = newCellStyle();
  if (style < 0) return false;
  // Built before createCells, so that the column is emptied even when creating the cells fails.
  ScratchRows scratch{n};
  if (!createCells(kListColumn, 1, kListColumn, n, CellHeader(kKindStyledLabel | kValuePresent | style))) return false;
  for (int row = 1; row <= n; ++row)
    if (!findCell(kListColumn, row) || !setCellText(names[size_t(row - 1)])) return false;
  CellRange range{int16_t(kListColumn), 1, int16_t(kListColumn), int16_t(n)};
  if (!sortRange(range, SortKey{kListColumn, kSortAscending}, SortKey{})) return false;
  // Collected apart from names, which must stay untouched if a later row cannot be read.
  std::vector<std::string> sorted(static_cast<size_t>(n));
  for (int row = 1; row <= n; ++row)
    if (!findCell(kListColumn, row) || !cellText(&sorted[size_t(row - 1)])) return false;
  names = std::move(sorted);
  return true;
}
