// The print dialog's variables: which of the engine's own dialog
// variables stand for which print setting, with the names the source
// gives them, and the print dialog's validations by number and name.
//
// Owns nothing at run time: one table that the engine's print dialog
// (print/dialog.cpp) and the compiler (the source's names, the dump) both
// read, so the numbers that the resource's controls carry never differ
// between them. It stands beside the resource's record format, below
// both.
//
//   variable  100           115 116 117        124          135
//             [range, margins, texts][file, borders][switches, port, line]
//             [defaults]
#pragma once

#include <cstdint>
#include <string_view>

#include "store/settings_print.h"

namespace printdialog {

// How a control reads the variable: an 8-bit number (a number field), a
// 16-bit word (radio buttons, check boxes), a text, a range of four words
// (the range control).
enum class Kind : uint8_t { kNumber, kWord, kText, kRange };

// What the variable stands for besides a plain setting.
enum class Special : uint8_t {
  kNone,
  kFileName,        // the open print file's name (`printFileName`)
  kBorderColumns,   // `borderColumnsText`
  kBorderRows,      // `borderRowsText`
};

struct Variable {
  int index;
  std::string_view name;   // the source's name
  Kind kind;
  PrintWord word = PrintWord::kCount;          // kNumber, kWord
  PrintText text = PrintText::kCount;          // kText without Special
  PrintRangeField range = PrintRangeField::kCount;  // kRange
  Special special = Special::kNone;
  int low = 0, high = 0;   // the bounds a number or word is kept to
};

constexpr int kFirstVariable = 100;

using W = PrintWord;
using T = PrintText;

constexpr Variable number(int index, std::string_view name, W word, int low, int high) {
  return {index, name, Kind::kNumber, word, T::kCount, PrintRangeField::kCount, Special::kNone, low, high};
}
constexpr Variable word(int index, std::string_view name, W word, int low, int high) {
  return {index, name, Kind::kWord, word, T::kCount, PrintRangeField::kCount, Special::kNone, low, high};
}
constexpr Variable text(int index, std::string_view name, T text) {
  return {index, name, Kind::kText, W::kCount, text, PrintRangeField::kCount, Special::kNone, 0, 0};
}
constexpr Variable shown(int index, std::string_view name, Special special) {
  return {index, name, Kind::kText, W::kCount, T::kCount, PrintRangeField::kCount, special, 0, 0};
}

inline constexpr Variable kVariables[] = {
    {100, "print-range", Kind::kRange, W::kCount, T::kCount, PrintRangeField::kPrintRange, Special::kNone, 0, 0},
    number(101, "print-left-margin", W::kLeftMargin, 0, 240),
    number(102, "print-right-margin", W::kRightMargin, 0, 240),
    number(103, "print-top-margin", W::kTopMargin, 0, 32),
    number(104, "print-bottom-margin", W::kBottomMargin, 0, 32),
    number(105, "print-page-length", W::kPageLength, 1, 100),
    number(106, "print-column-gap", W::kColumnGap, 0, 240),
    text(107, "print-header", T::kHeader),
    text(108, "print-footer", T::kFooter),
    text(109, "print-setup", T::kSetupString),
    text(110, "print-page-start", T::kPageStartString),
    text(111, "print-after-header", T::kAfterHeaderString),
    text(112, "print-page-end", T::kPageEndString),
    text(113, "print-highlight-on", T::kHighlightOn),
    text(114, "print-highlight-off", T::kHighlightOff),
    shown(115, "print-file-name", Special::kFileName),
    shown(116, "print-border-columns", Special::kBorderColumns),
    shown(117, "print-border-rows", Special::kBorderRows),
    word(118, "print-double-spacing", W::kDoubleSpacing, 0, 1),
    word(119, "print-unformatted", W::kUnformatted, 0, 1),
    word(120, "print-manager", W::kUsePrintManager, 0, 1),
    word(121, "print-crlf", W::kCrLf, 0, 1),
    word(122, "print-pause-per-page", W::kPausePerPage, 0, 1),
    word(123, "print-manager-options", W::kPrintManagerOptions, 0, 31),
    word(124, "print-port", W::kPort, 0, 7),
    word(125, "print-baud", W::kBaud, 0, 8),
    word(126, "print-parity", W::kParity, 0, 56),
    word(127, "print-word-length", W::kWordLength, 0, 3),
    word(128, "print-stop-bits", W::kStopBits, 0, 4),
    number(129, "print-default-left-margin", W::kDefaultLeftMargin, 0, 240),
    number(130, "print-default-right-margin", W::kDefaultRightMargin, 0, 240),
    number(131, "print-default-top-margin", W::kDefaultTopMargin, 0, 32),
    number(132, "print-default-bottom-margin", W::kDefaultBottomMargin, 0, 32),
    number(133, "print-default-page-length", W::kDefaultPageLength, 1, 100),
    text(134, "print-default-setup", T::kDefaultSetupString),
};
constexpr int kLastVariable = 134;

constexpr const Variable* variableAt(int index) {
  for (const Variable& v : kVariables)
    if (v.index == index) return &v;
  return nullptr;
}
constexpr const Variable* variableNamed(std::string_view name) {
  for (const Variable& v : kVariables)
    if (v.name == name) return &v;
  return nullptr;
}

// The variable of a number or word setting; -1 when none stands for it.
constexpr int variableOf(PrintWord setting) {
  for (const Variable& v : kVariables)
    if ((v.kind == Kind::kNumber || v.kind == Kind::kWord) && v.word == setting) return v.index;
  return -1;
}

// The print dialog's validations: 23 to 26 give the dialog's current
// margin the default margin just typed; 29 checks the print file name, 30
// and 31 the border texts.
struct Validation {
  int number;
  std::string_view name;
};
inline constexpr Validation kValidations[] = {
    {23, "print-left-margin-from-default"}, {24, "print-right-margin-from-default"},
    {25, "print-top-margin-from-default"},  {26, "print-bottom-margin-from-default"},
    {29, "print-file-name"},                {30, "print-border-columns"},
    {31, "print-border-rows"},
};
inline int validationNamed(std::string_view name) {
  for (const Validation& v : kValidations)
    if (v.name == name) return v.number;
  return 0;
}
inline std::string_view validationName(int number) {
  for (const Validation& v : kValidations)
    if (v.number == number) return v.name;
  return {};
}

}  // namespace printdialog
