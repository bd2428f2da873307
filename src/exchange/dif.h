// DIF text: the tuples of a block of cells as the Data Interchange Format
// writes them, and back.
//
// Owns the file text only: the 12 header lines, the tuples between "BOT"
// and "EOD", the value entries. The callers turn cells into entries (the
// number text is the display's general format) and entries into cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class DifKind : unsigned char { kNumber, kText, kEmpty };

struct DifEntry {
  DifKind kind = DifKind::kEmpty;
  std::string text;   // a number's text as written, or a label's text
  double number = 0;  // read numbers
};

using DifTuple = std::vector<DifEntry>;

// The whole file: header with VECTORS `vectors` and TUPLES the number of
// tuples, the tuples, "EOD"; lines end in a line feed.
std::string difText(const std::vector<DifTuple>& tuples, int vectors);

enum class DifRead : unsigned char {
  kDone,
  kShortHeader,   // fewer than 12 lines
  kBadData,       // a number without "V", or no "EOD" after the data
};

// Reads the data after the 12 header lines (not interpreted). The tuples
// read before a fault are kept in *tuples.
DifRead readDif(std::string_view text, std::vector<DifTuple>* tuples);
// Whether the header lines are all there (the importer asks before it
// asks anything else).
bool difHeaderComplete(std::string_view text);
