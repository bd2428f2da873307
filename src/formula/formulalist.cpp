// The loaded formula list.
#include "formula/formulalist.h"

FormulaList formulaList;

// The records' memory goes back too: the list is dropped once the
// program is built from it.
void clearFormulaList() { formulaList = FormulaList{}; }
