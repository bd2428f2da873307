// Installing the function library, and the add-in call of "@APP".
#include "functions/functions.h"

#include "formula/evaluator.h"
#include "formula/parser.h"
#include "functions/addins.h"
#include "functions/criteria.h"

void callAddInFunction(int selector, int argumentCount) {
  (void)argumentCount;   // the routine finds its arguments on the stack itself
  int slot = selector - kFirstAddInNumber;
  if (slot < 0 || slot >= kAddInSlots || addInTable[slot].routine == nullptr) {
    pushNa();
    return;
  }
  addInTable[slot].routine(kAddInReasonCall, addInTable[slot].number);
}

void registerAllFunctions() {
  registerMathFunctions();
  registerLogicFunctions();
  registerAggregateFunctions();
  registerStringFunctions();
  registerDateTimeFunctions();
  registerFinancialFunctions();
  registerLookupFunctions();
  registerCellInfoFunctions();
  registerDatabaseFunctions();
  registerCriteriaFunctions();
  evaluatorHooks.callAddIn = callAddInFunction;
  parserAddInLookup = [](std::string_view name) {
    int selector = findAddInFunction(name);
    return selector == 0 ? -1 : selector - kFirstAddInNumber;
  };
}
