// Reading an application file back into the description the builder
// writes: the inverse of compiler/builder.h, for the dump.
//
// Owns nothing global and touches no engine state: the sections are
// decoded from the bytes in memory by the section readers the engine's
// loader uses too (codec/sections.h), not loaded into the store. What the builder computes (the store directory,
// the name tables, the formula code records) comes back as the records it
// was computed from; the layout block comes back whole as `layoutBase`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builder.h"

struct ReadApplication {
  ApplicationDescription description;
  // Records of store columns the source format has no words for (the
  // tables beyond the worksheet other than the name tables, the formula
  // code records, in the compiler's form or in the engine's, and the
  // file links' scratch entry, which a save keeps and the next link
  // evaluation makes again).
  std::vector<CellSpec> otherRecords;
  bool formulaCodeRecordsComplete = true;   // one per formula, nothing else there
  bool engineCodeRecords = false;           // in the form the engine's save writes
};

// False with a reason for a file that is damaged or uses what this reader
// does not take (a companion file).
bool readApplicationBytes(const std::vector<uint8_t>& file, ReadApplication* out, std::string* error);

// The starting values of an initial data file (a WK1 file as the builder
// writes it); false when it cannot be read.
bool readInitialValues(const std::vector<uint8_t>& file, std::vector<DataCell>* out);
