// The sales sheet of the page tests and the spooler test: 24 rows under a
// title row, with a "::" page end, a "|" setup row and a silent row, and
// its three pages as golden text.
#pragma once

#include <string>
#include <vector>

#include "compiler/builder.h"
#include "print_fixture.h"
#include "store/stylewords.h"

namespace printtest {

constexpr int kSalesFixed2 = 1;

inline ApplicationDescription salesSheet() {
  ApplicationDescription d;
  StyleWords general, fixed;
  setFormat(&general, kFormatGeneral, 0);
  setFormat(&fixed, kFormatFixed, 2);
  d.styles = {{general.attrWord, general.styleWord, general.numberWord},
              {fixed.attrWord, fixed.styleWord, fixed.numberWord}};
  d.worksheet.columnWidth[0] = 10;
  d.cells.push_back(plainLabelCell(1, 1, "Item"));
  d.cells.push_back(plainLabelCell(2, 1, "Amount", kAlignRight));
  d.cells.push_back(plainLabelCell(3, 1, "Note", kAlignCentre));
  for (int row = 2; row <= 25; ++row) {
    if (row == 9) d.cells.push_back(plainLabelCell(1, row, "::", kAlignBar));
    else if (row == 13) d.cells.push_back(plainLabelCell(1, row, "|\\027E", kAlignBar));
    else if (row == 16) d.cells.push_back(plainLabelCell(1, row, "skip me", kAlignBar));
    else d.cells.push_back(plainLabelCell(1, row, "Item " + std::to_string(row)));
    if (row == 9 || row == 13 || row == 16) continue;
    d.cells.push_back(realCell(2, row, kSalesFixed2, kProtectedMark));
  }
  d.cells.push_back(plainLabelCell(3, 5, "a note that runs on and on"));
  return d;
}

inline std::vector<Value> salesValues() {
  std::vector<Value> v;
  for (int row = 2; row <= 25; ++row)
    if (row != 9 && row != 13 && row != 16) v.push_back({2, row, row * 1.25});
  return v;
}

// The settings of the sales pages: page length 20, margins 2, 2, 2, 40,
// the title row as border, a header and a footer.
inline void salesPageSettings() {
  auto range = [](PrintRangeField f, int c1, int r1, int c2, int r2) {
    setPrintRangeSetting(appSettings, f, CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)});
  };
  range(PrintRangeField::kPrintRange, 1, 2, 3, 25);
  range(PrintRangeField::kBorderRows, 1, 1, 3, 1);
  setPrintWord(appSettings, PrintWord::kPageLength, 20);
  setPrintWord(appSettings, PrintWord::kTopMargin, 2);
  setPrintWord(appSettings, PrintWord::kBottomMargin, 2);
  setPrintWord(appSettings, PrintWord::kLeftMargin, 2);
  setPrintWord(appSettings, PrintWord::kRightMargin, 40);
  setPrintText(appSettings, PrintText::kHeader, "Sales|Page #|@");
  setPrintText(appSettings, PrintText::kFooter, "|- # -|");
}

// Its three pages (the go command, then the page command), "\r\n" shown
// as "\n".
inline const char* const kThreePages =
    // page 1
    "\n"
    "\n"
    "  Sales           Page 1      05-Mar-91 \n"
    "\n"
    "\n"
    "  Item        Amount   Note   \n"
    "  Item 2        2.50          \n"
    "  Item 3        3.75          \n"
    "  Item 4        5.00          \n"
    "  Item 5        6.25 a note that runs on\n"
    "  Item 6        7.50          \n"
    "  Item 7        8.75          \n"
    "  Item 8       10.00          \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "                   - 1 -                \n"
    "\n"
    "\n"
    // page 2
    "\n"
    "\n"
    "  Sales           Page 2      05-Mar-91 \n"
    "\n"
    "\n"
    "  Item        Amount   Note   \n"
    "  Item 10      12.50          \n"
    "  Item 11      13.75          \n"
    "  Item 12      15.00          \n"
    "\x1b" "E  Item 14      17.50          \n"
    "  Item 15      18.75          \n"
    "  Item 17      21.25          \n"
    "  Item 18      22.50          \n"
    "  Item 19      23.75          \n"
    "  Item 20      25.00          \n"
    "\n"
    "\n"
    "                   - 2 -                \n"
    "\n"
    "\n"
    // page 3
    "\n"
    "\n"
    "  Sales           Page 3      05-Mar-91 \n"
    "\n"
    "\n"
    "  Item        Amount   Note   \n"
    "  Item 21      26.25          \n"
    "  Item 22      27.50          \n"
    "  Item 23      28.75          \n"
    "  Item 24      30.00          \n"
    "  Item 25      31.25          \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "                   - 3 -                \n"
    "\n"
    "\n";

// The same pages as a printer gets them, with "\r\n" line ends.
inline std::string salesPagesCrLf() {
  std::string out;
  for (const char* p = kThreePages; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

}  // namespace printtest
