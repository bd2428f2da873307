// The ranges that other commands keep and that follow the worksheet when
// it grows or loses rows: the current graph's and every named graph's
// ranges, the data commands' ranges in the store layout block (sort, fill,
// distribution, parse, regression, matrices, query), and the print range
// with its border ranges.
//
// Owns nothing: one walk over the places that hold them, used by the
// append commands and by row insertion and deletion. Reads and writes the
// graph records (codec/graphrecord.h, the graph name table of the store),
// the layout block (data/datarun.h) and the print settings
// (store/settings_print.h). A named graph's bytes beyond the record's
// fields stay as they were.
#pragma once

#include <cstdint>

#include "store/model.h"

// What a rule did to one range.
enum class RangeFate : uint8_t { kSame, kChanged, kCleared };
// A rule gets each range that is set (the layout block's with the
// top-left corner first); kCleared makes its owner treat it as not set.
using KeptRangeRule = RangeFate (*)(CellRange* range, const void* context);

void adjustKeptRanges(KeptRangeRule rule, const void* context);
