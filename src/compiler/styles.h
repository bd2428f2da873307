// Styles as the source names them: a display format with its decimals and
// modifiers, and the attribute marks, turned into the three style words
// (store/stylewords.h) and back.
//
// Owns nothing global. The reader composes the words from the fields; the
// dump finds fields that compose to a style's words, and falls back to
// the words themselves when none do.
#pragma once

#include <cstdint>

#include "store/stylewords.h"

enum class StyleFormat : uint8_t {
  kDefault, kFixed, kScientific, kCurrency, kComma, kGeneral, kBar, kPercent, kDateTime, kYesNo,
};
constexpr int kStyleFormatCount = 10;
// The source's names, in StyleFormat order.
extern const char* const kStyleFormatNames[kStyleFormatCount];
bool formatTakesDecimals(StyleFormat format);

enum class StyleSign : uint8_t { kUnset, kMinus, kPlus, kParentheses, kCreditDebit };
extern const char* const kStyleSignNames[5];   // "" for kUnset
extern const char* const kStyleAlignNames[5];  // left, right, centre, repeat, bar
extern const char* const kStylePlaceholderNames[3];   // blank, underscore, dots

struct StyleChoice {
  StyleFormat format = StyleFormat::kDefault;
  int decimals = 2;          // formats with decimals
  int kind = 1;              // date-time 1..9
  StyleSign sign = StyleSign::kUnset;
  bool alwaysPoint = false, trimZeros = false, blankZero = false;
  bool hidden = false, highlight = false, input = false;
  int align = -1;            // -1 unset, else 0..4
  int placeholder = -1;      // -1 unset, else 0..2
};

StyleWords composeStyle(const StyleChoice& choice);
// False when no choice composes to `words`.
bool decomposeStyle(StyleWords words, StyleChoice* choice);
