// The application builder: writes a complete application file from an
// in-memory description. It is the back end of the application compiler,
// and the tests build their fixtures with it.
//
// Owns nothing global: it reads the description, computes the store
// directory (pages and offsets) from the cells itself, and writes the
// sections in the order the engine's own save writes them. It needs no
// running store or virtual memory. Uses the format of codec/appformat.h,
// the section encoders of codec/sections.h, the record packing of
// codec/menurecord.h and the settings record of store/settings.h.
//
// What the application file keeps of a cell is its header (kind, style
// or label bits, value state, marks) and row, and for plain labels the
// text; values are the data file's. The builder writes what a save would
// write: no records in the help tables (store columns 257 and 258), no
// texts for the formula code records (537..792) or for column 793.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/wk1.h"
#include "formula/formulalist.h"
#include "codec/helpfile.h"
#include "codec/appformat.h"
#include "codec/menurecord.h"
#include "store/model.h"
#include "store/settings.h"

// One record of the store. `storeColumn` is 1..256 for worksheet cells;
// the tables use their own store columns (the name tables are filled from
// rangeNames and graphNames instead).
struct CellSpec {
  int16_t storeColumn = 1;
  int16_t row = 1;
  CellHeader header = 0;
  std::string text;        // plain labels: the text the file keeps
  uint16_t runCount = 0;   // a LabelRun: the rows it covers (2 or more)
};

// Cells of each kind. `marks` adds value states (kValueEmpty, kValueErr,
// kValueNa) and kFormulaMark, kProtectedMark, kPointerStopMark,
// kFormulaDetached.
CellSpec realCell(int column, int row, int style = 0, CellHeader marks = 0);
CellSpec longCell(int column, int row, int style = 0, CellHeader marks = 0);
CellSpec styledLabelCell(int column, int row, int style = 0, CellHeader marks = 0);
// `labelBits`: kLabelHidden, kLabelColourMark, kLabelAttributeMark.
CellSpec plainLabelCell(int column, int row, std::string_view text, LabelAlignment alignment = kAlignLeft,
                        CellHeader labelBits = 0, CellHeader marks = 0);
CellSpec labelRunCell(int column, int row, int rows, std::string_view text, LabelAlignment alignment = kAlignLeft,
                      CellHeader labelBits = 0, CellHeader marks = 0);

struct RangeNameSpec {
  std::string name;        // upper-cased by the builder
  CellRange range;
};

struct GraphNameSpec {
  std::string name;
  std::string graphRecord; // up to 466 bytes; padded with zeros
};

struct StyleSpec {
  uint16_t attrWord = 0, styleWord = 0, numberWord = 0;
};

// Worksheet-wide values of the store layout block.
struct WorksheetSpec {
  int16_t lastColumnInUse = kLastSheetColumn;
  int16_t lastRowInUse = kLastSheetRow;
  int16_t columnWidth[kLastSheetColumn] = {};
  int16_t defaultColumnWidth[3] = {9, 9, 9};
  char defaultLabelPrefix = '\'';
  int16_t recalcAutomatic = 1;
  int16_t currentWindow = 1;
  int16_t cellPointerColumn = 1, cellPointerRow = 1;
  int16_t fixedRows = 0;
  int16_t saveScope = 0;
  int16_t linkLastRow = 0;
};

struct MessageSpec {
  int number = 0;
  std::string text;        // at most 80 characters
  bool resident = false;   // kept in the table itself rather than read on demand
};

struct AddInSpec {
  int number = 0;          // 156..255
  std::string name;        // as formula text writes it, e.g. "@SPREAD"
};

struct ApplicationDescription {
  std::vector<CellSpec> cells;
  std::vector<RangeNameSpec> rangeNames;
  std::vector<GraphNameSpec> graphNames;
  std::vector<StyleSpec> styles;          // index 0 first; styleCount is size - 1
  WorksheetSpec worksheet;
  // The layout block under the named fields: its other bytes are written
  // as they are here (empty: zeros).
  std::vector<uint8_t> layoutBase;

  ApplicationSettings settings = defaultSettings();
  std::array<std::string, kTitleLines> titleLines;
  LayoutTexts layoutTexts;
  // Help screens (screen 1 first): written as the help file that
  // layoutTexts names, beside the application; none: no help file.
  std::vector<std::vector<HelpLine>> helpScreens;

  std::vector<MessageSpec> messages;
  // Raw menu and dialog records (record 0 the root) and their text pool;
  // with no records a bare root is written.
  std::vector<MenuRecordFields> menuRecords;
  std::vector<uint8_t> textPool;
  bool writeMenuState = false;            // a menu state string follows the menus
  std::vector<uint8_t> menuState;

  std::vector<AddInSpec> addIns;
  std::vector<FormulaRecord> formulas;    // recalculation order
  // One formula code record (a plain label without text) in store column
  // 536 + column at the row of each formula, unless a cell is given there.
  bool formulaCodeRecords = true;

  // The shared sections (settings, menus and messages, menu state) go to a
  // companion file of this name, written beside the application file.
  bool companion = false;
  std::string companionName;
  // Bound form: the engine's image before the application part.
  std::vector<uint8_t> executablePrefix;
  // Off: streams in the older form that ends with the last string code
  // instead of the end code; the engine reads both and writes the new one.
  bool endCodes = true;

  // The initial data file written beside the application (its base name
  // with the settings' data-file extension): the starting values of the
  // input cells, so that the application starts on a fresh machine.
  bool writeDataFile = true;
  std::vector<DataCell> initialValues;
};

struct BuiltApplication {
  std::vector<uint8_t> file;
  std::vector<uint8_t> companionFile;     // empty unless the description asks for one
};

// Builds the files in memory. False with a description of the first
// problem (a cell outside the store, two records for one cell, a run that
// overlaps the next record, a text or name too long, ...).
bool buildApplication(const ApplicationDescription& description, BuiltApplication* out, std::string* error);
// Builds and writes the application file at `path` and, when asked for,
// the companion beside it (in the same directory, under companionName)
// and the initial data file (dataFilePathFor).
bool writeApplicationFile(const ApplicationDescription& description, const std::string& path, std::string* error);
// Where the initial data file of an application file goes: the same
// directory and base name, and the settings' data-file extension (none
// when the setting is empty, as the engine then looks for it).
std::string dataFilePathFor(const ApplicationDescription& description, const std::string& applicationPath);
