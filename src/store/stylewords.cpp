// The style words of the style table and the window defaults, and the
// named formats applied to them.
#include "store/stylewords.h"

#include "store/cellfunc.h"

namespace {

// Both window accessors check against this before stepping 2 per window from each of the three
// base offsets, so a bad window number never turns into a layout offset.
constexpr int kWindowCount = 3;

}  // namespace

StyleWords windowDefaultStyle(int window) {
  if (window < 0 || window >= kWindowCount) return {};
  return {uint16_t(layoutWord(kLayoutWindowDefaultAttr + 2 * window)),
          uint16_t(layoutWord(kLayoutWindowDefaultStyle + 2 * window)),
          uint16_t(layoutWord(kLayoutWindowDefaultNumber + 2 * window))};
}

void setWindowDefaultStyle(int window, StyleWords words) {
  if (window < 0 || window >= kWindowCount) return;
  setLayoutWord(kLayoutWindowDefaultAttr + 2 * window, int16_t(words.attrWord));
  setLayoutWord(kLayoutWindowDefaultStyle + 2 * window, int16_t(words.styleWord));
  setLayoutWord(kLayoutWindowDefaultNumber + 2 * window, int16_t(words.numberWord));
}

StyleWords styleEntry(int index) {
  if (index < 0 || index >= kStyleTableSize) return {};
  return {store.attrWord[index], store.styleWord[index], store.numberWord[index]};
}

// The style is edited in place: a code either replaces the format kind or adjusts the one already
// there. The code is checked before the first change, so a refused call leaves the triple as it
// was.
bool setFormat(StyleWords* style, int code, int decimals, bool windowDefault) {
  if (code < kFormatFixed || code > kFormatReset) return false;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  uint16_t d = uint16_t(decimals);
  // For example, currency with 2 decimals gives 0x8232, and with 0 decimals 0x8290: the
  // whole-number bit takes the place of the point bit.
  uint16_t point = decimals == 0 ? kNumWholeNumber : kNumAlwaysPoint;

  // Codes 5000..5016 and 5023 name a kind. A style has one kind at a time, so the old kind's bits
  // and the whole number word are wiped first. The plus sign lives in styleWord and is not wiped,
  // so it outlasts a change of kind.
  bool kind = code <= kFormatHidden || code == kFormatYesNo;
  if (kind) {
    style->attrWord &= uint16_t(~kAttrHidden);
    style->styleWord &= uint16_t(~(kStyleYesNo | kStyleBar | 0x0400 | kStyleGeneral | 0x0080));
    if (!windowDefault) style->styleWord &= uint16_t(~kStyleUseDefault);
    style->numberWord = 0;
  }
  uint16_t& number = style->numberWord;
  uint16_t& words = style->styleWord;
  switch (code) {
    case kFormatFixed: number = d + point; break;
    case kFormatScientific: number = d + kNumScientific; break;
    case kFormatCurrency:
      number = d + (kNumParentheses | kNumCurrency | kNumThousands) + point;
      break;
    case kFormatComma: number = d + (kNumParentheses | kNumThousands) + point; break;
    case kFormatGeneral:
      words |= kStyleGeneral;
      number = kNumTrimZeros;
      break;
    case kFormatBar: words |= kStyleBar; break;
    case kFormatPercent: number = d + kNumPercent + point; break;
    case kFormatHidden: style->attrWord |= kAttrHidden; break;
    case kFormatYesNo: words |= kStyleYesNo; break;
    // The four sign codes exclude each other across two words: the plus sign is in styleWord,
    // parentheses and credit/debit in numberWord, so each case clears the others' bits.
    case kFormatPlusSign:
      words |= kStylePlusSign;
      number &= uint16_t(~(kNumParentheses | kNumCreditDebit));
      break;
    case kFormatSignOnly:
      words &= uint16_t(~kStylePlusSign);
      number &= uint16_t(~(kNumParentheses | kNumCreditDebit));
      break;
    case kFormatParentheses:
      words &= uint16_t(~kStylePlusSign);
      number = uint16_t((number & ~kNumCreditDebit) | kNumParentheses);
      break;
    case kFormatCreditDebit:
      words &= uint16_t(~kStylePlusSign);
      number = uint16_t((number & ~kNumParentheses) | kNumCreditDebit);
      break;
    case kFormatAlwaysPoint: number |= kNumAlwaysPoint; break;
    case kFormatTrimZeros: number |= kNumTrimZeros; break;
    case kFormatBlankZero: number |= kNumBlankZero; break;
    // Assigning the whole styleWord also drops the plus sign; alignment and the other attrWord
    // bits stay.
    case kFormatReset:
      number = 0;
      words = kStyleUseDefault;
      style->attrWord &= uint16_t(~kAttrHidden);
      break;
    default:   // the date and time kinds
      // The range check and the cases above leave only 5007..5015 here, giving 0x0801..0x0809. The
      // kind occupies the decimals bits, so the decimals argument is ignored.
      number = uint16_t(kNumDateTime + (code - kFormatFirstDateTime + 1));
      break;
  }
  return true;
}
