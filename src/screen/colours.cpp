#include "screen/colours.h"

#include <cstring>
#include <vector>

// Until an application is loaded the table holds the built-in normal set,
// so that anything drawn before the load is readable.
ColourTable colourTable = [] {
  ColourTable t{};
  std::memcpy(t.entry, kBuiltInMonoColumn, kColourEntries);
  t.set = ColourSet::kNormal;
  return t;
}();

void activateColourSet(const ApplicationSettings& settings, ColourSet set) {
  std::vector<uint8_t> bytes = colourSet(settings, set);
  for (int i = 0; i < kColourEntries; ++i) colourTable.entry[i] = i < int(bytes.size()) ? bytes[size_t(i)] : 0;
  colourTable.set = set;
}

uint8_t colourAttribute(int entry) {
  if (entry < 0 || entry >= kColourEntries) entry = 0;
  return colourTable.entry[entry];
}

bool setColourEntry(int entry, uint8_t attribute) {
  if (entry < 0 || entry >= kColourEntries) return false;
  colourTable.entry[entry] = attribute;
  return true;
}
