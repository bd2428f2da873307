// The dispatch loop, fault recovery, runs of the program and of
// stand-alone expressions, and the error trap.
#include <cstring>

#include "formula/internal.h"
#include "formula/walker.h"
#include "vm/vm.h"

// One state shared by all runs. enterRun saves it and sets the fields of the new run, and leaveRun
// puts the saved copy back, so runs can nest.
EvaluatorState evaluator;
EvaluatorHooks evaluatorHooks;
// Indexed by primitive code. runCode calls through it without a null check, so each slot must hold
// a handler; ensurePrimitiveHandlers fills them all and registerPrimitiveHandler refuses null.
PrimitiveHandler primitiveHandlers[kPrimitiveCount];

namespace {

bool handlersReady = false;

// Default for codes that are not functions: leaves the stack alone and goes on directly behind the
// code word, skipping no operands.
const uint8_t* emptyPrimitive(uint16_t, const uint8_t* operands) { return operands; }

struct TrapContext {
  bool faulted;
};
// Nested traps, innermost at trapDepth - 1; slots from trapDepth up are stale until errorTrapOn
// resets them.
TrapContext traps[kMaxTrapDepth];
int trapDepth = 0;

void trapFailure(const char* where) {
  if (evaluatorHooks.trapFailure != nullptr) evaluatorHooks.trapFailure(where);
}

// A fault that no primitive took as its own result: the unit's result is
// ERR and the run goes on behind it; a stand-alone expression ends.
const uint8_t* recoverFromFault() {
  // Drops whatever the failed unit left and keeps the caller's entries: with base 3 and level 6
  // the level becomes 2, and ERR lands in entry 3.
  valueStack.level = evaluator.base - 1;
  pushErr();
  // With no unit end to continue at, the null return makes runCode stop with `end` still kFault.
  if (evaluator.standalone || !evaluator.unitOpen) return nullptr;
  // Clears the fault, or the next normal stop would be taken for another one.
  evaluator.end = RunEnd::kNone;
  return evaluator.unitEnd;
}

}  // namespace

void ensurePrimitiveHandlers() {
  if (handlersReady) return;
  // Set before the table is filled, so that a call back into this function from an installer
  // returns at once instead of recursing.
  handlersReady = true;
  // Defaults go in first and the installers then overwrite the codes they implement; the reverse
  // order would wipe their handlers.
  for (int code = 0; code < kPrimitiveCount; ++code)
    primitiveHandlers[code] =
        primitiveTable[code].family == Family::kFunction ? missingFunction : emptyPrimitive;
  installLoadPrimitives(primitiveHandlers);
  installOperatorPrimitives(primitiveHandlers);
  installFlowPrimitives(primitiveHandlers);
  installConversionPrimitives(primitiveHandlers);
}

bool registerPrimitiveHandler(int code, PrimitiveHandler handler) {
  if (code < 0 || code >= kPrimitiveCount || handler == nullptr) return false;
  if (primitiveTable[code].family != Family::kFunction) return false;
  // The table must be filled before the new handler goes in, otherwise the first run would fill it
  // later and overwrite the registration.
  ensurePrimitiveHandlers();
  primitiveHandlers[code] = handler;
  return true;
}

// A function no family has registered yet: its arguments go and ERR takes
// their place, so that the stack keeps the shape the code expects.
const uint8_t* missingFunction(uint16_t code, const uint8_t* operands) {
  const PrimitiveInfo& info = primitiveTable[code];
  valueStack.level -= info.pops;
  if (info.pushes) pushErr();
  // The operands still have to be stepped over, or the loop would read them as code words. A size
  // that is not positive counts as none.
  int skip = operandBytes(code, operands, 8);
  return operands + (skip > 0 ? skip : 0);
}

// For a handler to return as its next position. Null alone only stops the loop; `end` set to
// kFault is what tells runCode to try recoverFromFault instead of finishing.
const uint8_t* abandonUnit() {
  evaluator.end = RunEnd::kFault;
  return nullptr;
}

// Also forgets open traps and empties the stack, so it must not be called from inside a run or a
// guarded routine.
void evaluatorReset() {
  evaluator = EvaluatorState{};
  evaluator.block = -1;
  trapDepth = 0;
  clearValueStack();
  ensurePrimitiveHandlers();
}

EvaluatorState enterRun(int block, bool standalone) {
  EvaluatorState outer = evaluator;
  // The first entry this run may own. Entries below it belong to the caller, and both the
  // underflow check and the fault recovery rely on this mark.
  evaluator.base = valueStack.level + 1;
  evaluator.block = block;
  evaluator.standalone = standalone;
  evaluator.unitOpen = false;
  evaluator.unitEnd = nullptr;
  evaluator.backwardJumps = 0;
  evaluator.headerSeen = false;
  evaluator.restarting = false;
  evaluator.end = RunEnd::kNone;
  // A stand-alone expression starts in real mode; a program run inherits the caller's mode.
  if (standalone) evaluator.integerMode = false;
  return outer;
}

