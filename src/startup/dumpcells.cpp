// The cell dump.
#include "startup/dumpcells.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/save.h"
#include "store/cellfunc.h"
#include "store/model.h"
#include "vm/vm.h"

namespace {

// Turns the worksheet's cells into tab-separated text and saves it. cellDumpText walks the store
// with a visit object and appendLine adds a line for each record, taking kind and value from
// cellValueOf; writeCellDump saves the finished text in a single call.
const char* kindName(CellValueKind kind) {
  switch (kind) {
    case CellValueKind::kReal: return "real";
    case CellValueKind::kLong: return "long";
    case CellValueKind::kLabel: return "label";
    case CellValueKind::kPlainLabel: return "plain-label";
    case CellValueKind::kEmpty: return "empty";
    case CellValueKind::kErr: return "err";
    case CellValueKind::kNa: return "na";
  }
  return "?";
}

// The alignment of a label: its own bits for a plain label, its style's
// for a styled one.
int alignmentOf(const CellRecord& record) {
  if (isPlainLabel(record.header)) return labelAlignment(record.header);
  // A styled label's header leads to its style's word, where bits 4 to 6 hold the alignment.
  return store.attrWord[styleIndex(record.header)] & 0x0070;
}

void appendLine(std::string& out, int column, int row, const CellRecord& record) {
  CellValue value = cellValueOf(record);
  out += addressText(CellAddress{static_cast<int16_t>(column), static_cast<int16_t>(row)});
  out += '\t';
  out += kindName(value.kind);
  out += '\t';
  char number[40];
  switch (value.kind) {
    case CellValueKind::kReal:
      // Seventeen significant digits let a double be read back exactly; 0.1 appears as
      // 0.10000000000000001.
      std::snprintf(number, sizeof number, "%.17g", value.real);
      out += number;
      break;
    case CellValueKind::kLong:
      out += std::to_string(value.integer);
      break;
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel:
      out += cp437ToUtf8(prefixedLabelText(alignmentOf(record), value.text));
      break;
    // Empty, ERR and NA cells add nothing after the second tab, so the line keeps its three
    // fields.
    default:
      break;
  }
  out += '\n';
}

}  // namespace

std::string cellDumpText() {
  std::string out;
  if (!vmStarted()) return out;  // the engine ended before the store existed
  WorksheetCellVisit visit;
  visitWorksheetCellsStart(visit);
  while (visitWorksheetCellsNext(visit)) appendLine(out, visit.column, visit.row, visit.record);
  return out;
}

bool writeCellDump(std::string_view path) {
  std::string text = cellDumpText();
  return saved(saveFileWhole(path, text.data(), text.size()));
}
