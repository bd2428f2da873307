// Walking formula code: step from one code word to the next, check code
// from outside before it may run, and follow a program across its blocks.
//
// Owns the lock counts of code blocks (a block stays locked against paging
// while any walk or run reads it). Uses formula/code.h for step sizes and
// vm/vm.h for the blocks.
//
// Code that comes from an application file or the parser is checked once
// (checkUnit, checkExpression); afterwards every primitive may read its
// operands without bounds checks, because the check proved that every
// step and every jump target lies on a code word inside the code. Every
// jump leads forward except code 453, whose repetitions the evaluator
// bounds per unit, so checked code cannot hang a run.
#pragma once

#include <cstdint>

#include "formula/code.h"

// One step of a walk: the code word's number, where it starts and how many
// bytes it takes together with its operands.
struct CodeStep {
  uint16_t code;
  uint8_t* at;          // the code word; operands follow at at + 2
  int size;
};

// A walk over code in memory. Ends at the end of the span, or at a step
// that would run past it (then `overrun` is set).
struct CodeWalk {
  uint8_t* code;
  int length;
  int offset;
  bool overrun;
};
void codeWalkStart(CodeWalk& walk, uint8_t* code, int length);
bool codeWalkNext(CodeWalk& walk, CodeStep* step);

// Why code was refused.
enum class CodeCheck : uint8_t {
  kOk,
  kUnknownCode,     // a code word above 511
  kOverrun,         // operands run past the end, or the unit is longer than its record
  kBadJump,         // a jump or choice target outside the code or inside a step
  kMisplaced,       // a unit header, link or end inside expression code; a resolved form
  kBadHeader,       // no formula unit header, or flags that do not fit
  kTooLong,         // a unit longer than a code block
};

// Expression code of a unit (`standalone` false) or a stand-alone
// expression (true: it must end with code 508, and no jump may leave it).
CodeCheck checkExpression(const uint8_t* code, int length, bool standalone);
// A formula unit as an application file carries it: header 257 or 258,
// flags whose length lies within `length`, a plain single reference or
// checked expression code. *unitBytes gets the unit's size (bytes past it
// are not part of the unit).
CodeCheck checkUnit(const uint8_t* unit, int length, int* unitBytes);

// ---------------------------------------------------------------------------
// Code blocks

// Counted locks over vm locks, so that nested walks and runs over the same
// block keep it locked until the last one lets go.
void lockCodeBlock(int block);
void unlockCodeBlock(int block);

// A walk over the recalculation program from a position: follows block
// links (yielding the link step first) and ends after yielding code 259 or
// 508. The block being read is locked. `writable` marks the blocks
// modified, for the passes that rewrite code in place.
struct ProgramWalk {
  int block;            // -1 when ended
  uint8_t* memory;
  int offset;
  int nextBlock;        // a link just yielded: where the next step is read
  bool ending;          // the end just yielded
  bool writable;
  bool failed;          // a block could not be reached or a step ran past it
};
void programWalkStart(ProgramWalk& walk, int block, int offset, bool writable);
bool programWalkNext(ProgramWalk& walk, CodeStep* step);
// Lets go of the block; harmless after the walk has ended.
void programWalkStop(ProgramWalk& walk);
