// Worksheet model: the vocabulary every other module uses for the sheet.
//
// Owns the shared types (cell address, range, the 12-byte cell record and
// the meaning of its header word), the store column numbering, the
// worksheet-wide values (`sheet`), the shared error flag, the address and
// range text reader and writer, the range adjustment for inserted and
// deleted rows, and the range-name lookup. It keeps no cells: the range
// name table lives in the cell store, which hands its rows over through a
// `RangeNameSource`. Uses only vm/vm.h, for `reportStoreError`.
//
// Record layout (12 bytes, little endian, the same in memory, in store
// pages and in the application file):
//
//   offset  0      2      4      6      8      10     12
//          +------+------+------+------+------+------+
//   real   |header| row  |        IEEE 754 double    |
//   long   |header| row  |   int32     |  (unused)   |
//   label  |header| row  |length| text (n <= 6)      |
//   label  |header| row  |length|2 chr |chunk |buffer|   n > 6
//   shared |header| row  |length|      |offset|buffer|   plain label 0x08
//   run    |header| row  |len+2 |count | text (<= 4) |
//   run    |header| row  |len+2 |count |chunk |buffer|   text > 4
//          +------+------+------+------+------+------+
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// ---------------------------------------------------------------------------
// Addresses and ranges

constexpr int kLastSheetColumn = 256;   // "IV"
constexpr int kLastSheetRow = 32000;

struct CellAddress {
  int16_t column;   // 1..256; 0 is no cell
  int16_t row;      // 1..32000; 0 is no cell
};

// The first corner need not be the upper left one. A last row of -1 (in
// range names and kept ranges) means through `sheet.lastRowInUse`; a first
// row of 0 marks a range that row deletion invalidated.
struct CellRange {
  int16_t firstColumn;
  int16_t firstRow;
  int16_t lastColumn;
  int16_t lastRow;
};

// ---------------------------------------------------------------------------
// Cell header word

using CellHeader = uint16_t;

constexpr CellHeader kStyleIndexMask = 0x00FF;   // real, long, styled label
constexpr CellHeader kFormulaDetached = 0x0100;  // recalculation skips its formula
constexpr CellHeader kCellKindMask = 0x0600;
constexpr CellHeader kProtectedMark = 0x0800;
constexpr CellHeader kValueStateMask = 0x3000;
constexpr CellHeader kPointerStopMark = 0x4000;
constexpr CellHeader kFormulaMark = 0x8000;      // receives a compiled formula's result

// Kinds, value states and label alignments are plain header bits, so that
// they combine with each other and with the marks by "|".
using CellKind = uint16_t;
constexpr CellKind kKindReal = 0x0000;
constexpr CellKind kKindLong = 0x0200;
constexpr CellKind kKindStyledLabel = 0x0400;   // alignment from its style's attrWord
constexpr CellKind kKindPlainLabel = 0x0600;    // low byte holds the label bits below

using ValueState = uint16_t;
constexpr ValueState kValuePresent = 0x0000;
constexpr ValueState kValueEmpty = 0x1000;
constexpr ValueState kValueErr = 0x2000;
constexpr ValueState kValueNa = 0x3000;

// Low byte of a plain label.
constexpr CellHeader kLabelColourMark = 0x01;
constexpr CellHeader kLabelRunMark = 0x02;        // the record is a LabelRun
constexpr CellHeader kLabelAttributeMark = 0x04;  // display adds attrWord 0x0100
constexpr CellHeader kLabelSharedText = 0x08;     // text in the shared area, never freed
constexpr CellHeader kLabelAlignmentMask = 0x70;
constexpr CellHeader kLabelHidden = 0x80;         // shows blank

using LabelAlignment = uint8_t;
constexpr LabelAlignment kAlignLeft = 0x00;     // '
constexpr LabelAlignment kAlignRight = 0x10;    // "
constexpr LabelAlignment kAlignCentre = 0x20;   // ^
constexpr LabelAlignment kAlignRepeat = 0x30;   // backslash
constexpr LabelAlignment kAlignBar = 0x40;      // |

constexpr CellKind cellKind(CellHeader h) { return CellKind(h & kCellKindMask); }
constexpr ValueState valueState(CellHeader h) { return ValueState(h & kValueStateMask); }
constexpr int styleIndex(CellHeader h) { return h & kStyleIndexMask; }
constexpr bool isLabel(CellHeader h) { return (h & kKindStyledLabel) != 0; }
constexpr bool isPlainLabel(CellHeader h) { return cellKind(h) == kKindPlainLabel; }
constexpr bool isLabelRun(CellHeader h) {
  return isPlainLabel(h) && (h & kLabelRunMark) != 0;
}
// Meaningful for plain labels only; the codes 0x50..0x70 are not used and
// come back as they are.
constexpr LabelAlignment labelAlignment(CellHeader h) {
  return LabelAlignment(h & kLabelAlignmentMask);
}

// The prefix character that recreates an alignment when a label's contents
// are shown; an unused code shows as the apostrophe.
char prefixForAlignment(int alignment);
// False when `c` is none of ' " ^ \ |.
bool alignmentForPrefix(char c, LabelAlignment* alignment);

