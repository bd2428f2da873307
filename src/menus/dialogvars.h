// The dialog variables and the dialog routines: what the controls of a
// dialog edit, and the callbacks (validations and custom controls) that
// the resource names by number.
//
// Owns `dialogVariables`: 512 variables of 96 bytes each, read by the
// control that names one (a 16-bit word, an 8-bit number, a text with its
// terminator, a real, a 32-bit integer or a range of four words, all
// little endian). Variables 0..255 are the engine's own: a few of them
// stand for engine settings, fetched when a dialog opens and given back
// when it closes with OK; variables 256..511 belong to the application.
// An application variable whose control has a second text that names a
// cell (an address or a range name) is bound to that cell: the cell's
// value fills it when the dialog opens, and OK writes it back into the
// cell (through the macro interpreter's cell writers, then the
// recalculation). Also owns the routine table of callbacks: entries 0..2
// are the custom controls (range, real number, 32-bit integer), entry
// v + 3 is validation v (1..39). Reads `menuSettings`, the cell store and
// the formula evaluator (for the custom controls' texts).
//
//   variable  0          255 256                     511
//             [ engine's own ][ the application's:      ]
//                              free, or bound to a cell
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "menus/resource.h"
#include "store/model.h"

constexpr int kDialogVariables = 512;
constexpr int kFirstApplicationVariable = 256;
constexpr int kDialogVariableBytes = 96;

struct DialogVariableTable {
  uint8_t data[kDialogVariables][kDialogVariableBytes] = {};
};
extern DialogVariableTable dialogVariables;

// The engine's own variables that stand for a setting.
enum EngineDialogVariable : int {
  kVariableMenuStyle = 1,   // word: 0 ring menus, 1 pull-down menus
  // Six words, series A..F of the series-style dialog: 0 nothing, 1 lines,
  // 2 symbols, 3 lines and symbols, 4 area.
  kVariableSeriesStyleA = 40,
};
constexpr int kSeriesStyleArea = 4;

// Access by the kind the control reads; indices outside the table read
// 0 or "" and write nothing.
int dialogWord(int index);
void setDialogWord(int index, int value);
std::string dialogText(int index);
void setDialogText(int index, std::string_view text);
double dialogReal(int index);
void setDialogReal(int index, double value);
int32_t dialogLong(int index);
void setDialogLong(int index, int32_t value);
CellRange dialogRange(int index);
void setDialogRange(int index, const CellRange& range);
uint8_t* dialogVariableBytes(int index);   // nullptr outside the table

// What the value of a control is, for saving, binding and drawing.
enum class DialogValueKind : uint8_t { kNone, kWord, kByte, kText, kRange, kReal, kLong };
DialogValueKind dialogValueKind(const MenuItem& control);
// The bytes the save buffer keeps of the control's variable: the text
// with its terminator, a custom control's size, two bytes for the others;
// 0 for a control without a variable.
int dialogSaveSize(const MenuItem& control);

// Before a dialog opens: the engine settings and the bound cells give
// their values to the variables of the control. After OK: the variables
// go back (settings, cells). A control without either does nothing.
void fetchDialogVariable(const MenuItem& control);
// True when a cell was written (the caller recalculates once).
bool storeDialogVariable(const MenuItem& control);
// The cell an application variable is bound to (where rows moved it, see
// menus/menurows.h); false when none.
bool dialogCellBinding(const MenuItem& control, CellAddress* at);

// The custom controls' three modes.
enum CustomMode : int { kCustomSize = 0, kCustomDraw = 1, kCustomEdit = 2 };
constexpr int kCustomRoutines = 3;   // range, real number, 32-bit integer
constexpr int kValidations = 39;
// Runs routine `callback` of a custom control (type 19) in `mode`: the
// size of its saved value, drawing (`focused` picks the colour), or the
// edit (0: invalid, the caller says so and edits again).
int runCustomControl(int32_t record, int mode, bool focused);
// Runs validation v (1..39) for the record; 0 and numbers outside accept.
// Nonzero accepts.
int runValidation(int v, int32_t record);

// The layers above keep settings of their own (printing's): they claim a
// block of the engine's variables, whose values they fetch when a dialog
// opens and store after OK, and they put their validations into the
// routine table. Each gives false for indices outside the engine's
// variables (or a block already claimed) and validation numbers outside
// 1..39.
struct EngineVariableBlock {
  int first, last;
  void (*fetch)(int index);
  void (*store)(int index);
};
bool claimEngineVariables(const EngineVariableBlock& block);
using DialogValidation = int (*)(int32_t record);
bool setValidation(int v, DialogValidation routine);

// The text of a control's value in its field: the range's text, the raw
// number text of a real or an integer.
std::string customValueText(const MenuItem& control);

// Empties every variable (a new application, tests).
void resetDialogVariables();
