// Code walks, the check of code from outside, and counted block locks.
#include "formula/walker.h"

#include <algorithm>

#include "vm/vm.h"

// ---------------------------------------------------------------------------
// Walks over code in memory

void codeWalkStart(CodeWalk& walk, uint8_t* code, int length) {
  walk = CodeWalk{code, length < 0 ? 0 : length, 0, false};
}

bool codeWalkNext(CodeWalk& walk, CodeStep* step) {
  int left = walk.length - walk.offset;
  if (left <= 0 || walk.overrun) return false;
  uint8_t* at = walk.code + walk.offset;
  // A lone trailing byte cannot hold a code word: code and size both become -1, and the walk ends
  // as an overrun.
  int code = left >= 2 ? readWord(at) : -1;
  int size = code >= 0 ? stepBytes(code, at + 2, left - 2) : -1;
  if (size < 0) {
    walk.overrun = true;
    return false;
  }
  *step = CodeStep{uint16_t(code), at, size};
  // The offset moves on before the caller sees the step, so rewriting the step's bytes in place
  // does not change where the walk continues.
  walk.offset += size;
  return true;
}

// ---------------------------------------------------------------------------
// Checking code from outside

namespace {

// Code that may not stand inside a unit's expression: it would end the
// run, leave the unit's block or name cell records by handle.
bool misplacedInExpression(int code, bool standalone) {
  if (isUnitHeader(code) || code == kOpBlockLink || code == kOpProgramEnd) return true;
  if (code == kOpExpressionEnd) return !standalone;
  return primitiveInfo(code).operand == Operand::kResolved;
}

// Where steps start, one bit an offset; only the words the code reaches
// are cleared.
struct StepStarts {
  uint64_t words[kBufferBytes / 64 + 1];
  // Length 130 clears three words, bits 0 to 191. The array's extra word keeps the fill in bounds
  // up to length kBufferBytes.
  void clear(int length) { std::fill_n(words, size_t(length) / 64 + 1, uint64_t(0)); }
  void set(int offset) { words[offset >> 6] |= uint64_t(1) << (offset & 63); }
  bool operator[](size_t offset) const { return (words[offset >> 6] >> (offset & 63)) & 1; }
};

bool isJumpCode(int code) {
  return code == kOpJump || code == kOpAndThen || code == kOpOrElse || code == kOpJumpIfFalse ||
         code == kOpJumpBack || code == kOpChoose;
}

// A target is good when a step starts there; a unit's code may also jump
// to its very end, where the next unit or the block's terminator stands.
bool goodTarget(long target, int length, bool standalone, const StepStarts& starts) {
  if (target < 0 || target > length) return false;
  if (target == length) return !standalone;
  return starts[size_t(target)];
}

}  // namespace

// Works in two passes: the first steps through the code and marks where steps start, the second
// compares the jump targets with those marks. One pass would not do, as a forward jump names an
// offset whose step has not been reached yet.
CodeCheck checkExpression(const uint8_t* code, int length, bool standalone) {
  if (length < 0 || length > kBufferBytes) return CodeCheck::kTooLong;
  StepStarts starts;
  starts.clear(length);
  int offset = 0;
  int last = -1;
  bool jumps = false;
  while (offset < length) {
    if (length - offset < 2) return CodeCheck::kOverrun;
    int c = readWord(code + offset);
    if (c >= kPrimitiveCount) return CodeCheck::kUnknownCode;
    if (misplacedInExpression(c, standalone)) return CodeCheck::kMisplaced;
    int n = operandBytes(c, code + offset + 2, length - offset - 2);
    if (n < 0) return CodeCheck::kOverrun;
    starts.set(offset);
    jumps = jumps || isJumpCode(c);
    offset += 2 + n;
    last = c;
  }
  // An empty stand-alone expression fails here because last is still -1; an empty unit expression
  // passes.
  if (standalone && last != kOpExpressionEnd) return CodeCheck::kMisplaced;
  if (!jumps) return CodeCheck::kOk;   // no targets to check

  for (offset = 0; offset < length;) {
    int c = readWord(code + offset);
    const uint8_t* operands = code + offset + 2;
    int n = operandBytes(c, operands, length - offset - 2);
    // Displacements count from the end of the step. With two operand bytes a step at 10 gives
    // after = 14, so a forward jump of 6 lands on 20 and a backward jump of 14 on 0.
    long after = offset + 2 + n;
    switch (c) {
      case kOpJump:
      case kOpAndThen:
      case kOpOrElse:
        if (!goodTarget(after + readWord(operands), length, standalone, starts))
          return CodeCheck::kBadJump;
        break;
      case kOpJumpIfFalse: {
        // NA and ERR land on the jump that closes the other branch; that
        // landing must lie ahead, or the jump would meet itself again.
        long target = after + readWord(operands);
        // With after = 14, a displacement of 10 gives target 24 and landing 20, which pass if
        // steps start at both; a displacement of 2 gives landing 12, which lies before after, and
        // is refused.
        if (!goodTarget(target, length, standalone, starts) || target - 4 < after ||
            !goodTarget(target - 4, length, standalone, starts))
          return CodeCheck::kBadJump;
        break;
      }
      case kOpJumpBack:
        if (!goodTarget(after - readWord(operands), length, standalone, starts))
          return CodeCheck::kBadJump;
        break;
      case kOpChoose: {
        int count = readWord(operands);
        // The loop includes count itself, so a count of 2 means three target words, read at
        // operand offsets 2, 4 and 6 and measured from after.
        for (int i = 0; i <= count; ++i)
          if (!goodTarget(after + readWord(operands + 2 + 2 * i), length, standalone, starts))
            return CodeCheck::kBadJump;
        break;
      }
      default:
        break;
    }
    offset = int(after);
  }
  return CodeCheck::kOk;
}

