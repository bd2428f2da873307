// The walk over the kept ranges.
#include "data/keptranges.h"

#include <string>
#include <utility>
#include <vector>

#include "codec/graphrecord.h"
#include "data/datarun.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "store/settings_print.h"

namespace {

// One rule supplied by the caller is applied in turn to the ranges of the current graph, the named
// graphs, the layout block and the print settings. Each range that is set is copied out and
// offered to the rule, and its owner is written back only when the rule reports a change. A
// cleared range is stored as an empty CellRange.
struct Rule {
  KeptRangeRule apply;
  const void* context;
};

// The thirteen ranges of a graph record; true when one of them changed.
bool adjustGraphRanges(GraphRecord* g, const Rule& rule) {
  bool changed = false;
  auto adjust = [&](CellRange& r) {
    if (!rangeSet(r)) return;
    RangeFate fate = rule.apply(&r, rule.context);
    if (fate == RangeFate::kCleared) r = CellRange{};
    changed = changed || fate != RangeFate::kSame;
  };
  adjust(g->xRange);
  for (CellRange& r : g->data) adjust(r);
  for (CellRange& r : g->dataLabels) adjust(r);
  return changed;
}

}  // namespace

void adjustKeptRanges(KeptRangeRule apply, const void* context) {
  Rule rule{apply, context};
  GraphRecord current = currentGraph();
  if (adjustGraphRanges(&current, rule)) setCurrentGraph(current);

  std::vector<std::pair<std::string, std::string>> graphs;
  for (int row = 1; row <= store.graphNameCount; ++row) {
    std::string name, bytes;
    // An entry shorter than a graph record is left alone, since the record is unpacked from these
    // bytes and packed back over them.
    if (!graphNameEntry(row, &name, &bytes) || bytes.size() < size_t(kGraphRecordSize)) continue;
    auto* at = reinterpret_cast<uint8_t*>(bytes.data());
    GraphRecord g = unpackGraphRecord(at);
    if (!adjustGraphRanges(&g, rule)) continue;
    packGraphRecord(g, at);
    graphs.emplace_back(std::move(name), std::move(bytes));
  }
  // Changed graphs are entered only after the walk, because the loop reads the table by row number
  // and adding to it meanwhile could shift what a row holds.
  for (const auto& [name, bytes] : graphs) addGraphName(name, bytes);

  // Each 8-byte slot from the sort range to the query input, both included, is taken as a range,
  // so the settings between them must keep that spacing.
  for (int offset = kLayoutSortRange; offset <= kLayoutQueryInput; offset += 8) {
    CellRange r{};
    if (!storedRange(offset, &r)) continue;
    switch (apply(&r, context)) {
      case RangeFate::kSame: break;
      case RangeFate::kChanged: storeRange(offset, r); break;
      case RangeFate::kCleared: storeRange(offset, CellRange{}); break;
    }
  }

  for (int f = 0; f < int(PrintRangeField::kCount); ++f) {
    auto field = PrintRangeField(f);
    CellRange r = printRangeSetting(appSettings, field);
    if (!printRangeIsSet(r)) continue;
    switch (apply(&r, context)) {
      case RangeFate::kSame: break;
      case RangeFate::kChanged: setPrintRangeSetting(appSettings, field, r); break;
      case RangeFate::kCleared: setPrintRangeSetting(appSettings, field, CellRange{}); break;
    }
  }
}
