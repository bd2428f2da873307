// Fuzz target of the DIF reader.
//
// The input is taken as a DIF file. Reading must never crash, and what was
// read must come back the same when it is written and read again: the
// tuples, the kinds of their entries, the texts of the text entries and
// the values of the numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "exchange/dif.h"

namespace {

using fuzzsupport::require;

bool sameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<DifTuple> tuples;
  DifRead read = readDif(text, &tuples);
  require(read != DifRead::kShortHeader || tuples.empty());
  require(difHeaderComplete(text) == (read != DifRead::kShortHeader));

  size_t vectors = 0;
  for (const DifTuple& t : tuples) vectors = t.size() > vectors ? t.size() : vectors;
  std::string written = difText(tuples, int(vectors));
  std::vector<DifTuple> again;
  require(readDif(written, &again) == DifRead::kDone);
  require(again.size() == tuples.size());
  for (size_t t = 0; t < tuples.size(); ++t) {
    require(again[t].size() == tuples[t].size());
    for (size_t v = 0; v < tuples[t].size(); ++v) {
      const DifEntry& a = tuples[t][v];
      const DifEntry& b = again[t][v];
      require(a.kind == b.kind);
      if (a.kind == DifKind::kNumber) require(sameNumber(a.number, b.number));
      else require(a.text == b.text);
    }
  }
  return 0;
}
