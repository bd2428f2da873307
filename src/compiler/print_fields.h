// The fields of the source's [print] table and the print settings they
// name: one table for the reader (sourceread_print.cpp) and the dump.
#pragma once

#include <string_view>

#include "store/settings_print.h"

namespace printfields {

struct WordField {
  std::string_view name;
  PrintWord word;
  long low, high;
};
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
inline constexpr std::string_view kBauds[] = {"110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200"};
inline constexpr std::string_view kParities[] = {"none", "odd", "even", "mark", "space"};
inline constexpr int kParityFields[] = {0, 8, 24, 40, 56};
inline constexpr std::string_view kOrientations[] = {"none", "portrait", "landscape"};
inline constexpr int kOrientationBits[] = {0, kPmPortrait, kPmLandscape};
inline constexpr std::string_view kDirections[] = {"none", "horizontal", "vertical", "fit"};
inline constexpr int kDirectionBits[] = {0, kPmHorizontal, kPmVertical, kPmHorizontal | kPmVertical};

}  // namespace printfields
