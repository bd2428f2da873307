// Fuzz target of the data-file load.
//
// The input is written to a file and loaded with the start-up mode over
// a small fixed worksheet (a formula cell, a run of plain labels, a
// styled label, a number, a plain label in shared text), made afresh for
// every input. A failed load must leave the worksheet exactly as it was;
// any load must leave the store consistent and no file open but the one
// held. The first input byte is not part of the file: its bit 0 switches
// scrambling on with a password, so that the scrambled reader is reached
// (a scrambled file starts with its marker record instead of the BOF),
// and bit 1 the compression setting, under which the file's name is that
// of a compressed file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "exchange/wk1.h"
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

  std::string path = directory() + "/DATA.WK1";
  FileHandle f = fileCreate(path);
  require(f != kNoFile);
  require(fileWrite(f, data, long(size)) == long(size));
  require(fileClose(f));

  const int openBefore = fileOpenCount();
  const std::string before = dump();
  DataFileResult r = loadDataFile(path, kLoadRetrieve);
  if (loaded(r)) {
    require(dataFile.handle != kNoFile);
    require(fileOpenCount() == openBefore + 1);
  } else {
    require(r.message == kWk1MsgNotValid || r.message == kWk1MsgReadError);
    require(dump() == before);
    require(fileOpenCount() == openBefore);
  }
  std::string problem;
  require(storeCheck(&problem));
  closeDataFile();
  return 0;
}
