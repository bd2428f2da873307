// The data sort: the rows of a range reordered by one or two key columns,
// and the commands that set the range and the keys and run it (3002, 3010
// to 3014).
//
// Owns the sort settings' meaning in the store layout block (keys, orders,
// data range) and the two key texts the sort dialog shows. Works on the
// cell store: every position of each sorted column is made a record of its
// own first, then record contents move between those records, so no record
// is created or freed while the order is applied. Asks through the POINT
// mode and the edit line of the screen layer.
#pragma once

#include <string>
#include <vector>

#include "store/model.h"

constexpr int kSortDescending = 1;
constexpr int kSortAscending = 2;

// Message numbers of the sort commands.
constexpr int kMsgSortRange = 194;
constexpr int kMsgSortPrimaryKey = 195;
constexpr int kMsgSortSecondaryKey = 196;
constexpr int kMsgSortKeyOutside = 197;
constexpr int kMsgSortOrder = 253;

struct SortKey {
  int column = 0;               // 0: not set
  int order = kSortAscending;   // kSortAscending or kSortDescending
};

// The key columns as the sort dialog shows them: a range text whose two
// corners are the key column's cell in row 1, empty when not set.
struct SortKeyTexts {
  std::string primary, secondary;
};
extern SortKeyTexts sortKeyTexts;

// The engine: orders the rows of `range` (top-left corner first) by the
// keys, moving each column's cells but those of the columns whose flag in
// `excluded` (indexed from the range's first column) is set. Every
// position of the sorted columns must hold a record. The stored sort
// settings are kept as they were. False when a record is missing.
bool sortRange(const CellRange& range, SortKey primary, SortKey secondary, const std::vector<bool>& excluded = {});

// Commands 3002 and 3010 to 3014: the handler of the command table.
int runSortCommand(int number);
