// The loaded formula list.
#include "formula/formulalist.h"

FormulaList formulaList;

void clearFormulaList() { formulaList.records.clear(); }
