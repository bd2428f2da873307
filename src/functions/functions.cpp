// Installing the function library, and the add-in call of "@APP".
#include "functions/functions.h"

#include "formula/evaluator.h"
#include "formula/parser.h"
#include "functions/addins.h"
#include "functions/criteria.h"

namespace {

// The arguments of the add-in call in progress; callAddInFunction sets it before a routine runs
// and puts the outer call's value back afterwards.
AddInArguments runningCall;

}  // namespace

const AddInArguments& addInArguments() { return runningCall; }

void callAddInFunction(int selector, int argumentCount) {
  int slot = selector - kFirstAddInNumber;
  // The bounds tests come first, so the table is read only for a slot inside it.
  if (slot < 0 || slot >= kAddInSlots || addInTable[slot].routine == nullptr) {
    pushNa();
    return;
  }
  // A routine may evaluate formulas that call add-ins in turn.
  AddInArguments outer = runningCall;
  // Taken before the routine pushes anything, while the level still marks the last argument: level
  // 10 with 3 arguments gives 8.
  runningCall = AddInArguments{valueStack.level - argumentCount + 1, argumentCount};
  addInTable[slot].routine(kAddInReasonCall, addInTable[slot].number);
  runningCall = outer;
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
    // Slots count from 0, so "not found" has to become -1.
    return selector == 0 ? -1 : selector - kFirstAddInNumber;
  };
}
