// The decoded program: the recalculation program taken apart once into
// fixed-width steps, kept beside the stored code and used by full runs.
//
// Owns `decodedProgram` and the switch that turns it off. Reads the code
// blocks of `recalcProgram` (never writes them) and runs the evaluator's
// own primitive handlers on the stored operands, so every primitive keeps
// its one definition; what the decoding saves is the host's cost of
// reading code words, of the stack checks (done once, at decoding, for
// units that run from an empty stack) and of the unit headers.
//
// A decoded unit holds its target, its arithmetic mode, where its code
// lies and its steps. A unit whose code jumps, chooses, calls out or
// writes other cells is marked to be run by the interpreter, one unit at
// a time, so that those primitives stay where they are defined.
//
// The decoding follows the code: it is made anew after every rewrite of
// the program (resolving, unresolving, the row passes) and after every
// layout change of the store, and it is used only while every block of
// the program is resident, so that the operands it points at stay put.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/evaluator.h"
#include "formula/program.h"

// Host switch: false runs every recalculation through the plain
// interpreter (the tests compare the two).
extern bool decodedRecalcEnabled;

// How a step runs: through the primitive's handler, or by a fused form
// that gives the handler's result for the common operands and hands any
// other case to the handler.
enum class StepForm : uint8_t {
  kHandler,
  kResolvedPush,    // 263, 264, 267: a resolved cell's number
  kConstantOp,      // a number constant then "+", "-", "*" or a comparison, on a real
  kSumColumn,       // 462 behind a "RANGE" over part of one column
};

struct DecodedStep {
  const uint8_t* operands;   // inside a resident code block
  uint16_t code;
  StepForm form;
  uint8_t op;                // kConstantOp: the operator's code
  union {
    int32_t slot;            // kResolvedPush: the handle
    double constant;         // kConstantOp
    struct {
      int32_t first, count;  // kSumColumn: the slots of the column's records in the range
    } span;
  };
};

enum class DecodedKind : uint8_t {
  kSteps,        // the steps below, from an empty stack
  kInterpreted,  // run by the interpreter (control flow, calls, stores)
};

struct DecodedUnit {
  DecodedKind kind;
  bool integerMode;
  bool resolvedTarget;
  int16_t targetColumn;       // resolved targets: the column of the handle (0: look it up)
  int16_t block;              // the unit's code block
  uint16_t offset;            // the header's offset in the block
  uint16_t length;            // the bytes behind the flags word
  int32_t targetSlot;         // resolved targets: the handle
  const uint8_t* header;      // the header's operands (target, flags, ...)
  uint32_t firstStep;
  uint16_t stepCount;
  // The step at which the stack check fails (the unit's result is then
  // ERR); stepCount when it never does.
  uint16_t abandonAt;
};

struct DecodedProgram {
  uint32_t revision = 0;      // programRevision() it was decoded at; 0 none
  uint32_t layout = 0;        // storeLayoutCount() at the decoding
  std::vector<DecodedUnit> units;
  std::vector<DecodedStep> steps;
  struct BlockStart {
    int block;
    uint32_t firstUnit;
  };
  std::vector<BlockStart> blockFirstUnit;   // in program order
};
extern DecodedProgram decodedProgram;

// Whether a run of the whole program in the current run mode can take the
// decoded program (decoding it first when it is out of date).
bool decodedRunPossible();
// Runs the whole program in full mode from its start; the same results,
// stores and order of side effects as the interpreter's run.
RunEnd runDecodedProgram();
// The same from the unit at `index` in program order.
RunEnd runDecodedFrom(size_t index);
// The index of the unit whose header is at that place; false for none.
bool findDecodedUnit(int block, int offset, size_t* index);
// Inside an interpreter's run that turns into full evaluation at the
// unit header `header` (the lists overflowed, or the switch-over unit):
// the decoded program runs the rest of the program from that unit, and
// evaluator.end tells how it ended. False when it cannot (the
// interpreter goes on).
bool handOverToDecoded(const uint8_t* header);
// Forgets the decoding (the program was released).
void forgetDecodedProgram();
