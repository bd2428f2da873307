// Effective display attributes, cell display text and graph labels. The
// number layout itself is format_number.cpp; dates, times, bars and yes/no
// are format_date.cpp. The style words and the named formats are
// store/stylewords.cpp.
#include "screen/format.h"

#include <cmath>
#include <cstring>
#include <string>

#include "screen/format_internal.h"
#include "store/cellfunc.h"
#include "store/intl.h"

namespace {

// These numbers leave this file in DisplayText::colour, so they have to stay in step with the
// colour table and not just with each other.
enum ColourEntry : int {
  kColourNormal = 0,
  kColourUnprotected = 1,
  kColourDetached = 14,
  kColourMarked = 15,
  kColourPointerStop = 16,
};

// The fill loops and the fixed text buffer behind them need at least one column, so zero and
// negative widths become 1.
int clampWidth(int width) {
  if (width < 1) return 1;
  return width > kMaxColumnWidth ? kMaxColumnWidth : width;
}

// A label's text laid out by its alignment code; never cut unless it is a
// repeat label.
int labelText(std::string_view text, int alignment, int width, char* out) {
  // The last column is kept blank for right-aligned and centred text, just as numbers keep it.
  int field = width - 1;
  int length = int(text.size());
  if (length > kDisplayTextMax) length = kDisplayTextMax;
  // The repeat case comes before the length test because it alone is cut: "ab" in width 5 gives
  // "ababa", and a pattern longer than the column stops at the width.
  if (alignment == kAlignRepeat) {
    // An empty pattern would make the modulo below divide by zero.
    if (length == 0) {
      fillBlanks(out, width);
    } else {
      for (int k = 0; k < width; ++k) out[k] = text[size_t(k % length)];
    }
    return width;
  }
  // Text that exactly fills the column leaves here too, so every lead computed below is zero or
  // more.
  if (length >= width) {
    std::memcpy(out, text.data(), size_t(length));
    return length;
  }
  int lead;
  switch (alignment) {
    case kAlignLeft:
    case kAlignBar: lead = 0; break;
    // An odd spare position goes to the left: width 9 and length 3 give field 8 and lead 3,
    // leaving three blanks on the right including the reserved one.
    case kAlignCentre: lead = (field - length + 1) / 2; break;
    default: lead = field - length; break;
  }
  fillBlanks(out, lead);
  std::memcpy(out + lead, text.data(), size_t(length));
  fillBlanks(out + lead + length, width - lead - length);
  return width;
}

// Right-aligned in width - 1 with one blank after, or asterisks.
int shortValueText(std::string_view text, int width, char* out) {
  int length = int(text.size());
  // The trailing blank is part of the fit, so ERR needs width 4 and turns into asterisks at width
  // 3, where NA still fits.
  if (length >= width) {
    fillStars(out, width);
    return width;
  }
  fillBlanks(out, width);
  std::memcpy(out + width - 1 - length, text.data(), size_t(length));
  return width;
}

bool roundedToLong(double value, int32_t* out) {
  double rounded = std::round(value);   // halves away from zero
  // Written as a negated range test so that NaN fails as well; the cast below is reached only with
  // a value that 32 bits hold.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
  *out = int32_t(rounded);
  return true;
}

// The number layout of a value cell or a graph label.
int valueText(double real, int32_t integer, bool isInteger, uint16_t styleWord,
              uint16_t numberWord, int width, bool cellRules, char* out) {
  int field = width - 1;
  // formatForGraph has no width test of its own and relies on this one for a column of one
  // character.
  if (field < 1) {
    out[0] = '*';
    return 1;
  }
  double value = isInteger ? double(integer) : real;
  if (numberWord & kNumDateTime || styleWord & (kStyleBar | kStyleYesNo))
    return specialForm(value, styleWord, numberWord, width, field, 1, out);

  // A percent format or a negative in parentheses lays out over the whole column instead of
  // leaving the last position blank. Width 9 becomes 9 + 0 instead of 8 + 1, so field plus
  // trailing equals the width either way.
  int trailing = 1;
  if ((numberWord & kNumPercent) || ((numberWord & kNumParentheses) && value < 0)) {
    field = width;
    trailing = 0;
  }
  char raw[kRawNumberTextMax];
  int n;
  int32_t whole;
  if (numberWord & kNumPercent) {
    // Scaling comes before the nudge, so the nudge works on the number that is laid out. Integers
    // under a percent format take this path too.
    double scaled = value * 100;
    n = rawNumberText(cellRules ? nudgedMagnitude(scaled) : scaled, raw);
  } else if (isInteger) {
    // For the whole-number rule a real is rounded first and laid out as an integer. When it lies
    // outside 32 bits, roundedToLong refuses and the real goes through the raw text below.
    n = integerText(integer, raw);
  } else if (cellRules && (numberWord & kNumWholeNumber) && !(numberWord & kNumParentheses) &&
             roundedToLong(real, &whole)) {
    n = integerText(whole, raw);
  } else {
    n = rawNumberText(cellRules ? nudgedMagnitude(real) : real, raw);
  }
  return layoutNumber(std::string_view(raw, size_t(n)), styleWord, numberWord, field, trailing, out);
}

std::string labelScratch;   // reused, so that long labels stop allocating

// A view into labelScratch lasts only until the next long label is read, so callers must use the
// text before asking for another. Plain labels marked as having runs or shared text go through the
// store whatever their length; when that read fails the label is empty.
std::string_view readLabelText(const CellRecord& record) {
  CellHeader h = record.header;
  bool inlineText = !(isPlainLabel(h) && (h & (kLabelRunMark | kLabelSharedText))) &&
                    payloadTextLength(record) <= kInlineTextMax;
  if (inlineText) return payloadInlineText(record);
  if (!recordText(record, &labelScratch)) return {};
  return labelScratch;
}

}  // namespace

