// The print region of the settings block.
#include "store/settings_print.h"

#include <algorithm>

namespace {

constexpr int kRangesAt = 2;
constexpr int kWordsAt = 26;
constexpr int kTextsAt = 72;

// Built-in values: a page of 66 lines with margins of 4 and 76 columns and
// 2 lines, 9600 baud with 8 data bits, no parity and one stop bit, and a
// line feed after every carriage return.
constexpr int16_t kWordDefaults[size_t(PrintWord::kCount)] = {
    4, 76, 2, 2, 66,   // margins, page length
    0, 0, 0, 0, 0,     // gap, double spacing, unformatted, print manager, options
    0, 7, 0, 3, 0,     // port LPT1:, 9600 baud, no parity, 8 bits, 1 stop bit
    1, 0,              // crLf, pause per page
    4, 76, 2, 2, 66,   // the printer defaults
};

constexpr int kTextCapacity[size_t(PrintText::kCount)] = {
    241, 241,                     // header, footer
    39, 39, 39, 39, 39, 39, 39,   // the printer's strings and the default setup
    31, 31, 31, 31,               // queues
    79,                           // print manager program
};

int textField(PrintText field) { return kTextCapacity[size_t(field)] + 1; }

// Writes the region with the built-in values when the block lacks it.
void ensureRegion(ApplicationSettings& s) {
  if (printRegionPresent(s)) return;
  setSettingsWord(s, kSetPrintRegion, kPrintRegionMark);
  for (int r = 0; r < int(PrintRangeField::kCount); ++r)
    for (int w = 0; w < 4; ++w) setSettingsWord(s, printRangeOffset(PrintRangeField(r)) + 2 * w, 0);
  for (int w = 0; w < int(PrintWord::kCount); ++w)
    setSettingsWord(s, printWordOffset(PrintWord(w)), kWordDefaults[w]);
  for (int t = 0; t < int(PrintText::kCount); ++t) {
    int at = printTextOffset(PrintText(t));
    for (int i = 0; i < textField(PrintText(t)); ++i) setSettingsByte(s, at + i, 0);
  }
}

}  // namespace

int printTextCapacity(PrintText field) { return kTextCapacity[size_t(field)]; }
int printWordOffset(PrintWord field) { return kSetPrintRegion + kWordsAt + 2 * int(field); }
int printRangeOffset(PrintRangeField field) { return kSetPrintRegion + kRangesAt + 8 * int(field); }
int printTextOffset(PrintText field) {
  int at = kSetPrintRegion + kTextsAt;
  for (int t = 0; t < int(field); ++t) at += textField(PrintText(t));
  return at;
}
int16_t printWordDefault(PrintWord field) { return kWordDefaults[size_t(field)]; }

bool printRegionPresent(const ApplicationSettings& s) {
  return settingsWord(s, kSetPrintRegion) == kPrintRegionMark;
}

int printWord(const ApplicationSettings& s, PrintWord field) {
  if (!printRegionPresent(s)) return kWordDefaults[size_t(field)];
  return settingsWord(s, printWordOffset(field));
}

void setPrintWord(ApplicationSettings& s, PrintWord field, int value) {
  ensureRegion(s);
  setSettingsWord(s, printWordOffset(field), int16_t(value));
}

std::string printText(const ApplicationSettings& s, PrintText field) {
  std::string out;
  if (!printRegionPresent(s)) return out;
  int at = printTextOffset(field);
  for (int i = 0; i < kTextCapacity[size_t(field)]; ++i) {
    uint8_t c = settingsByte(s, at + i);
    if (c == 0) break;
    out += char(c);
  }
  return out;
}

void setPrintText(ApplicationSettings& s, PrintText field, std::string_view text) {
  ensureRegion(s);
  int at = printTextOffset(field);
  size_t n = std::min(text.size(), size_t(kTextCapacity[size_t(field)]));
  for (int i = 0; i < textField(field); ++i)
    setSettingsByte(s, at + i, size_t(i) < n ? uint8_t(text[size_t(i)]) : 0);
}

CellRange printRangeSetting(const ApplicationSettings& s, PrintRangeField field) {
  CellRange r{0, 0, 0, 0};
  if (!printRegionPresent(s)) return r;
  int at = printRangeOffset(field);
  r.firstColumn = settingsWord(s, at);
  r.firstRow = settingsWord(s, at + 2);
  r.lastColumn = settingsWord(s, at + 4);
  r.lastRow = settingsWord(s, at + 6);
  return r;
}

void setPrintRangeSetting(ApplicationSettings& s, PrintRangeField field, const CellRange& range) {
  ensureRegion(s);
  int at = printRangeOffset(field);
  setSettingsWord(s, at, range.firstColumn);
  setSettingsWord(s, at + 2, range.firstRow);
  setSettingsWord(s, at + 4, range.lastColumn);
  setSettingsWord(s, at + 6, range.lastRow);
}
