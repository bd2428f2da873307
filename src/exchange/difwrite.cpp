// The DIF writer.
#include "exchange/dif.h"

// Builds the whole DIF text as one string: twelve header lines, a BOT pair before each tuple, two
// lines per entry and a closing EOD pair.
std::string difText(const std::vector<DifTuple>& tuples, int vectors) {
  std::string out = "TABLE\n0,1\n\"\"\nVECTORS\n0," + std::to_string(vectors) + "\n\"\"\nTUPLES\n0," +
                    std::to_string(tuples.size()) + "\n\"\"\nDATA\n0,0\n\"\"\n";
  for (const DifTuple& tuple : tuples) {
    out += "-1,0\nBOT\n";
    for (const DifEntry& e : tuple) {
      switch (e.kind) {
        case DifKind::kNumber: out += "0," + e.text + "\nV\n"; break;
        // Quotation marks inside the text are written as they are.
        case DifKind::kText: out += "1,0\n\"" + e.text + "\"\n"; break;
        // readDif strips both quotation marks and gets kEmpty back.
        case DifKind::kEmpty: out += "1,0\n\"\"\n"; break;
      }
    }
  }
  out += "-1,0\nEOD\n";
  return out;
}