CellView loadCellView(const CellRecord* record, int window) {
  CellView view;
  if (!record) return view;
  view.present = true;
  CellHeader h = record->header;
  view.header = h;
  // Plain labels carry their marks in the header itself, so they return before the style table and
  // the window defaults are looked at.
  if (isPlainLabel(h)) {
    if (h & kLabelHidden) {
      view.hidden = true;
      view.attrWord |= kAttrHidden2;
    }
    if (h & kLabelAttributeMark) view.attrWord |= kAttrInputCell;
    return view;
  }
  StyleWords entry = styleEntry(styleIndex(h));
  view.attrWord = entry.attrWord;
  view.hidden = (entry.attrWord & kAttrHideMarks) != 0;
  view.unprotected = !(h & kProtectedMark);
  StyleWords defaults = windowDefaultStyle(window);
  // The window's marks are added to attrWord while hidden is flipped. A cell hidden by its own
  // style therefore shows in a hiding window with its hide marks still set, and painters must ask
  // view.hidden, not attrWord.
  auto addDefaultHiding = [&] {
    if (defaults.attrWord & kAttrHideMarks) {
      view.attrWord |= defaults.attrWord & kAttrHideMarks;
      view.hidden = !view.hidden;
    }
  };
  // A styled label meets the window's hiding with or without the use-default mark; a value does so
  // only with the mark. The label's styleWord stays 0.
  if (isLabel(h)) {
    view.numberWord = entry.numberWord;
    addDefaultHiding();
  } else if (entry.styleWord & kStyleUseDefault) {
    view.styleWord = defaults.styleWord;
    view.numberWord = defaults.numberWord;
    addDefaultHiding();
  } else {
    view.styleWord = entry.styleWord;
    view.numberWord = entry.numberWord;
  }
  // Done last so that it covers words from the cell's style and from the window alike. With the
  // bit gone, valueText also stops widening the field for negatives.
  if (!international.negativeParens) view.numberWord &= uint16_t(~kNumParentheses);
  return view;
}

// The order of the tests is the precedence: a detached formula that is also a pointer stop gets
// 14. Plain labels never have view.unprotected set, hence their separate header test.
int cellColourEntry(const CellView& view) {
  if (!view.present || view.hidden) return kColourNormal;
  if (view.header & kFormulaDetached) return kColourDetached;
  if (view.attrWord & kAttrColour15) return kColourMarked;
  if (view.header & kPointerStopMark) return kColourPointerStop;
  if (view.unprotected) return kColourUnprotected;
  if (isPlainLabel(view.header) && (view.header & kLabelColourMark)) return kColourUnprotected;
  return kColourNormal;
}

