// The print settings of the application's settings block: the range, the
// borders, margins and page length, the header and footer, the printer's
// strings, the switches, the port with its serial line, the printer
// defaults, and this engine's own names for the printers and the print
// manager program.
//
// Owns the layout of the print region of the block (below) and nothing
// else; the printing module reads and writes the fields through the
// accessors here, so they are loaded and saved with the application.
//
// The region starts at kSetPrintRegion, after the words other modules add
// to the file format's block. Its first word marks it: a block without the
// mark (an application made before printing had settings) reads the
// built-in values, and the first change writes the whole region with
// them, so the block never holds half of it.
//
//   +0 mark (1)   +2 print range, +10 border columns, +18 border rows
//   (4 words each: first column, first row, last column, last row)
//   +26 the words of PrintWord, in its order (one word each)
//   +72 the texts of PrintText, in its order, each zero-terminated in a
//   field one longer than its longest text
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/model.h"
#include "store/settings.h"

constexpr int kSetPrintRegion = 1024;
constexpr int16_t kPrintRegionMark = 1;

enum class PrintRangeField : uint8_t { kPrintRange, kBorderColumns, kBorderRows, kCount };

enum class PrintWord : uint8_t {
  kLeftMargin,
  kRightMargin,
  kTopMargin,
  kBottomMargin,
  kPageLength,
  kColumnGap,
  kDoubleSpacing,
  kUnformatted,
  kUsePrintManager,
  kPrintManagerOptions,
  kPort,
  kBaud,
  kParity,
  kWordLength,
  kStopBits,
  kCrLf,
  kPausePerPage,
  kDefaultLeftMargin,
  kDefaultRightMargin,
  kDefaultTopMargin,
  kDefaultBottomMargin,
  kDefaultPageLength,
  kCount,
};

enum class PrintText : uint8_t {
  kHeader,
  kFooter,
  kSetupString,
  kPageStartString,
  kAfterHeaderString,
  kPageEndString,
  kHighlightOn,
  kHighlightOff,
  kDefaultSetupString,
  // The print spooler's queue of each parallel printer ("LPT1".."LPT4");
  // empty: the environment's TALYX_LPTn, else the spooler's default.
  kQueue1,
  kQueue2,
  kQueue3,
  kQueue4,
  // The print manager program; empty: "kvt".
  kPrintManagerProgram,
  kCount,
};

// Print manager option bits.
constexpr int kPmPortrait = 1;
constexpr int kPmLandscape = 2;
constexpr int kPmNoFormFeed = 4;
constexpr int kPmHorizontal = 8;
constexpr int kPmVertical = 16;

// The longest text a field holds.
int printTextCapacity(PrintText field);
// The field's offset in the block (tests and the compiler's dump).
int printWordOffset(PrintWord field);
int printTextOffset(PrintText field);
int printRangeOffset(PrintRangeField field);
// The value a block without the print region reads.
int16_t printWordDefault(PrintWord field);

bool printRegionPresent(const ApplicationSettings& s);

int printWord(const ApplicationSettings& s, PrintWord field);
void setPrintWord(ApplicationSettings& s, PrintWord field, int value);
std::string printText(const ApplicationSettings& s, PrintText field);
// Cut to the field's capacity.
void setPrintText(ApplicationSettings& s, PrintText field, std::string_view text);
// A range whose first column or first row is 0 is not set.
CellRange printRangeSetting(const ApplicationSettings& s, PrintRangeField field);
void setPrintRangeSetting(ApplicationSettings& s, PrintRangeField field, const CellRange& range);
inline bool printRangeIsSet(const CellRange& r) { return r.firstColumn != 0 && r.firstRow != 0; }
