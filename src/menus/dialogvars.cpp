// The dialog variables and the routine table of dialog callbacks.
#include "menus/dialogvars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/graphrecord.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "menus/boxes.h"
#include "menus/dialog.h"
#include "menus/engine.h"
#include "menus/fieldedit.h"
#include "screen/format.h"
#include "store/cellfunc.h"

// Holds the values that dialog controls edit, in one table of fixed-size byte slots read and
// written as words, texts, reals, longs or ranges. When a dialog opens, each control's variable is
// fetched: low numbers from the engine settings, higher ones from the cell the control is bound
// to. When it is accepted, changed variables travel the same way back. A control's type, and for
// custom controls its callback number, decides how its slot is read. The routines that check input
// and those that draw and edit custom controls are reached by number. Other modules join in by
// claiming a block of setting variables or by replacing a check.
DialogVariableTable dialogVariables;

namespace {

// Every accessor goes through this test: a number outside the table reads as zero or empty, and
// writing to it does nothing.
bool inTable(int index) { return index >= 0 && index < kDialogVariables; }

// Low byte first, whatever the machine's own order. Only 16 bits are kept.
void putWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
// The cast brings the sign back: bytes FF FF read as -1, and a stored 40000 reads as -25536.
int getWord(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

MenuItem& record(int32_t at) { return menuResource.items[static_cast<size_t>(at)]; }

// ---- engine settings -----------------------------------------------------------

constexpr int kEngineBlocks = 8;
// Blocks never overlap, which claimEngineVariables() sees to, so blockOf() can stop at the first
// match.
EngineVariableBlock g_blocks[kEngineBlocks] = {};
int g_blockCount = 0;

const EngineVariableBlock* blockOf(int index) {
  for (int i = 0; i < g_blockCount; ++i)
    if (index >= g_blocks[i].first && index <= g_blocks[i].last) return &g_blocks[i];
  return nullptr;
}

// The menu style is handled here directly and no block may contain it, so at most one of the two
// lines acts on a given variable.
void fetchSetting(int index) {
  if (index == kVariableMenuStyle) setDialogWord(index, menuSettings.pullDown ? 1 : 0);
  if (const EngineVariableBlock* b = blockOf(index); b && b->fetch) b->fetch(index);
}

void storeSetting(int index) {
  // The setting changes only here, when the dialog is accepted. Until then the choice lives in the
  // variable alone.
  if (index == kVariableMenuStyle) menuSettings.pullDown = dialogWord(index) != 0;
  if (const EngineVariableBlock* b = blockOf(index); b && b->store) b->store(index);
}

// ---- bound cells -----------------------------------------------------------------

// The value of a cell as a number: a label reads as 0.
double cellNumber(const CellValue& v) {
  switch (v.kind) {
    case CellValueKind::kReal: return v.real;
    case CellValueKind::kLong: return v.integer;
    default: return 0;
  }
}

std::string numberText(double value) {
  char out[kRawNumberTextMax];
  int n = rawNumberText(value, out);
  return std::string(out, static_cast<size_t>(n));
}

// A label's text without its alignment prefix.
std::string cellTextOf(const CellValue& v) {
  switch (v.kind) {
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: {
      std::string t = v.text;
      // Removes one character at most, so a label whose text proper starts with such a sign keeps
      // it.
      if (!t.empty() && std::strchr("'\"^\\|", t[0]) != nullptr) t.erase(0, 1);
      return t;
    }
    case CellValueKind::kReal:
    case CellValueKind::kLong: return numberText(cellNumber(v));
    default: return {};
  }
}

// ---- the custom controls -----------------------------------------------------------

int realFromText(const std::string& text, double* value) { return realArgument(text, value) ? 1 : 0; }

// Edits the control's value as text in its field; false when the edit
// was cancelled (the value stays).
bool editValueText(const MenuItem& c, std::string* text) {
  int at = dialogFieldColumn(c) + 1;
  return editField(at, c.y, std::max<int>(c.width, 1), kFieldTextMax, text, kFieldAnyPrintable, false) ==
         FieldEnd::kAccepted;
}

int customRange(int32_t at, int mode) {
  const MenuItem& c = record(at);
  if (mode == kCustomSize) return 8;
  std::string text = customValueText(c);
  for (;;) {
    // Both Esc and an emptied field end the edit as a success, so the caller does not report
    // invalid input. A stored range cannot be cleared this way.
    if (!editValueText(c, &text) || text.empty()) return 1;   // the range stays
    CellRange range{};
    // On failure `text` keeps what was typed, so the next round lets the user correct it instead
    // of starting over.
    if (parseRange(text, &range)) {
      setDialogRange(c.value, range);
      return 1;
    }
    errorBeep();   // not a range: the edit starts again
  }
}

// Gives 0 only for text that is no number or does not fit, which makes the caller show its message
// and call again. The variable is unchanged then, and the new edit starts from the stored value.
int customNumber(int32_t at, int mode, bool whole) {
  const MenuItem& c = record(at);
  if (mode == kCustomSize) return whole ? 4 : 8;
  std::string text = customValueText(c);
  if (!editValueText(c, &text)) return 1;
  double value = 0;
  if (!realFromText(text, &value)) return 0;
  if (whole) {
    double t = std::trunc(value);
    // Tested after cutting the fraction and before the cast, which has no defined result outside
    // the 32-bit range. 2147483647.5 still passes as 2147483647.
    if (t < -2147483648.0 || t > 2147483647.0) return 0;
    setDialogLong(c.value, static_cast<int32_t>(t));
  } else {
    setDialogReal(c.value, value);
  }
  return 1;
}

// ---- validations -------------------------------------------------------------------

constexpr int kDecimalsMax = 15;

// Fills the places of the table that have no check of their own; any result but 0 means accepted.
int accept(int32_t) { return 1; }

// 1: the menu width follows the dialog's menu-style switch.
int menuWidthFromStyle(int32_t) {
  // Reads the variable, not menuSettings.pullDown, which still has the old style while the dialog
  // is open.
  menuSettings.width = dialogWord(kVariableMenuStyle) != 0 ? 72 : 80;
  return 1;
}

// 13: an empty text, or one that reads as a range.
int textIsRange(int32_t at) {
  std::string text = dialogText(record(at).value);
  CellRange range{};
  // Empty is allowed so that the user can leave the field without a range.
  return text.empty() || parseRange(text, &range) ? 1 : 0;
}

// 33, 34: decimals 0..15, written back as the dialog's decimals text.
int decimalsInRange(int32_t at) {
  const MenuItem& c = record(at);
  DialogValueKind kind = dialogValueKind(c);
  int value = 0;
  if (kind == DialogValueKind::kText) {
    std::string text = dialogText(c.value);
    size_t used = 0;
    // Two characters are enough for 15, and the limit keeps stoi from ever seeing a number too
    // large for it.
    if (text.empty() || text.size() > 2) return 0;
    try {
      value = std::stoi(text, &used);
    } catch (...) {
      return 0;
    }
    // stoi stops at the first character it cannot use, so "5x" would pass as 5 without this
    // comparison.
    if (used != text.size()) return 0;
  } else {
    value = kind == DialogValueKind::kByte ? dialogWord(c.value) & 0xFF : dialogWord(c.value);
  }
  if (value < 0 || value > kDecimalsMax) return 0;
  // Brings the text to its plain form: "05" is accepted and becomes "5".
  if (kind == DialogValueKind::kText) setDialogText(c.value, std::to_string(value));
  return 1;
}

// Callers only compare with 0, so this accepts like 1 does.
int returnsFive(int32_t) { return 5; }

// The series-style dialog's choices become the current graph's styles and
// area bits (an area is drawn with lines and symbols); a value outside
// 0..4 leaves its series as it was.
int seriesStylesToGraph(int32_t) {
  // Works on a copy of the graph and hands it back whole at the end, after all series are done.
  GraphRecord g = currentGraph();
  for (int s = 0; s < kGraphSeries; ++s) {
    int style = dialogWord(kVariableSeriesStyleA + s);
    if (style < 0 || style > kSeriesStyleArea) continue;
    bool area = style == kSeriesStyleArea;
    // Choice 4 gives style 3 with the area bit on; choice 2 gives style 2 and turns the bit off,
    // so a series that was an area before does not stay one.
    g.styles[size_t(s)] = int16_t(area ? 3 : style);
    setSeriesArea(g, s, area);
  }
  setCurrentGraph(g);
  return 1;
}

using Validation = DialogValidation;

// Validation v is entry v - 1. The routines of the graph, format and
// file settings accept until their dialogs are there; printing puts its
// own into 23..26 and 29..31 (setValidation).
Validation g_validations[kValidations] = {
    menuWidthFromStyle,                                                        // 1
    accept,           accept, accept, accept, accept, accept, accept, accept,  // 2..9
    accept,           accept, accept,                                          // 10..12
    textIsRange,                                                               // 13
    accept,           accept, accept, accept,                                  // 14..17 formats
    accept,                                                                    // 18 directory
    accept,           accept, accept, accept,                                  // 19..22 graph reals
    accept,           accept, accept, accept,                                  // 23..26 margins
    accept,           accept,                                                  // 27, 28
    accept,           accept, accept,                                          // 29..31 print
    accept,                                                                    // 32 sort keys
    decimalsInRange,  decimalsInRange,                                         // 33, 34
    seriesStylesToGraph,                                                       // 35 graph types
    accept,           accept,                                                  // 36, 37
    returnsFive,                                                               // 38
    accept,                                                                    // 39
};

}  // namespace

int dialogWord(int index) { return inTable(index) ? getWord(dialogVariables.data[index]) : 0; }
void setDialogWord(int index, int value) {
  if (inTable(index)) putWord(dialogVariables.data[index], value);
}

std::string dialogText(int index) {
  if (!inTable(index)) return {};
  const char* at = reinterpret_cast<const char*>(dialogVariables.data[index]);
  // The bounded length keeps the read inside the slot even if no zero is found in it.
  return std::string(at, strnlen(at, kDialogVariableBytes - 1));
}
void setDialogText(int index, std::string_view text) {
  if (!inTable(index)) return;
  size_t n = std::min<size_t>(text.size(), kFieldTextMax);
  // Clearing the slot first supplies the closing zero, which holds as long as kFieldTextMax is
  // less than kDialogVariableBytes. For the same reason `text` must not point into this slot: it
  // would be wiped before the copy.
  std::memset(dialogVariables.data[index], 0, kDialogVariableBytes);
  std::memcpy(dialogVariables.data[index], text.data(), n);
}

double dialogReal(int index) {
  double v = 0;
  // Copied byte by byte because a slot is a plain byte array with no promise of the alignment a
  // double needs.
  if (inTable(index)) std::memcpy(&v, dialogVariables.data[index], sizeof v);
  return v;
}
void setDialogReal(int index, double value) {
  if (inTable(index)) std::memcpy(dialogVariables.data[index], &value, sizeof value);
}

int32_t dialogLong(int index) {
  int32_t v = 0;
  if (inTable(index)) std::memcpy(&v, dialogVariables.data[index], sizeof v);
  return v;
}
void setDialogLong(int index, int32_t value) {
  if (inTable(index)) std::memcpy(dialogVariables.data[index], &value, sizeof value);
}

CellRange dialogRange(int index) {
  CellRange r{};
  if (!inTable(index)) return r;
  const uint8_t* at = dialogVariables.data[index];
  // Four words, column before row, first corner before last: 8 bytes, the size runCustomControl()
  // reports for a range. setDialogRange must keep the same order.
  r.firstColumn = getWord(at);
  r.firstRow = getWord(at + 2);
  r.lastColumn = getWord(at + 4);
  r.lastRow = getWord(at + 6);
  return r;
}
void setDialogRange(int index, const CellRange& range) {
  if (!inTable(index)) return;
  uint8_t* at = dialogVariables.data[index];
  putWord(at, range.firstColumn);
  putWord(at + 2, range.firstRow);
  putWord(at + 4, range.lastColumn);
  putWord(at + 6, range.lastRow);
}

// For copying a slot's raw bytes, as the dialog's save and restore do. The pointer goes straight
// into the table; null means the number is outside it.
uint8_t* dialogVariableBytes(int index) { return inTable(index) ? dialogVariables.data[index] : nullptr; }

DialogValueKind dialogValueKind(const MenuItem& c) {
  switch (c.type) {
    case kDialogRadio:
    case kDialogRadioOpens:
    case kDialogCheck:
    case kDialogCheckToo: return DialogValueKind::kWord;
    case kDialogTextLabelled:
    case kDialogText: return DialogValueKind::kText;
    case kDialogNumber: return DialogValueKind::kByte;
    case kDialogCustom:
      // For a custom control `callback` is the number of its routine, not of a validation as it is
      // for the other types.
      return c.callback == 0 ? DialogValueKind::kRange
             : c.callback == 1 ? DialogValueKind::kReal
             : c.callback == 2 ? DialogValueKind::kLong
                               : DialogValueKind::kNone;
    // Buttons, groups, boxes and static controls have no value, which keeps them out of fetching,
    // saving and storing.
    default: return DialogValueKind::kNone;
  }
}

int dialogSaveSize(const MenuItem& c) {
  switch (dialogValueKind(c)) {
    case DialogValueKind::kNone: return 0;
    // Depends on the text held now, so it has to be asked after the variable was fetched.
    case DialogValueKind::kText: return static_cast<int>(dialogText(c.value).size()) + 1;
    case DialogValueKind::kRange:
    case DialogValueKind::kReal:
    // Sizes are asked by routine number, coded as a negative record: callback 2 becomes -3, which
    // turns back into routine 2 and gives 4 bytes.
    case DialogValueKind::kLong: return runCustomControl(-1 - c.callback, kCustomSize, false);
    default: return 2;
  }
}

bool dialogCellBinding(const MenuItem& c, CellAddress* at) {
  // Only application variables can be bound, and only if the control names a cell in its second
  // text.
  if (c.value < kFirstApplicationVariable || c.value >= kDialogVariables || c.text2 == kNoText) return false;
  // Once the cell has moved, the address kept in the record replaces the name in the resource,
  // which would still point to the old place. A row below 1 means there is no cell any more.
  if (c.boundCellMoved) {
    *at = c.boundCell;
    return at->row >= 1;
  }
  std::string_view name = menuText(menuResource, c.text2);
  CellRange range{};
  // A name may stand for a whole range; its first corner is the cell used.
  if (name.empty() || !parseRange(name, &range)) return false;
  *at = CellAddress{range.firstColumn, range.firstRow};
  return true;
}

void fetchDialogVariable(const MenuItem& c) {
  DialogValueKind kind = dialogValueKind(c);
  if (kind == DialogValueKind::kNone) return;
  if (c.value < kFirstApplicationVariable) {
    fetchSetting(c.value);
    return;
  }
  CellAddress at{};
  // Without a bound cell the variable keeps what it had, so such a value lasts from one opening of
  // the dialog to the next.
  if (!dialogCellBinding(c, &at)) return;
  CellValue v = findCell(at.column, at.row) ? currentCellValue() : CellValue{};
  double number = cellNumber(v);
  switch (kind) {
    // Fractions are cut towards zero: 3.9 gives 3 and -2.7 gives -2.
    case DialogValueKind::kWord: setDialogWord(c.value, static_cast<int>(std::trunc(number))); break;
    case DialogValueKind::kByte: setDialogWord(c.value, static_cast<int>(std::trunc(number)) & 0xFF); break;
    case DialogValueKind::kText: setDialogText(c.value, cellTextOf(v)); break;
    case DialogValueKind::kReal: setDialogReal(c.value, number); break;
    case DialogValueKind::kLong: setDialogLong(c.value, static_cast<int32_t>(std::trunc(number))); break;
    case DialogValueKind::kRange: {
      CellRange range{};
      // If the cell's text is no range, the variable keeps its earlier range.
      if (parseRange(cellTextOf(v), &range)) setDialogRange(c.value, range);
      break;
    }
    case DialogValueKind::kNone: break;
  }
}

// True only when a cell was written, so that closeDialog knows whether to report changed cells; a
// stored setting gives false.
bool storeDialogVariable(const MenuItem& c) {
  DialogValueKind kind = dialogValueKind(c);
  if (kind == DialogValueKind::kNone) return false;
  if (c.value < kFirstApplicationVariable) {
    storeSetting(c.value);
    return false;
  }
  CellAddress at{};
  if (!dialogCellBinding(c, &at)) return false;
  switch (kind) {
    case DialogValueKind::kWord: return numberToCell(at.column, at.row, dialogWord(c.value));
    case DialogValueKind::kByte: return numberToCell(at.column, at.row, dialogWord(c.value) & 0xFF);
    case DialogValueKind::kText: return textToCell(at.column, at.row, dialogText(c.value));
    case DialogValueKind::kReal: return numberToCell(at.column, at.row, dialogReal(c.value));
    case DialogValueKind::kLong: return numberToCell(at.column, at.row, dialogLong(c.value));
    case DialogValueKind::kRange: return textToCell(at.column, at.row, rangeText(dialogRange(c.value)));
    case DialogValueKind::kNone: break;
  }
  return false;
}

std::string customValueText(const MenuItem& c) {
  switch (dialogValueKind(c)) {
    case DialogValueKind::kRange: {
      CellRange r = dialogRange(c.value);
      // Columns and rows count from 1, so the zeros of a range never set show as an empty field.
      return r.firstColumn >= 1 && r.firstRow >= 1 ? rangeText(r) : std::string();
    }
    case DialogValueKind::kReal: return numberText(dialogReal(c.value));
    case DialogValueKind::kLong: return numberText(dialogLong(c.value));
    default: return {};
  }
}

// A record of -1 - c asks routine c for its size alone.
int runCustomControl(int32_t at, int mode, bool focused) {
  int routine = at < 0 ? -1 - at : record(at).callback;
  // An unknown routine takes no save space and reports success for drawing and editing; a 0 for
  // editing would make the dialog ask again for ever.
  if (routine < 0 || routine >= kCustomRoutines) return mode == kCustomSize ? 0 : 1;
  // Must stay ahead of the record lookup below, because a size request may come with a negative
  // number that is no record.
  if (mode == kCustomSize) return routine == 2 ? 4 : 8;
  const MenuItem& c = record(at);
  if (mode == kCustomDraw) {
    uint8_t attr = dialogControlColour(c, focused);
    drawDialogLabel(c, attr);
    drawDialogField(dialogFieldColumn(c), c.y, c.width, customValueText(c), false, attr);
    return 1;
  }
  switch (routine) {
    case 0: return customRange(at, mode);
    case 1: return customNumber(at, mode, false);
    default: return customNumber(at, mode, true);
  }
}

int runValidation(int v, int32_t at) {
  // A number outside the table accepts, so a control with callback 0 simply has no check.
  if (v < 1 || v > kValidations) return 1;
  return g_validations[v - 1](at);
}

bool claimEngineVariables(const EngineVariableBlock& block) {
  // Both ends of a block belong to it. It must lie wholly below the application variables, which
  // are bound to cells, and must not take in the menu style, which is handled in this module.
  if (block.first < 0 || block.last < block.first || block.last >= kFirstApplicationVariable ||
      (block.first <= kVariableMenuStyle && block.last >= kVariableMenuStyle) || g_blockCount == kEngineBlocks)
    return false;
  for (int i = 0; i < g_blockCount; ++i) {
    if (g_blocks[i].first == block.first && g_blocks[i].last == block.last) {
      g_blocks[i] = block;   // the same module again
      return true;
    }
    // One shared variable is enough to refuse: with 10..20 claimed, 20..25 fails because 20 <= 20
    // and 25 >= 10.
    if (block.first <= g_blocks[i].last && block.last >= g_blocks[i].first) return false;
  }
  g_blocks[g_blockCount++] = block;
  return true;
}

bool setValidation(int v, DialogValidation routine) {
  // Null is refused because runValidation() calls the entry without testing it.
  if (v < 1 || v > kValidations || routine == nullptr) return false;
  g_validations[v - 1] = routine;
  return true;
}

// Clears the values only; claimed blocks and replaced validations stay in force.
void resetDialogVariables() { dialogVariables = DialogVariableTable{}; }