CodeCheck checkUnit(const uint8_t* unit, int length, int* unitBytes) {
  if (length < kUnitHeaderBytes) return CodeCheck::kBadHeader;
  int code = readWord(unit);
  if (code != kOpRealUnit && code != kOpIntUnit) return CodeCheck::kBadHeader;
  int flags = readWord(unit + 5);
  int expression = flags & kUnitLengthMask;
  int total = kUnitHeaderBytes + expression;
  // The stated length is held against the bytes at hand before the expression is read, since
  // checkExpression relies on the length it is given.
  if (total > length) return CodeCheck::kOverrun;
  if (total > kCodeBlockCapacity) return CodeCheck::kTooLong;
  if (flags & kUnitSingleReference) {
    if (expression != 3 || (flags & kUnitSingleResolved)) return CodeCheck::kBadHeader;
  } else {
    if (flags & kUnitSingleResolved) return CodeCheck::kBadHeader;
    CodeCheck check = checkExpression(unit + kUnitHeaderBytes, expression, false);
    if (check != CodeCheck::kOk) return check;
  }
  if (unitBytes != nullptr) *unitBytes = total;
  return CodeCheck::kOk;
}

// ---------------------------------------------------------------------------
// Code blocks

namespace {
uint16_t lockCounts[kBufferCount];
}

void lockCodeBlock(int block) {
  if (block < 0 || block >= kBufferCount) return;
  // Only the change from 0 to 1 locks the buffer. Two nested walks over one block count 1, 2, 1,
  // 0, and the buffer is unlocked at that last 0.
  if (lockCounts[block]++ == 0) lockBuffer(block);
}

void unlockCodeBlock(int block) {
  // An unmatched unlock is ignored; otherwise the unsigned count would wrap from 0 to 65535.
  if (block < 0 || block >= kBufferCount || lockCounts[block] == 0) return;
  if (--lockCounts[block] == 0) unlockBuffer(block);
}

namespace {

bool enterBlock(ProgramWalk& walk, int block) {
  uint8_t* memory = walk.writable ? bufferAddress(block) : bufferAddressReadOnly(block);
  // No lock has been taken yet, so block is set to -1 to keep programWalkStop from releasing one.
  if (memory == nullptr) {
    walk.failed = true;
    walk.block = -1;
    return false;
  }
  lockCodeBlock(block);
  walk.block = block;
  walk.memory = memory;
  walk.offset = 0;
  return true;
}

}  // namespace

void programWalkStart(ProgramWalk& walk, int block, int offset, bool writable) {
  walk = ProgramWalk{-1, nullptr, 0, -1, false, writable, false};
  if (offset < 0 || offset >= kBufferBytes) {
    walk.failed = true;
    return;
  }
  // enterBlock resets the offset to 0, so the start position has to be set after it.
  if (enterBlock(walk, block)) walk.offset = offset;
}

bool programWalkNext(ProgramWalk& walk, CodeStep* step) {
  if (walk.block < 0) return false;
  // Ends and links take effect one call late, so the block stays locked while the caller still
  // uses the step just yielded. A caller that leaves its loop early has to call programWalkStop
  // itself, or the lock count stays raised.
  if (walk.ending) {
    programWalkStop(walk);
    return false;
  }
  if (walk.nextBlock >= 0) {
    int next = walk.nextBlock;
    walk.nextBlock = -1;
    programWalkStop(walk);
    if (!enterBlock(walk, next)) return false;
  }
  int left = kBufferBytes - walk.offset;
  uint8_t* at = walk.memory + walk.offset;
  int code = left >= 2 ? readWord(at) : kPrimitiveCount;
  int size = code < kPrimitiveCount ? stepBytes(code, at + 2, left - 2) : -1;
  if (size < 0) {
    walk.failed = true;
    programWalkStop(walk);
    return false;
  }
  *step = CodeStep{uint16_t(code), at, size};
  walk.offset += size;
  if (code == kOpBlockLink) walk.nextBlock = readWord(at + 2);
  if (code == kOpProgramEnd || code == kOpExpressionEnd) walk.ending = true;
  return true;
}

void programWalkStop(ProgramWalk& walk) {
  if (walk.block >= 0) unlockCodeBlock(walk.block);
  // Block -1 makes programWalkNext return false and keeps a second stop from unlocking again.
  walk.block = -1;
}
