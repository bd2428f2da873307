// The decoded program: the recalculation program taken apart once into
// fixed-width unit records, kept beside the stored code and used by full
// runs.
//
// Owns `decodedProgram`, the index of who reads what behind the selective
// run after an overflow, and the two host switches. Reads the code blocks
// of `recalcProgram` (never writes them) and runs the evaluator's own
// primitive handlers on the stored operands, so every primitive keeps its
// one definition; what the decoding saves is the host's cost of the unit
// headers, of the stack checks (done once, at decoding, for units that
// run from an empty stack), of the interrupt poll (every 64th unit) and,
// through the fused forms, of the commonest steps.
//
// A decoded unit holds its arithmetic mode, its target's column, where
// its code lies and where its stack check fails. A unit whose code jumps,
// chooses, calls out or writes other cells is marked to be run by the
// interpreter, one unit at a time, so that those primitives stay where
// they are defined.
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
// Host switch (on): when a scan's lists overflow, evaluate only the
// rest's units that read a cell changed in the pass (found through an
// index of the units that read each cell, walked in program order), those
// that read what the index cannot see, and none else, instead of every
// unit. The same values in the same order as evaluating every unit, as
// long as every change of a cell since the last full evaluation was noted
// as a change; the store lists the cells its writers change, and when one
// of them was not noted (or a unit writes another cell during the pass)
// the overflow evaluates every unit, as with the switch off.
extern bool selectiveAfterOverflow;

// One unit, 16 bytes: what its header says, decided once. Its steps are
// read from the stored code as it runs; the fused forms (a resolved
// number cell, a number constant with an operator on a real, a sum over
// part of one column) are chosen by code, and each gives the handler's
// result for its common case and hands every other case to the handler.
struct DecodedUnit {
  uint32_t firstSpan;         // its first entry in `spans`
  uint16_t offset;            // the header's offset in its block
  uint16_t blockIndex;        // into `blocks`
  uint16_t length;            // the bytes behind the flags word
  int16_t targetColumn;       // resolved targets: the handle's column (0: look it up)
  uint8_t flags;              // kUnit... below
  // The step at which the stack check fails (the unit's result is then
  // ERR); kNoAbandon when it never does.
  uint8_t abandonAt;
  uint16_t unused;
};
constexpr uint8_t kUnitInterpreted = 0x01;   // control flow, calls, stores: the interpreter's
constexpr uint8_t kUnitIntegerMode = 0x02;
constexpr uint8_t kUnitResolvedTarget = 0x04;
constexpr uint8_t kUnitSingle = 0x08;        // a single reference
constexpr uint8_t kNoAbandon = 255;

// The records of part of one column that a sum step behind a "RANGE"
// adds: `count` slots from `first`; a negative count: no such span (the
// handler sums). `before`: the slot in front lies in the same column (a
// label run there would reach into the rows).
struct ColumnSpan {
  int32_t first;
  int32_t count : 31;
  uint32_t before : 1;
};

struct DecodedProgram {
  uint32_t revision = 0;      // programRevision() it was decoded at; 0 none
  uint32_t layout = 0;        // storeLayoutCount() at the decoding
  uint32_t changes = 0;       // derivedStateChanges at the decoding
  std::vector<int> blocks;    // the program's blocks in order
  std::vector<DecodedUnit> units;
  std::vector<ColumnSpan> spans;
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
// unit header `header` (`overflowed`: the lists overflowed; else the
// switch-over unit): the decoded program runs the rest of the program
// from that unit, and evaluator.end tells how it ended. False when it
// cannot (the interpreter goes on).
bool handOverToDecoded(const uint8_t* header, bool overflowed);
// Forgets the decoding (the program was released).
void forgetDecodedProgram();