// A typed label: a leading prefix character gives the alignment and is not
// part of the stored text; without one, `sheet.defaultLabelPrefix` gives
// the alignment and the whole text is kept. "^Total" gives kAlignCentre
// and "Total".
LabelAlignment splitLabelPrefix(std::string_view typed, std::string_view* text);
// The contents of a label as the edit line shows them: prefix and text.
std::string prefixedLabelText(int alignment, std::string_view text);

// ---------------------------------------------------------------------------
// Cell record

struct CellRecord {
  uint16_t header;
  int16_t row;
  uint8_t payload[8];   // record offsets 4..11
};
static_assert(sizeof(CellRecord) == 12, "a cell record is 12 bytes everywhere");
static_assert(std::is_standard_layout_v<CellRecord> && std::is_trivially_copyable_v<CellRecord>);
static_assert(offsetof(CellRecord, payload) == 4);
// header and row are plain fields, so their bytes match the file layout
// only on a little-endian host; the payload is read byte by byte.
static_assert(std::endian::native == std::endian::little, "records are kept in host order");

constexpr int kInlineTextMax = 6;       // label text held in the record itself
constexpr int kRunInlineTextMax = 4;    // a LabelRun's text in the record itself
constexpr int kChunkCharacters = 10;    // every chunk of a chain but the last
constexpr int kLastChunkCharacters = 12;

// The payload's numbers are little-endian as in the files; read in place,
// since every cell read of recalculation passes here.
inline double payloadReal(const CellRecord& r) {
  uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, r.payload, sizeof bits);
  } else {
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | r.payload[i];
  }
  return std::bit_cast<double>(bits);
}
inline void setPayloadReal(CellRecord& r, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i, bits >>= 8) r.payload[i] = uint8_t(bits);
}
inline int32_t payloadLong(const CellRecord& r) {
  uint32_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, r.payload, sizeof bits);
  } else {
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | r.payload[i];
  }
  return int32_t(bits);
}
inline void setPayloadLong(CellRecord& r, int32_t value) {
  uint32_t bits = uint32_t(value);
  for (int i = 0; i < 4; ++i, bits >>= 8) r.payload[i] = uint8_t(bits);
}

// Offset 4: the label length (for a run, its text length + 2).
uint16_t payloadTextLength(const CellRecord& r);
void setPayloadTextLength(CellRecord& r, uint16_t length);
// Offsets 6..11 of a label that is neither run nor shared text: the whole
// text when the length is at most 6, else its first two characters.
std::string_view payloadInlineText(const CellRecord& r);
// Writes up to 6 characters from offset 6; the length word is the
// caller's. False (nothing written) for a longer text.
bool setPayloadInlineText(CellRecord& r, std::string_view text);
// Offset 8 and 10: the first chunk's offset and the buffer of the chunks,
// or, for shared text, the text's offset and block.
uint16_t payloadChunkOffset(const CellRecord& r);
uint16_t payloadChunkBuffer(const CellRecord& r);
void setPayloadChunk(CellRecord& r, uint16_t offset, uint16_t buffer);
// A LabelRun: offset 6 holds its row count, offsets 8..11 its text when
// the text has at most 4 characters.
uint16_t payloadRunCount(const CellRecord& r);
void setPayloadRunCount(CellRecord& r, uint16_t count);
std::string_view payloadRunInlineText(const CellRecord& r);
bool setPayloadRunInlineText(CellRecord& r, std::string_view text);

// Chunks that a label of stored length n needs: 0 when it fits in the
// record (n <= 6), 1 up to 14, then one more for every 10 characters. The
// chain holds n - 2 characters: 10 in every chunk but the last. The same
// rule serves a run, whose stored length counts 2 more than its text.
int labelChunkCount(int length);
// Characters held by chunk `index` (0-based) of that chain; 0 outside it.
int labelChunkCharacters(int length, int index);

// ---------------------------------------------------------------------------
// Store columns

enum StoreColumn : int {
  kNoStoreColumn = 0,
  kFirstWorksheetColumn = 1,          // 1..256: A..IV
  kLastWorksheetColumn = 256,
  kHelpIndexColumn = 257,             // 257 and 258, rows 1..36, not saved
  kHelpIndexColumn2 = 258,
  kMovingBandFirst = 263,             // 263..518 move with the worksheet rows
  kMovingBandLast = 518,
  kRegressionFirst = 519,             // 519..535: regression work matrix
  kRegressionLast = 535,
  kFileLinkColumn = 536,              // rows 100..linkLastRow; 99 is scratch
  kFormulaCodeColumnFirst = 537,      // 537..792: 536 + worksheet column
  kFormulaCodeColumnLast = 792,
  kUnsavedTableColumn = 793,
  kChoiceListColumn = 794,            // four 16-character names to a row
  kGraphNameTable = 797,
  kRangeNameTable = 798,
  kEndStoreColumn = 799,              // start of this column = end of the sequence
};
constexpr int kStoreColumnCount = 800;

constexpr int formulaCodeColumn(int worksheetColumn) { return 536 + worksheetColumn; }

// ---------------------------------------------------------------------------
// Worksheet-wide values, loaded with the application's settings

