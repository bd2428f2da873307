// Style fields and style words.
#include "compiler/styles.h"

// Translates between a style's named choices and its three words. composeStyle builds the words
// through setFormat and direct bit changes, using tables indexed by the enumerators.
// decomposeStyle has no decoding rules for the number format: it tries choices through
// composeStyle until the words match, so a change to composing carries over to it. The arrays here
// and the enumerations must keep the same order.
const char* const kStyleFormatNames[kStyleFormatCount] = {"default", "fixed",   "scientific", "currency",  "comma",
                                                          "general", "bar",     "percent",    "date-time", "yes-no"};
const char* const kStyleSignNames[5] = {"", "minus", "plus", "parentheses", "credit-debit"};
const char* const kStyleAlignNames[5] = {"left", "right", "centre", "repeat", "bar"};
const char* const kStylePlaceholderNames[3] = {"blank", "underscore", "dots"};

namespace {

// The date-time entry is only the first of its codes; composeStyle works out the real one from the
// kind.
constexpr int kFormatCodes[kStyleFormatCount] = {kFormatReset,   kFormatFixed, kFormatScientific, kFormatCurrency,
                                                 kFormatComma,   kFormatGeneral, kFormatBar,      kFormatPercent,
                                                 kFormatFirstDateTime, kFormatYesNo};
constexpr int kSignCodes[5] = {0, kFormatSignOnly, kFormatPlusSign, kFormatParentheses, kFormatCreditDebit};
constexpr uint16_t kPlaceholderBits[3] = {0, kAttrPlaceholderUnderscore, kAttrPlaceholderStop};

bool equal(StyleWords a, StyleWords b) {
  return a.attrWord == b.attrWord && a.styleWord == b.styleWord && a.numberWord == b.numberWord;
}

}  // namespace

bool formatTakesDecimals(StyleFormat f) {
  return f == StyleFormat::kFixed || f == StyleFormat::kScientific || f == StyleFormat::kCurrency ||
         f == StyleFormat::kComma || f == StyleFormat::kPercent;
}

StyleWords composeStyle(const StyleChoice& c) {
  StyleWords w;
  int code = kFormatCodes[int(c.format)];
  // Kinds count from 1 and their codes are consecutive, so kind 1 is the first code and kind 3 the
  // one two after it.
  if (c.format == StyleFormat::kDateTime) code = kFormatFirstDateTime + c.kind - 1;
  // Decimals are passed on only for formats that take them, so a leftover default of 2 does not
  // get into a date or a bar.
  setFormat(&w, code, formatTakesDecimals(c.format) ? c.decimals : 0);
  if (c.sign != StyleSign::kUnset) setFormat(&w, kSignCodes[int(c.sign)], 0);
  if (c.alwaysPoint) setFormat(&w, kFormatAlwaysPoint, 0);
  if (c.trimZeros) setFormat(&w, kFormatTrimZeros, 0);
  if (c.blankZero) setFormat(&w, kFormatBlankZero, 0);
  if (c.hidden) w.attrWord |= kAttrHidden;
  if (c.highlight) w.attrWord |= kAttrColour15;
  // A negative value means not given and leaves the bits alone. Otherwise the old alignment is
  // cleared first; centre, 2, becomes 0x20.
  if (c.align >= 0) w.attrWord = uint16_t((w.attrWord & ~kAttrAlignmentMask) | (c.align << 4));
  if (c.placeholder >= 0)
    w.attrWord = uint16_t((w.attrWord & ~kAttrPlaceholderMask) | kPlaceholderBits[c.placeholder]);
  if (c.input) w.attrWord |= kAttrInputCell;
  return w;
}

bool decomposeStyle(StyleWords words, StyleChoice* out) {
  StyleChoice c;
  uint16_t a = words.attrWord;
  c.hidden = (a & kAttrHidden) != 0;
  c.highlight = (a & kAttrColour15) != 0;
  c.input = (a & kAttrInputCell) != 0;
  int align = (a & kAttrAlignmentMask) >> 4;
  // Zero bits stand for left as well as for no choice, so they are read back as not given and
  // "left" is never reported.
  c.align = align == 0 ? -1 : align;
  uint16_t fill = a & kAttrPlaceholderMask;
  c.placeholder = fill == kAttrPlaceholderUnderscore ? 1 : fill == kAttrPlaceholderStop ? 2 : -1;
  uint16_t n = words.numberWord;
  c.alwaysPoint = false;
  // Up to 10 formats, 5 signs and 8 flag sets are tried, 400 compositions at the most. The first
  // match wins, so where several choices give the same words, the earlier format, then the earlier
  // sign, is reported.
  for (int f = 0; f < kStyleFormatCount; ++f) {
    StyleChoice t = c;
    t.format = StyleFormat(f);
    t.decimals = n & kNumDecimalsMask;
    // The same low bits are tried as decimals and as kind, with 0 raised to 1, the lowest kind. A
    // wrong reading does no harm, because the composed words must match in full.
    t.kind = (n & kNumDecimalsMask) == 0 ? 1 : n & kNumDecimalsMask;
    for (int sign = 0; sign < 5; ++sign) {
      t.sign = StyleSign(sign);
      // The three bits of the counter are the three switches: 5 means always a point and blank
      // zero, without trimming.
      for (int flags = 0; flags < 8; ++flags) {
        t.alwaysPoint = flags & 1;
        t.trimZeros = flags & 2;
        t.blankZero = flags & 4;
        if (equal(composeStyle(t), words)) {
          *out = t;
          return true;
        }
      }
    }
  }
  // Words that no choice composes, for instance with an attribute bit that StyleChoice cannot
  // express, end here and leave out untouched.
  return false;
}