void leaveRun(const EvaluatorState& outer) {
  // Must come before the state is restored, since evaluator.block is then the outer run's block.
  if (evaluator.block >= 0) unlockCodeBlock(evaluator.block);
  // Engine-wide state stays as the run left it; the run's own goes back.
  CellRange registers[4];
  std::memcpy(registers, evaluator.rangeRegister, sizeof registers);
  int recordOffset = evaluator.currentRecordOffset;
  bool stop = evaluator.stopAfterUnit;
  evaluator = outer;
  std::memcpy(evaluator.rangeRegister, registers, sizeof registers);
  evaluator.currentRecordOffset = recordOffset;
  evaluator.stopAfterUnit = stop;
}

RunEnd runCode(const uint8_t* pc, int block, bool standalone) {
  ensurePrimitiveHandlers();
  EvaluatorState outer = enterRun(block, standalone);
  // No room for even one entry. The state is put back directly and not through leaveRun, because
  // the block has not been locked yet and leaveRun would unlock it.
  if (evaluator.base > kStackEntries) {
    if (standalone) pushErr();
    evaluator = outer;
    return RunEnd::kBadCode;
  }
  if (block >= 0) lockCodeBlock(block);

  for (;;) {
    // Checked code holds no code word above 511; the mask only keeps a
    // damaged block from indexing past the table.
    uint16_t code = readWord(pc) & (kPrimitiveCount - 1);
    const StepShape& shape = stepShapes[code];
    int level = valueStack.level;
    const uint8_t* next;
    // Checks the stack before the handler runs, so a primitive cannot consume the caller's
    // entries: with base 3 and level 4 the run owns 4 - 3 + 1 = 2 entries, and a step that pops 3
    // is abandoned. The second half keeps the level within kStackEntries after the step.
    if (level - evaluator.base + 1 < shape.pops || level - shape.pops + shape.pushes > kStackEntries)
      next = abandonUnit();
    else
      next = primitiveHandlers[code](code, pc + 2);
    if (next != nullptr) {
      pc = next;
      continue;
    }
    // A null position without a fault is the normal end of the run.
    if (evaluator.end != RunEnd::kFault) break;
    pc = recoverFromFault();
    if (pc == nullptr) break;
  }

  RunEnd end = evaluator.end;
  leaveRun(outer);
  return end;
}

RunEnd runProgram(int block, int offset) {
  // The last byte is refused as a start, since a code word takes two bytes.
  if (offset < 0 || offset >= kBufferBytes - 1) return RunEnd::kBadCode;
  const uint8_t* memory = bufferAddressReadOnly(block);
  if (memory == nullptr) return RunEnd::kBadCode;
  return runCode(memory + offset, block, false);
}

RunEnd runUnit(int block, int offset) {
  bool request = evaluator.stopAfterUnit;
  // leaveRun carries stopAfterUnit out of the run, so the caller's request has to be saved here
  // and put back by hand afterwards.
  evaluator.stopAfterUnit = true;
  RunEnd end = runProgram(block, offset);
  evaluator.stopAfterUnit = request;
  return end;
}

RunEnd runExpression(const uint8_t* code, int length) {
  // Where the single result must end up. Callers find one value there whatever happened, except
  // when the stack is completely full.
  int base = valueStack.level + 1;
  RunEnd end = RunEnd::kBadCode;
  if (code != nullptr && checkExpression(code, length, true) == CodeCheck::kOk)
    end = runCode(code, -1, true);
  if (base > kStackEntries + kStackScratch) return end;
  // Covers both directions: code that was refused leaves the level one short, and a run may leave
  // several values. Setting the level and then the top gives exactly one ERR.
  if (valueStack.level != base) {
    valueStack.level = base;
    setTopErr();
  }
  return end;
}

// ---------------------------------------------------------------------------
// Error trap

bool errorTrapOn() {
  if (trapDepth >= kMaxTrapDepth) {
    trapFailure(": errortrapon()");
    return false;
  }
  traps[trapDepth++] = TrapContext{false};
  return true;
}

bool errorTrapOff() {
  if (trapDepth == 0) {
    trapFailure(": errortrapoff()");
    return false;
  }
  --trapDepth;
  return true;
}

int errorTrapDepth() { return trapDepth; }

// Marks the innermost trap only and returns normally, so the caller must unwind by itself; without
// an open trap it does nothing.
void raiseFault() {
  if (trapDepth > 0) traps[trapDepth - 1].faulted = true;
}

// If no trap can be opened, the routine is not run at all. The routine must close the traps it
// opens, since the flag is read from whichever trap is innermost afterwards.
void runGuarded(void (*routine)(void* context), void* context) {
  if (routine == nullptr || !errorTrapOn()) return;
  routine(context);
  // Read before errorTrapOff, which gives the slot up.
  bool faulted = traps[trapDepth - 1].faulted;
  errorTrapOff();
  if (!faulted) return;
  // The fault replaces the top value, or becomes the only one on an empty stack.
  if (valueStack.level >= 1)
    setTopErr();
  else
    pushErr();
}
