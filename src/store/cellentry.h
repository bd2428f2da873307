// Putting one value into a worksheet cell: the core of an accepted cell
// entry and of a formula's stored result.
//
// Owns no state. Works on the cell store through its current record
// (findCell, splitRun, createCells, setHeader, setReal, setLong,
// setCellText, internStyle) and reads the edit locks of the settings
// block. The typed text is turned into a value by the callers (the edit
// line, the data-file reader); this unit only decides which record kind
// holds the value and what the cell keeps of what it was.
//
// What a cell keeps when a value is written into it:
//
//   existing real, long, styled label   its style index and every mark
//   existing plain label, text value    a plain label with its label bits
//   existing plain label, other value   a number record of the new-cell style
//   missing cell                        created with the new-cell style
//
// A label with a prefix sets the alignment: a plain label's label bits, or
// for a styled label the style entry with the same words but for the
// alignment bits of its attrWord (interned when new).
//
// A cell inside a run of plain labels is split from the run first.
#pragma once

#include <cstdint>
#include <string>

#include "store/model.h"

enum class EntryKind : uint8_t { kReal, kLong, kText, kEmpty, kErr, kNa };

struct EntryValue {
  EntryKind kind = EntryKind::kEmpty;
  double real = 0;
  int32_t integer = 0;
  std::string text;                       // kText, without a prefix
  LabelAlignment alignment = kAlignLeft;  // kText: the prefix it came with
  bool prefixed = false;                  // kText: the alignment is the cell's from now on
};

EntryValue realEntry(double value);
EntryValue longEntry(int32_t value);
// A number as the number reader keeps it: a whole number whose magnitude
// is below 2147483647 is a long, any other a real.
EntryValue numberEntry(double value);
// A label handed over with its prefix (typed, the default prefix, or read
// from a data file): a plain label takes the alignment into its label
// bits, a styled one into its style entry.
EntryValue textEntry(std::string text, LabelAlignment alignment = kAlignLeft);
// A text value without a prefix (a formula's text, a macro's string): the
// cell keeps the alignment it has.
EntryValue resultTextEntry(std::string text);
EntryValue specialEntry(EntryKind kind);   // kEmpty, kErr or kNa

enum class EntryResult : uint8_t {
  kStored,
  kSkipped,      // a missing cell the edit locks forbid to create, or nothing to do
  kBadAddress,   // outside columns 1..256, rows 1..32000
  kFailed,       // the store failed (its error was reported)
};

// The style a new cell gets: the general entry that shows with the
// window's default format. Interned on first use; -1 when the style
// table is full (error reported).
int newCellStyle();

// The value as an accepted keyboard entry stores it, of the kind given (a
// whole real stays a real). A missing cell is
// created, unless the edit locks forbid creating cells (then kSkipped);
// an empty value creates nothing. Writing over a formula cell marks its
// formula detached.
//
// Protection and the edit locks on changing existing cells belong to the
// callers that have a user at the keyboard; this core checks only the
// lock on creating cells that is in force always.
EntryResult storeCellValue(int column, int row, const EntryValue& value);

// The value as a formula's stored result: the cell must exist (otherwise
// kSkipped); kinds as the evaluator stores them (integer and long as a
// long, a real as a real, a string as a label); style and marks,
// formulaDetached included, stay.
EntryResult storeFormulaResult(int column, int row, const EntryValue& value);
