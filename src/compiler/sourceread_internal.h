// What the source reader's files share: the reader's state, positions and
// error reporting, the typed fields, and one reader per section of the
// source. Internal to the reader (sourceread*.cpp); the rest of the
// compiler uses compiler/source.h.
//
// Every helper that finds a fault adds one problem to the reader's list
// and goes on, so that one run reports every fault of the source; a
// reader gives false (or nothing) for a value it could not take.
#pragma once

#include "compiler/toml.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/source.h"
#include "codec/graphrecord.h"
#include "store/stylewords.h"

struct MenuTreeItem;   // compiler/menutree.h

namespace sourceread {

// ---------------------------------------------------------------------------
// The reader's state

struct Reader {
  std::string file;
  std::vector<SourceProblem>* errors;
  SourceApplication* app;
  std::map<std::string, int> styleIndex;          // style name -> index
  std::vector<bool> styleInput;                   // per index: cells are input cells
  std::map<std::pair<int, int>, SourcePosition> cellAt;   // cells given so far
  std::map<std::string, SourcePosition> nameAt;   // range names given so far
  char defaultPrefix = '\'';
  SourcePosition usedAreaAt;                      // [worksheet] used_area; line 0: the default
  int nextDialogVariable = 256;                   // the next application variable a control takes
  int lastRadioVariable = -1;                     // of the radio group read last ("radio-text" shows it)
};

// ---------------------------------------------------------------------------
// Positions and errors (sourceread_fields.cpp)

SourcePosition positionOf(const Reader& r, const toml::source_region& region);
SourcePosition positionOf(const Reader& r, const toml::node& node);
void error(Reader& r, const SourcePosition& where, std::string message);
void error(Reader& r, const toml::node& node, std::string message);
// "line L, column C", for a message that points at an earlier place.
std::string positionText(const SourcePosition& p);

// ---------------------------------------------------------------------------
// Typed fields (sourceread_fields.cpp). `what` names the value in the
// message; the ...Field forms name the field itself.

// An error for every field of `table` not in `known`.
void checkFields(Reader& r, const toml::table& table, const std::vector<std::string_view>& known,
                 std::string_view what);
// nullptr when absent, and after an error when of another type.
const toml::table* tableField(Reader& r, const toml::table& parent, std::string_view name);
const toml::array* arrayField(Reader& r, const toml::table& parent, std::string_view name);
// UTF-8 of the source to the engine's code page 437.
bool engineText(Reader& r, const toml::node& node, std::string_view utf8, std::string* out);
bool stringOf(Reader& r, const toml::node& node, std::string_view what, std::string* out);
bool stringField(Reader& r, const toml::table& t, std::string_view name, std::string* out);
bool integerOf(Reader& r, const toml::node& node, std::string_view what, long lo, long hi, long* out);
bool integerField(Reader& r, const toml::table& t, std::string_view name, long lo, long hi, long* out);
bool boolField(Reader& r, const toml::table& t, std::string_view name, bool* out);
// One of a list of words; its index.
bool choiceField(Reader& r, const toml::table& t, std::string_view name,
                 std::initializer_list<std::string_view> words, int* out);
// The "raw" field of `t`: [{ offset = N, bytes = [..] }, ...] over `block`.
void readRawPatches(Reader& r, const toml::table& t, std::vector<uint8_t>& block, std::string_view what);
// A cell address such as "B7".
bool readCellOf(Reader& r, const toml::node& node, std::string_view what, int* column, int* row);

// ---------------------------------------------------------------------------
// Shared between sections

// A style's words and whether its cells are input cells
// (sourceread_styles.cpp; the worksheet's default format reads the same
// fields).
struct StyleFields {
  StyleWords words;
  bool input = false;
};
bool readStyleWords(Reader& r, const toml::table& t, StyleFields* out);
extern const std::vector<std::string_view> kStyleFieldNames;

// A range name of [names] or of a macro (sourceread_names.cpp).
void addName(Reader& r, const std::string& name, const CellRange& range, const SourcePosition& where);
// A cell of [cells], [[rows]] or a macro line; false when given before
// (sourceread_cells.cpp).
bool claimCell(Reader& r, int column, int row, const SourcePosition& where);
// Whether a cell lies in the used area ([worksheet] used_area), and the
// words that say where the area ends, for an error.
bool insideUsedArea(const Reader& r, int column, int row);
std::string usedAreaText(const Reader& r);

// ---------------------------------------------------------------------------
// The sections, each from the source's root table, in the order that
// readSourceText calls them (sourceread_<section>.cpp)

void readStyles(Reader& r, const toml::table& root);
void readWorksheet(Reader& r, const toml::table& root);
// Reads [international] too, into the same block.
void readSettings(Reader& r, const toml::table& root);
void readInternational(Reader& r, const toml::table& root);
void readPrint(Reader& r, const toml::table& root);
// [worksheet] hidden, once the settings block exists.
void readHiddenColumns(Reader& r, const toml::table& root);
void readNames(Reader& r, const toml::table& root);
// [cells] and [[rows]].
void readCells(Reader& r, const toml::table& root);
void readMacros(Reader& r, const toml::table& root);
// After the names: macro items name their macros.
void readMenu(Reader& r, const toml::table& root);
// A menu item with "controls" is a dialog: its box is the item's x, y,
// width and height (already read); reads its validation and controls
// (sourceread_dialog.cpp).
void readDialogItem(Reader& r, const toml::table& t, MenuTreeItem* item);
void readTitle(Reader& r, const toml::table& root);
void readHelp(Reader& r, const toml::table& root);
void readAddIns(Reader& r, const toml::table& root);
void readMessages(Reader& r, const toml::table& root);
// [graph] (into the layout block, after [worksheet]) and [graphs.NAME].
void readGraphs(Reader& r, const toml::table& root);
// The record a graph table starts from: the reset record, every series
// drawn with lines and symbols, labels centred.
GraphRecord sourceGraphDefaults();

}  // namespace sourceread
