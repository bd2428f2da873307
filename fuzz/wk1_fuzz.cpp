// Fuzz target of the data-file reads: retrieve, combine and the file links.
//
// The input is written to a file and read over a small fixed worksheet (a
// formula cell, a run of plain labels, a styled label, a number, a plain
// label in shared text, two link entries), made afresh for every input. A
// failed read must leave the worksheet exactly as it was; any read must
// leave the store consistent and no file open but the one held. The first
// input byte is not part of the file:
//
//   bit 0    scrambling on with a password, so that the scrambled reader is
//            reached (a scrambled file starts with its marker record)
//   bit 1    the compression setting, under which the file's name is that
//            of a compressed file
//   bits 2-3 the read: 0 retrieve, 1 combine, 2 the link table, 3 link text
//   bits 4-5 a combine's mode (0 copy, 1 add, 2 subtract) or, 3, a combine
//            of the range name "N"; for link text: a cell address (0, 1) or
//            the range name "N" (2, 3)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "exchange/wk1.h"
#include "formula/evaluator.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using fuzzsupport::require;

const std::string& directory() { return fuzzsupport::scratchDirectory("wk1fuzz"); }

void makeCell(int column, int row, CellHeader header) {
  require(createCells(column, row, column, row, header));
  require(findCell(column, row));
}

void buildWorksheet() {
  fuzzsupport::freshEngine(directory(), 2048);
  int style = internStyle(0, 0x0100, 2);
  makeCell(1, 1, CellHeader(kKindReal | kFormulaMark | style));
  makeCell(1, 2, CellHeader(kKindReal | style));
  require(setReal(2.5));
  makeCell(2, 1, CellHeader(kKindPlainLabel | kLabelRunMark));
  require(setCellText("a run of plain labels", 6));
  makeCell(3, 3, CellHeader(kKindStyledLabel | style));
  require(setCellText("styled label text"));
  makeCell(4, 4, CellHeader(kKindPlainLabel | kLabelSharedText | kAlignRight));
  require(setCellText("shared"));
  sheet.lastColumnInUse = 8;
  sheet.lastRowInUse = 40;
}

// Two entries of the file's link group: cell B2 into A1 (a formula cell)
// and the range name "N" into A2.
void addLinks(const std::string& path) {
  LinkEntry cell;
  cell.fileName = path;
  cell.sourceColumn = 2;
  cell.sourceRow = 2;
  cell.targetColumn = 1;
  cell.targetRow = 1;
  LinkEntry named = cell;
  named.sourceColumn = named.sourceRow = 0;
  named.rangeName = "N";
  named.targetRow = 2;
  makeCell(kFileLinkColumn, kLinkFirstRow, kKindPlainLabel);
  require(setCellText(linkEntryText(cell)));
  makeCell(kFileLinkColumn, kLinkFirstRow + 1, kKindPlainLabel);
  require(setCellText(linkEntryText(named)));
  setLayoutWord(kLayoutLinkLastRow, kLinkFirstRow + 1);
}

std::string dump() {
  std::string out;
  WorksheetCellVisit visit;
  visitWorksheetCellsStart(visit);
  while (visitWorksheetCellsNext(visit)) {
    CellValue v = cellValueOf(visit.record);
    out += std::to_string(visit.column) + "," + std::to_string(visit.row) + ":" +
           std::to_string(visit.record.header) + ":" + std::to_string(v.integer) + ":" +
           std::to_string(v.real) + ":" + v.text + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  buildWorksheet();
  appSettings = defaultSettings();
  uint8_t control = size > 0 ? data[0] : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  int switches = 0;
  if (control & 1) switches |= kSaveScrambled;
  if (control & 2) switches |= kSaveCompressed;
  if (switches != 0) setSavingSwitches(appSettings, switches);
  if (control & 1) setSettingsPassword(appSettings, "Fz!");

  // A compressed file's name: the WK1 extension is never compressed.
  std::string path = directory() + ((control & 2) ? "/DATA.DAT" : "/DATA.WK1");
  FileHandle f = fileCreate(path);
  require(f != kNoFile);
  require(fileWrite(f, data, long(size)) == long(size));
  require(fileClose(f));
  int read = (control >> 2) & 3, option = (control >> 4) & 3;
  if (read >= 2) addLinks(path);

  const int openBefore = fileOpenCount();
  const std::string before = dump();
  switch (read) {
    case 0: {
      DataFileResult r = loadDataFile(path, kLoadRetrieve);
      if (loaded(r)) {
        require(dataFile.handle != kNoFile);
        require(fileOpenCount() == openBefore + 1);
      } else {
        require(r.message == kWk1MsgNotValid || r.message == kWk1MsgReadError);
        require(dump() == before);
        require(fileOpenCount() == openBefore);
      }
      break;
    }
    case 1: {
      setCombineMode(option == 1 ? 1 : option == 2 ? -1 : 0);
      DataFileResult r = combineFile(path, option == 3 ? "N" : "", 2, 2);
      require(combineMode() == 0);
      if (!loaded(r)) {
        require(r.message == kWk1MsgNotValid || r.message == kWk1MsgReadError || r.message == kWk1MsgNoSuchName);
        require(dump() == before);
      }
      require(dataFile.handle == kNoFile);
      require(fileOpenCount() == openBefore);
      break;
    }
    case 2: {
      std::string invalid;
      refreshFileLinks(&invalid);
      require(fileOpenCount() == openBefore);
      // The entries are ready for the next read: the cell's source is
      // positive again, the name's unresolved.
      std::string text;
      LinkEntry e;
      require(findCell(kFileLinkColumn, kLinkFirstRow) && cellText(&text) && parseLinkEntry(text, &e));
      require(e.sourceColumn == 2 && e.sourceRow == 2);
      require(findCell(kFileLinkColumn, kLinkFirstRow + 1) && cellText(&text) && parseLinkEntry(text, &e));
      require(e.sourceColumn == 0);
      break;
    }
    default: {
      clearValueStack();
      require(pushString("<<" + path + ">>" + (option < 2 ? "B2" : "N")));
      require(evaluateFileLinkOnStack());
      require(valueStack.level == 1);
      require(fileOpenCount() == openBefore);
      break;
    }
  }
  std::string problem;
  require(storeCheck(&problem));
  closeDataFile();
  return 0;
}
