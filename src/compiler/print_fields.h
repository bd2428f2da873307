// The fields of the source's [print] table and the print settings they
// name: one table for the reader (sourceread_print.cpp) and the dump.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/printdialog.h"
#include "store/settings_print.h"

namespace printfields {

// Ties a field name of the [print] table to the word setting it names, with the lowest and highest
// number that go with it. Keeping the limits in the row means a new numeric field needs just one
// more row in kNumbers.
struct WordField {
  std::string_view name;
  PrintWord word;
  long low, high;
};
// Left and right margins and the column gap share the limits 0 to 240, top and bottom margins 0 to
// 32. A page length starts at 1, so a page of no lines is outside its limits. Each default_ row
// repeats the limits of its plain counterpart; change the two together.
inline constexpr WordField kNumbers[] = {
    {"left_margin", PrintWord::kLeftMargin, 0, 240},
    {"right_margin", PrintWord::kRightMargin, 0, 240},
    {"top_margin", PrintWord::kTopMargin, 0, 32},
    {"bottom_margin", PrintWord::kBottomMargin, 0, 32},
    {"page_length", PrintWord::kPageLength, 1, 100},
    {"column_gap", PrintWord::kColumnGap, 0, 240},
    {"default_left_margin", PrintWord::kDefaultLeftMargin, 0, 240},
    {"default_right_margin", PrintWord::kDefaultRightMargin, 0, 240},
    {"default_top_margin", PrintWord::kDefaultTopMargin, 0, 32},
    {"default_bottom_margin", PrintWord::kDefaultBottomMargin, 0, 32},
    {"default_page_length", PrintWord::kDefaultPageLength, 1, 100},
};

// An on/off field: it names a PrintWord like the numbers do, but carries no limits.
struct SwitchField {
  std::string_view name;
  PrintWord word;
};
inline constexpr SwitchField kSwitches[] = {
    {"double_spacing", PrintWord::kDoubleSpacing}, {"unformatted", PrintWord::kUnformatted},
    {"print_manager", PrintWord::kUsePrintManager}, {"crlf", PrintWord::kCrLf},
    {"pause_per_page", PrintWord::kPausePerPage},
};

struct TextField {
  std::string_view name;
  PrintText text;
};
// "setup" and "default_setup" are separate texts, each with its own PrintText; neither name stands
// for the other.
inline constexpr TextField kTexts[] = {
    {"header", PrintText::kHeader},
    {"footer", PrintText::kFooter},
    {"setup", PrintText::kSetupString},
    {"page_start", PrintText::kPageStartString},
    {"after_header", PrintText::kAfterHeaderString},
    {"page_end", PrintText::kPageEndString},
    {"highlight_on", PrintText::kHighlightOn},
    {"highlight_off", PrintText::kHighlightOff},
    {"default_setup", PrintText::kDefaultSetupString},
    {"print_manager_program", PrintText::kPrintManagerProgram},
};

// Ranges have an enumeration of their own, apart from PrintWord and PrintText.
struct RangeField {
  std::string_view name;
  PrintRangeField range;
};
inline constexpr RangeField kRanges[] = {
    {"range", PrintRangeField::kPrintRange},
    {"border_columns", PrintRangeField::kBorderColumns},
    {"border_rows", PrintRangeField::kBorderRows},
};

// The words of the choices, in the order of their setting's values.
inline constexpr std::string_view kPorts[] = {"LPT1:", "COM1:", "LPT2:", "COM2:", "LPT1", "LPT2", "LPT3", "LPT4"};
// The position is the setting's value, so "9600" is 7; a rate inserted in the middle would
// renumber those after it. The print-baud commands below run in the same order from 5118: 5118 + 7
// is 5125, print-baud-9600.
inline constexpr std::string_view kBauds[] = {"110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200"};
// Read side by side with kParityFields: "even" is entry 2 here and its field value there is 24.
// Add or move entries in both arrays at once.
inline constexpr std::string_view kParities[] = {"none", "odd", "even", "mark", "space"};
// The steps are uneven (0, 8, 24), so a value can't be computed from its index by one
// multiplication; it has to be looked up, in either direction.
inline constexpr int kParityFields[] = {0, 8, 24, 40, 56};
inline constexpr std::string_view kOrientations[] = {"none", "portrait", "landscape"};
// Parallel to kOrientations. "none" is 0, neither bit set, and no word covers both bits together,
// unlike the directions below.
inline constexpr int kOrientationBits[] = {0, kPmPortrait, kPmLandscape};
inline constexpr std::string_view kDirections[] = {"none", "horizontal", "vertical", "fit"};
// Parallel to kDirections. "fit" is the horizontal and vertical bits together, so a test for one
// bit alone also matches "fit"; compare the whole pair to tell them apart.
inline constexpr int kDirectionBits[] = {0, kPmHorizontal, kPmVertical, kPmHorizontal | kPmVertical};

// The source's names of the print commands, beside the built-in commands'
// names of the menu (compiler/menutree.h); the codes without a name here
// (5117, 5138) are written as numbers.
struct CommandName {
  int number;
  std::string_view name;
};
// Ascending by number but with gaps (5116 is followed by 5118, 5173 by 5275), so a command is
// found by comparing numbers, not by subtracting the first one.
inline constexpr CommandName kCommands[] = {
    {5031, "print-port-lpt1"},
    {5032, "print-port-com1"},
    {5033, "print-port-lpt2"},
    {5034, "print-port-com2"},
    {5035, "print-device-lpt1"},
    {5036, "print-device-lpt2"},
    {5037, "print-device-lpt3"},
    {5038, "print-device-lpt4"},
    {5104, "print-crlf-on"},
    {5105, "print-crlf-off"},
    {5106, "print-default-left-margin"},
    {5107, "print-default-right-margin"},
    {5108, "print-default-top-margin"},
    {5109, "print-default-bottom-margin"},
    {5110, "print-default-page-length"},
    {5111, "print-pause-on"},
    {5112, "print-pause-off"},
    {5113, "print-default-setup"},
    {5114, "print-dialog-texts"},
    {5115, "print-to-printer"},
    {5116, "print-to-file"},
    {5118, "print-baud-110"},
    {5119, "print-baud-150"},
    {5120, "print-baud-300"},
    {5121, "print-baud-600"},
    {5122, "print-baud-1200"},
    {5123, "print-baud-2400"},
    {5124, "print-baud-4800"},
    {5125, "print-baud-9600"},
    {5126, "print-baud-19200"},
    {5127, "print-parity-none"},
    {5128, "print-parity-odd"},
    {5129, "print-parity-even"},
    {5130, "print-parity-mark"},
    {5131, "print-parity-space"},
    {5132, "print-data-bits-5"},
    {5133, "print-data-bits-6"},
    {5134, "print-data-bits-7"},
    {5135, "print-data-bits-8"},
    {5136, "print-stop-bits-1"},
    {5137, "print-stop-bits-2"},
    {5139, "print-range"},
    {5140, "print-line"},
    {5141, "print-page"},
    {5142, "print-align"},
    {5143, "print-go"},
    {5144, "print-quit"},
    {5145, "print-header"},
    {5146, "print-footer"},
    {5147, "print-left-margin"},
    {5148, "print-right-margin"},
    {5149, "print-top-margin"},
    {5150, "print-bottom-margin"},
    {5151, "print-no-margins"},
    {5152, "print-border-columns"},
    {5153, "print-border-rows"},
    {5154, "print-borders"},
    {5155, "print-setup"},
    {5156, "print-page-length"},
    {5157, "print-formatted"},
    {5158, "print-unformatted"},
    {5159, "print-column-gap"},
    {5160, "print-double-spacing-on"},
    {5161, "print-double-spacing-off"},
    {5162, "print-highlight-on"},
    {5163, "print-highlight-off"},
    {5164, "print-page-start"},
    {5165, "print-after-header"},
    {5166, "print-page-end"},
    {5167, "print-direct"},
    {5168, "print-through-manager"},
    {5170, "print-clear-all"},
    {5171, "print-clear-range"},
    {5172, "print-clear-borders"},
    {5173, "print-clear-format"},
    {5275, "print-portrait"},
    {5276, "print-landscape"},
    {5277, "print-no-orientation"},
    {5278, "print-form-feed"},
    {5279, "print-no-form-feed"},
    {5280, "print-horizontal"},
    {5281, "print-vertical"},
    {5282, "print-fit"},
    {5283, "print-no-direction"},
};

// Whether a dialog control of record `type` (with the custom `routine`)
// edits a print dialog variable of its kind: a number field an 8-bit
// number, radio buttons, check boxes and the radio text a word, text
// fields a text, the range control a range.
inline bool controlFitsVariable(int16_t type, int16_t routine, printdialog::Kind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators points out a
  // kind added later.
  switch (kind) {
    case printdialog::Kind::kNumber: return type == 18;
    // Types 12 to 15 count as one run; 22 is the radio text, numbered apart from them. Type 16
    // falls outside and is left to the texts.
    case printdialog::Kind::kWord: return (type >= 12 && type <= 15) || type == 22;
    case printdialog::Kind::kText: return type == 16 || type == 17;
    // The one case where the routine matters: "range", "real" and "integer" are all type 19, with
    // routines 0, 1 and 2. A "real" control (19, 1) is therefore refused here.
    case printdialog::Kind::kRange: return type == 19 && routine == 0;
  }
  // Reached only with a value that is none of the enumerators; such a kind fits no control.
  return false;
}
// Puts into words what controlFitsVariable accepts for the same kind, so a change to the types
// there needs one here. The phrases bring their own article where they need one, ready to stand
// inside a sentence, and view string literals, so the result stays valid after the call.
inline std::string_view controlsOfKind(printdialog::Kind kind) {
  switch (kind) {
    case printdialog::Kind::kNumber: return "a \"number\" control";
    case printdialog::Kind::kWord: return "radio buttons, check boxes or a \"radio-text\"";
    case printdialog::Kind::kText: return "a \"text\" or \"bare-text\" control";
    case printdialog::Kind::kRange: return "a \"range\" control";
  }
  return {};
}

}  // namespace printfields