void viewDisplayText(const CellView& view, const CellRecord& record, std::string_view label,
                     int width, DisplayText* out) {
  width = clampWidth(width);
  out->colour = cellColourEntry(view);
  char* text = out->text;
  if (!view.present || view.hidden) {
    fillBlanks(text, width);
    out->length = width;
    return;
  }
  // The value state is tested before the label kind, so a label cell in the ERR or NA state shows
  // that word and not its text.
  ValueState state = valueState(view.header);
  if (state == kValueErr || state == kValueNa) {
    out->length = shortValueText(state == kValueErr ? "ERR" : "NA", width, text);
    return;
  }
  if (state == kValueEmpty) {
    fillBlanks(text, width);
    out->length = width;
    uint16_t fill = view.attrWord & kAttrPlaceholderMask;
    // The placeholder leaves a blank at each end: width 8 gives six fill characters, and at width
    // 2 or less there is no room for one.
    if (view.unprotected && (fill == kAttrPlaceholderUnderscore || fill == kAttrPlaceholderStop) &&
        width > 2)
      std::memset(text + 1, fill == kAttrPlaceholderUnderscore ? '_' : '.', size_t(width - 2));
    return;
  }
  CellHeader h = view.header;
  if (isLabel(h)) {
    int alignment = isPlainLabel(h) ? labelAlignment(h) : (view.attrWord & kAttrAlignmentMask);
    out->length = labelText(label, alignment, width, text);
    return;
  }

  bool isInteger = cellKind(h) == kKindLong;
  double real = isInteger ? 0 : payloadReal(record);
  int32_t integer = isInteger ? payloadLong(record) : 0;
  if (width < 2) {
    text[0] = '*';
    out->length = 1;
    return;
  }
  // The stored value is compared, not the shown digits, so 0.001 displayed without decimals does
  // not count as zero.
  bool zero = isInteger ? integer == 0 : real == 0;
  bool blankZero = (view.numberWord & kNumBlankZero) != 0;
  if (zero && (international.zeroDisplay != kZerosShown || blankZero)) {
    std::string_view zeroLabel = international.zeroLabel;
    // The cell's own blank-zero bit wins over a zero label set in the international settings.
    if (zeroLabel.empty() || blankZero) {
      fillBlanks(text, width);
      out->length = width;
      return;
    }
    bool wasPrefix = false;
    // The zero label may begin with an alignment prefix, which is then dropped; without one the
    // whole text is laid out to the left.
    int alignment = prefixAlignment(zeroLabel[0], &wasPrefix);
    if (wasPrefix) zeroLabel.remove_prefix(1);
    out->length = labelText(zeroLabel, alignment, width, text);
    return;
  }
  out->length = valueText(real, integer, isInteger, view.styleWord, view.numberWord, width, true, text);
}

void cellDisplayText(const CellRecord* record, int width, int window, DisplayText* out) {
  CellView view = loadCellView(record, window);
  if (!record) {
    // The view is marked absent, so this empty record only satisfies the reference parameter and
    // is never read.
    static const CellRecord kNone{};
    viewDisplayText(view, kNone, {}, width, out);
    return;
  }
  std::string_view label;
  // The text is fetched only when it will be shown, which spares hidden, ERR, NA and empty label
  // cells a store read.
  if (isLabel(record->header) && !view.hidden && valueState(record->header) == kValuePresent)
    label = readLabelText(*record);
  viewDisplayText(view, *record, label, width, out);
}

int formatForGraph(double value, bool isInteger, uint16_t styleWord, uint16_t numberWord, int width,
                   char* out) {
  width = clampWidth(width);
  int32_t integer = 0;
  // An integer too large for 32 bits, such as 3000000000, is laid out as a real instead.
  if (isInteger && !roundedToLong(value, &integer)) isInteger = false;
  return valueText(value, integer, isInteger, styleWord, numberWord, width, false, out);
}

int prefixAlignment(char c, bool* wasPrefix) {
  LabelAlignment alignment = kAlignLeft;
  bool found = alignmentForPrefix(c, &alignment);
  if (wasPrefix) *wasPrefix = found;
  return found ? alignment : kAlignLeft;
}
