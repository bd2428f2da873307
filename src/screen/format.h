// Display formats: the text that stands for a cell in its column on the
// screen and in printed reports, and the text of a number under a format.
//
// Owns what the three style words (store/stylewords.h: their bits, the
// style table and the window default triples, and the named formats) look
// like: the effective display attributes of a cell (`CellView`), the number
// layout engine with its overflow to asterisks, the date, time, bar and
// yes/no forms. Reads the cell store (the style words, label texts) and the
// international settings of store/intl.h; changes neither.
//
// Every text is written into a field that the caller owns, right to left,
// without allocation (a label longer than a record holds is read into one
// reused buffer, which grows only past its longest label so far); a
// value's text always has the field's exact width,
// so callers never pad numbers. Nothing here reports an error: whatever
// does not fit becomes asterisks, and labels are never cut.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/model.h"
#include "store/stylewords.h"

// ---------------------------------------------------------------------------
// Effective display attributes

struct CellView {
  CellHeader header = 0;
  uint16_t attrWord = 0;
  uint16_t styleWord = 0;
  uint16_t numberWord = 0;
  bool unprotected = false;
  bool hidden = false;
  bool present = false;   // false: no cell at the address
};

// The attributes of a cell (nullptr: no cell) as window `window` (0..2)
// shows it: a style entry with the use-default mark takes the window's
// words, the window's hide marks invert a styled cell's hiding, and the
// parentheses bit is dropped unless international.negativeParens.
CellView loadCellView(const CellRecord* record, int window);

// The colour table entry of a cell: 14 detached formula, 15 attrWord
// 0x0400, 16 pointer stop, 1 unprotected (or a plain label's colour mark),
// else 0; hidden and absent cells 0.
int cellColourEntry(const CellView& view);

// ---------------------------------------------------------------------------
// Cell display text

// Room for the widest column or the longest label, whichever is larger.
constexpr int kDisplayTextMax = 512;

struct DisplayText {
  char text[kDisplayTextMax];
  int length = 0;
  int colour = 0;   // colour table entry
  std::string_view view() const { return std::string_view(text, size_t(length)); }
};

// The text of the cell for a column `width` characters wide (clamped to
// 1..kMaxColumnWidth) in window `window`, with its colour. Values, ERR and
// NA give exactly `width` characters; labels may be longer (the painter
// lets them spill). `record` nullptr: no cell. The label text is read from
// the store.
void cellDisplayText(const CellRecord* record, int width, int window, DisplayText* out);
// The same for a view already loaded and a label text the caller has
// (ignored for values).
void viewDisplayText(const CellView& view, const CellRecord& record, std::string_view labelText,
                     int width, DisplayText* out);

// ---------------------------------------------------------------------------
// Numbers

constexpr int kRawNumberTextMax = 32;

// The raw decimal text that layoutNumber reads: 15 significant digits,
// trailing zeros dropped, international.decimalChar as the point, and an
// exponent form ("1.E+20") for magnitudes of 1E+14 and up or below 1E-9.
// Gives the length written into `out` (kRawNumberTextMax bytes).
int rawNumberText(double value, char* out);
int integerText(int32_t value, char* out);

// Writes the number of `raw` right-aligned into `out`: `field` positions
// followed by `trailing` blanks, or field + trailing asterisks when it does
// not fit. Gives field + trailing (0 for a negative field).
int layoutNumber(std::string_view raw, uint16_t styleWord, uint16_t numberWord, int field,
                 int trailing, char* out);

// A real under explicit words in a field of `fieldWidth`, right-aligned,
// without the trailing blank (the control panel and the help display).
int formatValue(double value, uint16_t styleWord, uint16_t numberWord, int fieldWidth, char* out);

// The date, time, bar and yes/no forms and the number layout as for a
// value cell of `width`, without the zero rule, the nudge and the
// whole-number rule (graph axis labels). `isInteger`: the value came as an
// integer and goes through integerText.
int formatForGraph(double value, bool isInteger, uint16_t styleWord, uint16_t numberWord, int width,
                   char* out);

// ---------------------------------------------------------------------------
// Labels

// ' gives 0x00, " 0x10, ^ 0x20, backslash 0x30, | 0x40; any other
// character 0x00 with *wasPrefix false.
int prefixAlignment(char c, bool* wasPrefix);