// The widest column a width can give (characters).
constexpr int kMaxColumnWidth = 240;

struct WorksheetValues {
  int16_t lastColumnInUse = kLastSheetColumn;   // bounds address text
  int16_t lastRowInUse = kLastSheetRow;         // open-ended ranges end here
  int16_t columnWidth[kLastSheetColumn] = {};   // 0: the window's default
  int16_t defaultColumnWidth[3] = {9, 9, 9};    // per window, index 0..2
  char defaultLabelPrefix = '\'';
};
extern WorksheetValues sheet;

// Back to the values above (the whole sheet in use); for start and tests.
void resetWorksheetValues();
// ' " and ^ stay; anything else becomes the apostrophe.
char normalisedLabelPrefix(int value);

// ---------------------------------------------------------------------------
// The shared error flag
//
// Set by the address and range readers and by the formula parser; macro
// commands test it. 0 after success; after a failure, 1 plus the number of
// characters read before the failure was found.
extern int sharedErrorFlag;

// ---------------------------------------------------------------------------
// Address and range text

// Reads an address such as B12. Every "$" is skipped wherever it stands;
// letters of either case give the column (a value above 260 is no
// address); digits give the row, a further digit being refused once the
// row read so far exceeds 3200. The checked form needs column <=
// sheet.lastColumnInUse and row <= sheet.lastRowInUse; the unchecked form
// takes any column >= 1 and row >= 1 (so up to column 260 and row 32009).
//
// `readAddress` stops after the row digits and any "$" that follows them
// and gives the characters consumed, 0 on failure. `parseAddress` wants
// the whole text to be the address: a trailing character is a failure.
// A failure sets sharedErrorFlag and, unless silent, reports error 10
// (message 359). *out is written only on success.
int readAddress(std::string_view text, bool unchecked, CellAddress* out, bool silent = false);
bool parseAddress(std::string_view text, bool unchecked, CellAddress* out, bool silent = false);

// Column letters and row digits: "A1", "IV32000". Columns 1..702 (A..ZZ)
// and rows >= 1 are written; anything else gives no text.
constexpr int kAddressTextBytes = 8;   // "ZZ32767" and its terminating zero
int writeAddressText(CellAddress address, char buffer[kAddressTextBytes]);
std::string addressText(CellAddress address);
// Both corners joined by two full stops: "A1..B5", also for one cell.
std::string rangeText(const CellRange& range);

// Reads, in this order: an address alone (a one-cell range); two addresses
// joined by one or more full stops (A1.B5, A1..B5, $A1...B5); a range name,
// upper-cased and looked up, its last row -1 replaced by
// sheet.lastRowInUse. Addresses are checked against the used area. Reports
// nothing: false on failure, with sharedErrorFlag set; the caller shows
// error 10 or treats the range as invalid.
bool parseRange(std::string_view text, CellRange* out);

// ---------------------------------------------------------------------------
// Range names
//
// Row i (1-based) of the range name table holds the i-th name in ascending
// byte order; each entry is a label: the name in upper case, first column
// - 1 (byte), last column - 1 (byte), first row (int16), last row (int16,
// -1: through the last row in use). The cell store fills the source.

struct RangeNameSource {
  int (*count)();                                 // rows used in the table
  bool (*entryText)(int row, std::string* text);  // false: row missing
};
// The source stays the caller's; nullptr: no table (every name missing).
void setRangeNameSource(const RangeNameSource* source);

// The row of the name (the key is upper-cased, ASCII letters only), or,
// when it is missing, minus the row at which it would be inserted
// (-1 .. -(count + 1)), so that adding a name can use the result directly.
// 0 when a row of the table cannot be read.
int findRangeName(std::string_view name);

// False for a damaged entry (fewer than 7 bytes). The range comes as
// stored: a last row of -1 stays -1.
bool decodeRangeNameEntry(std::string_view text, std::string* name, CellRange* range);
// The entry text for a name (upper-cased here) and a range; false when the
// name is empty or a column lies outside 1..256.
bool encodeRangeNameEntry(std::string_view name, const CellRange& range, std::string* text);
// The range of table row `row` with a last row of -1 replaced by
// sheet.lastRowInUse; false when the row is missing or damaged.
bool rangeNameRange(int row, CellRange* range);
// Names that begin with "!" are kept out of the name choice lists.
bool isHiddenRangeName(std::string_view name);

// ---------------------------------------------------------------------------
// Range adjustment for row insertion and deletion
//
// Both work on the range's first and last row. A range stored with its
// corners upside down (first row below last row, both rows real) is
// adjusted as the range of its upper to its lower row, and the results go
// back into the fields in the orientation they came in. Arguments that
// name no rows (a < 1 or b < a) leave the range as it is.

// Rows a..b were inserted before old row a. A range that reaches the row
// just above them grows to take them in.
void adjustRangeForInsertedRows(CellRange& range, int a, int b);
// Rows a..b were deleted; reads sheet.lastRowInUse as it was before the
// deletion. False when the range vanished: its firstRow is then 0.
bool adjustRangeForDeletedRows(CellRange& range, int a, int b);
