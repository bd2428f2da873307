// The application's formula list as loaded: one record per formula cell,
// in recalculation order, each with its formula unit's code.
//
// Owns `formulaList`, which the application-file loader fills and the
// formula engine turns into the recalculation program. An empty list (the
// file's first record had a negative row) leaves no program. Touches
// nothing else.
#pragma once

#include "codec/formularecords.h"   // the records, flat

struct FormulaList {
  FormulaRecords records;   // file order = recalculation order
};
extern FormulaList formulaList;

// Empties the list and gives its memory back.
void clearFormulaList();
