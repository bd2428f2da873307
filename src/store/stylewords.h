// The style words: how a cell's display format is stored. Each entry of
// the style table and each worksheet window's default is a triple of
// 16-bit words (attrWord, styleWord, numberWord) whose bits are defined
// here, with the named formats that set them.
//
// Owns the meaning of the bits and the named-format codes that the format
// commands and the compiler apply to a triple. Reads and writes the style
// table and the window defaults of the layout block (store/cellfunc.h);
// nothing else. What the words look like on the screen is screen/format.h.
#pragma once

#include <cstdint>

// attrWord
constexpr uint16_t kAttrAlignmentMask = 0x0070;
constexpr uint16_t kAttrHidden = 0x0080;
constexpr uint16_t kAttrInputCell = 0x0100;
constexpr uint16_t kAttrHidden2 = 0x0200;
constexpr uint16_t kAttrColour15 = 0x0400;
constexpr uint16_t kAttrPlaceholderMask = 0x6000;
constexpr uint16_t kAttrPlaceholderUnderscore = 0x4000;
constexpr uint16_t kAttrPlaceholderStop = 0x6000;
constexpr uint16_t kAttrHideMarks = kAttrHidden | kAttrHidden2;

// styleWord
constexpr uint16_t kStyleGeneral = 0x0100;
constexpr uint16_t kStyleUseDefault = 0x0200;
constexpr uint16_t kStylePlusSign = 0x0800;
constexpr uint16_t kStyleBar = 0x1000;
constexpr uint16_t kStyleYesNo = 0x2000;

// numberWord
constexpr uint16_t kNumDecimalsMask = 0x000F;   // also the date/time kind
constexpr uint16_t kNumThousands = 0x0010;
constexpr uint16_t kNumAlwaysPoint = 0x0020;
constexpr uint16_t kNumScientific = 0x0040;
constexpr uint16_t kNumWholeNumber = 0x0080;
constexpr uint16_t kNumTrimZeros = 0x0100;
constexpr uint16_t kNumCurrency = 0x0200;
constexpr uint16_t kNumPercent = 0x0400;
constexpr uint16_t kNumDateTime = 0x0800;
constexpr uint16_t kNumCreditDebit = 0x1000;
constexpr uint16_t kNumBlankZero = 0x4000;
constexpr uint16_t kNumParentheses = 0x8000;

struct StyleWords {
  uint16_t attrWord = 0;
  uint16_t styleWord = 0;
  uint16_t numberWord = 0;
};

// The default triple of worksheet window 0..2, kept in the store's layout
// block; a window outside 0..2 reads zeros and writes nothing.
StyleWords windowDefaultStyle(int window);
void setWindowDefaultStyle(int window, StyleWords words);
// Style table entry 0..255 as the store holds it (zeros past the table).
StyleWords styleEntry(int index);

// ---------------------------------------------------------------------------
// Named formats

// Command codes of the named formats.
enum FormatCode : int {
  kFormatFixed = 5000,
  kFormatScientific = 5001,
  kFormatCurrency = 5002,
  kFormatComma = 5003,
  kFormatGeneral = 5004,
  kFormatBar = 5005,
  kFormatPercent = 5006,
  kFormatFirstDateTime = 5007,   // kinds 1..9: 5007..5015
  kFormatLastDateTime = 5015,
  kFormatHidden = 5016,
  kFormatPlusSign = 5017,
  kFormatSignOnly = 5018,
  kFormatParentheses = 5019,
  kFormatCreditDebit = 5020,
  kFormatAlwaysPoint = 5021,
  kFormatTrimZeros = 5022,
  kFormatYesNo = 5023,
  kFormatBlankZero = 5024,
  kFormatReset = 5025,
};

// Applies a named format to the style being built (decimals clamped to
// 0..15). `windowDefault`: the window default itself is being set, so the
// use-default mark is kept. False, with the style unchanged, for a code
// outside 5000..5025 or one of the unused codes in between.
bool setFormat(StyleWords* style, int code, int decimals, bool windowDefault = false);
