// The scan of a selective recalculation: the program is walked without
// being evaluated, and each reference is looked up in the changed lists.
//
// The walk runs in one tight loop rather than through the dispatch table:
// a scan after one entry visits every code word of the program, and most
// of them only need their size. A hit hands the unit's header back to the
// dispatch loop, which evaluates the unit; its next header returns here.
//
// Each code block has a summary of what its code reads: the plain
// addresses and the handles, sorted, the columns and rows its ranges can
// reach, and whether anything in it is always hit (an always-recalculated
// function, the switch-over position). A block whose summary cannot hit
// the changed lists is passed over in one step. The summary is derived
// from the code and made anew after every rewrite of the program; the
// lists only grow during a scan, and they are compared at every entry
// into a block, so a pass over never misses a hit.
#include <algorithm>
#include <array>
#include <vector>

#include "formula/internal.h"
#include "formula/recalc.h"
#include "store/model.h"
#include "vm/vm.h"

namespace {

// Per code: its scan behaviour and the size of a step with its operands
// (0 where the operands carry their own length).
struct ScanStep {
  Scan scan;
  uint8_t size;
};

std::array<ScanStep, kPrimitiveCount> makeScanSteps() {
  std::array<ScanStep, kPrimitiveCount> steps{};
  for (int code = 0; code < kPrimitiveCount; ++code) {
    const PrimitiveInfo& info = primitiveTable[code];
    uint8_t size = 0;
    switch (info.operand) {
      case Operand::kString:
      case Operand::kChoose:
      case Operand::kUnit: size = 0; break;
      default: {
        uint8_t none[8] = {};
        size = uint8_t(stepBytes(code, none, sizeof none));
      }
    }
    steps[size_t(code)] = ScanStep{info.scan, size};
  }
  return steps;
}

const std::array<ScanStep, kPrimitiveCount>& scanSteps() {
  static const std::array<ScanStep, kPrimitiveCount> steps = makeScanSteps();
  return steps;
}

// The interrupt hook is polled at every 64th header of a scan: often
// enough for Ctrl-Break, rarely enough not to cost the scan its speed.
constexpr unsigned kInterruptPollMask = 63;

bool addressHit(const uint8_t* operand) {
  uint32_t key = changedKey(operand[0] + 1, readWord(operand + 1));
  const uint32_t* list = changedCells.addresses;
  return std::binary_search(list, list + changedCells.count, key);
}

bool handleHit(const uint8_t* operand) {
  int32_t handle = readHandle(operand);
  const int32_t* list = changedCells.handles;
  return std::binary_search(list, list + changedCells.count, handle);
}

bool rangeHit(const uint8_t* operand) {
  uint32_t firstColumn = operand[0], lastColumn = operand[1];
  int firstRow = readInt16(operand + 2);
  int lastRow = readInt16(operand + 4);
  if (lastRow <= 0) lastRow = sheet.lastRowInUse;
  for (int i = 0; i < changedCells.count; ++i) {
    uint32_t key = changedCells.addresses[i];
    uint32_t column = key >> 16;
    int row = int(key & 0xFFFF);
    if (column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow)
      return true;
  }
  return false;
}

bool singleReferenceHit(const uint8_t* header) {
  int flags = readWord(header + 5);
  if (!(flags & kUnitSingleReference)) return false;
  return (flags & kUnitSingleResolved) ? handleHit(header + 7) : addressHit(header + 7);
}

struct BlockSummary {
  uint32_t revision = 0;          // programRevision() it was made at; 0 none
  bool alwaysScan = false;
  int terminator = 0;             // offset of the link or end behind the units
  std::vector<uint32_t> addresses;
  std::vector<int32_t> handles;
  uint64_t rangeColumns[4] = {};  // columns - 1 that some range covers
  int rangeFirstRow = 0, rangeLastRow = 0;
};

// The summary of a block (0..kBufferCount - 1). Code blocks are taken
// from the top buffer numbers down, so the table counts from the top and
// grows as far as the blocks asked for, not to every buffer there could be.
BlockSummary& summaryOf(int block) {
  static std::vector<BlockSummary> all;
  size_t index = size_t(kLastBufferNumber - block);
  if (all.size() <= index) all.resize(index + 1);
  return all[index];
}

void addRange(BlockSummary& s, const uint8_t* operand) {
  bool first = s.rangeColumns[0] == 0 && s.rangeColumns[1] == 0 && s.rangeColumns[2] == 0 &&
               s.rangeColumns[3] == 0;
  for (int column = operand[0]; column <= operand[1]; ++column)
    s.rangeColumns[column >> 6] |= uint64_t(1) << (column & 63);
  int firstRow = readInt16(operand + 2);
  // An open end reaches the last row in use, which may still grow.
  int lastRow = readInt16(operand + 4) <= 0 ? 0x7FFF : readInt16(operand + 4);
  if (first || firstRow < s.rangeFirstRow) s.rangeFirstRow = firstRow;
  if (first || lastRow > s.rangeLastRow) s.rangeLastRow = lastRow;
}

// Walks the block's units once. A step that cannot be read makes the
// block one that is always scanned (the scan then meets the damage).
void summarise(BlockSummary& s, const uint8_t* memory, const CodePosition& switchOver, int block) {
  const std::array<ScanStep, kPrimitiveCount>& steps = scanSteps();
  s = BlockSummary{};
  int offset = 0;
  for (;;) {
    if (offset < 0 || offset > kCodeBlockCapacity) {
      s.alwaysScan = true;
      s.terminator = 0;
      break;
    }
    const uint8_t* pc = memory + offset;
    uint16_t code = readWord(pc) & (kPrimitiveCount - 1);
    ScanStep step = steps[code];
    if (step.scan == Scan::kLink || step.scan == Scan::kEnd) {
      s.terminator = offset;
      break;
    }
    int size = step.size;
    switch (step.scan) {
      case Scan::kCell: s.addresses.push_back(changedKey(pc[2] + 1, readWord(pc + 3))); break;
      case Scan::kResolved: s.handles.push_back(readHandle(pc + 2)); break;
      case Scan::kRange: addRange(s, pc + 2); break;
      case Scan::kVolatile: s.alwaysScan = true; break;
      case Scan::kUnit: {
        int flags = readWord(pc + 5);
        size = kUnitHeaderBytes;
        if (flags & kUnitSingleReference) {
          if (flags & kUnitSingleResolved)
            s.handles.push_back(readHandle(pc + 7));
          else
            s.addresses.push_back(changedKey(pc[7] + 1, readWord(pc + 8)));
          size += flags & kUnitLengthMask;
        }
        break;
      }
      default: break;
    }
    if (size == 0) size = stepBytes(code, pc + 2, kCodeBlockCapacity + 2 - offset);
    if (size <= 0) {
      s.alwaysScan = true;
      s.terminator = 0;
      break;
    }
    offset += size;
  }
  // The program's end is no unit: only a switch-over unit forces the scan.
  if (block == switchOver.block && switchOver.offset < s.terminator) s.alwaysScan = true;
  // Units down a column list their cells in order already.
  if (!std::is_sorted(s.addresses.begin(), s.addresses.end())) std::sort(s.addresses.begin(), s.addresses.end());
  if (!std::is_sorted(s.handles.begin(), s.handles.end())) std::sort(s.handles.begin(), s.handles.end());
  s.revision = programRevision();
}

// Whether anything in the block may hit the lists as they are now.
bool blockMayHit(const BlockSummary& s) {
  if (s.alwaysScan) return true;
  for (int i = 0; i < changedCells.count; ++i) {
    uint32_t key = changedCells.addresses[i];
    if (std::binary_search(s.addresses.begin(), s.addresses.end(), key)) return true;
    if (std::binary_search(s.handles.begin(), s.handles.end(), changedCells.handles[i])) return true;
    uint32_t column = key >> 16;
    int row = int(key & 0xFFFF);
    if ((s.rangeColumns[column >> 6] >> (column & 63)) & 1) {
      if (row >= s.rangeFirstRow && row <= s.rangeLastRow) return true;
    }
  }
  return false;
}

// Where the scan of the block goes on from `pc`: `pc` itself, or the
// block's terminator when nothing in the block can hit.
const uint8_t* passOverBlock(int block, const uint8_t* base, const uint8_t* pc) {
  if (evaluator.stopAfterUnit || block < 0 || block >= kBufferCount) return pc;
  BlockSummary& s = summaryOf(block);
  if (s.revision != programRevision()) summarise(s, base, recalcProgram.switchOver, block);
  if (s.alwaysScan || s.terminator < pc - base || blockMayHit(s)) return pc;
  return base + s.terminator;
}

// The unit at `header` is to be evaluated, in `mode`.
const uint8_t* evaluateFrom(const uint8_t* header, RunMode mode) {
  evaluator.mode = mode;
  evaluator.restarting = true;
  return header;
}

}  // namespace

void summariseProgramBlocks() {
  for (int block : recalcProgram.blocks) {
    // Only blocks in place: reaching the others would page.
    if (block < 0 || block >= kBufferCount || !(vmTable[block].flags & kBufferResident)) continue;
    BlockSummary& s = summaryOf(block);
    if (s.revision != programRevision())
      summarise(s, vmTable[block].address, recalcProgram.switchOver, block);
  }
}

const uint8_t* scanFromHeader(const uint8_t* header) {
  const std::array<ScanStep, kPrimitiveCount>& steps = scanSteps();
  const uint8_t* base = bufferAddressReadOnly(evaluator.block);
  if (base == nullptr) {
    evaluator.end = RunEnd::kBadCode;
    return nullptr;
  }
  const CodePosition switchOver = recalcProgram.switchOver;
  const uint8_t* unit = header;
  const uint8_t* pc = header;
  unsigned headers = 0;
  bool first = true;   // the dispatch loop has done this header's checks
  {
    // The block is passed over behind this header: its checks are done.
    const uint8_t* next = passOverBlock(evaluator.block, base, pc);
    if (next != pc) {
      pc = next;
      first = false;
    }
  }
  for (;;) {
    uint16_t code = readWord(pc) & (kPrimitiveCount - 1);
    ScanStep step = steps[code];
    switch (step.scan) {
      case Scan::kNothing: {
        int size = step.size != 0 ? step.size : stepBytes(code, pc + 2, kBufferBytes);
        if (size <= 0) {   // checked code never has this
          evaluator.end = RunEnd::kBadCode;
          return nullptr;
        }
        pc += size;
        continue;
      }
      case Scan::kCell:
        if (addressHit(pc + 2)) return evaluateFrom(unit, RunMode::kEvaluateThisUnit);
        pc += step.size;
        continue;
      case Scan::kResolved:
        if (handleHit(pc + 2)) return evaluateFrom(unit, RunMode::kEvaluateThisUnit);
        pc += step.size;
        continue;
      case Scan::kRange:
        if (rangeHit(pc + 2)) return evaluateFrom(unit, RunMode::kEvaluateThisUnit);
        pc += step.size;
        continue;
      case Scan::kVolatile: return evaluateFrom(unit, RunMode::kEvaluateThisUnit);
      case Scan::kUnit: {
        if (!first) {
          if (evaluator.stopAfterUnit && evaluator.headerSeen) {
            evaluator.end = RunEnd::kStopped;
            return nullptr;
          }
          if ((++headers & kInterruptPollMask) == 0 && evaluatorHooks.interruptRequested != nullptr &&
              evaluatorHooks.interruptRequested()) {
            evaluator.end = RunEnd::kInterrupted;
            return nullptr;
          }
          evaluator.headerSeen = true;
        }
        first = false;
        unit = pc;
        if (evaluator.block == switchOver.block && pc - base == switchOver.offset)
          return evaluateFrom(unit, RunMode::kFull);
        if (singleReferenceHit(pc)) return evaluateFrom(unit, RunMode::kEvaluateThisUnit);
        int flags = readWord(pc + 5);
        // Expression code follows the header; a single reference is part of it.
        pc += (flags & kUnitSingleReference) ? kUnitHeaderBytes + (flags & kUnitLengthMask)
                                             : kUnitHeaderBytes;
        continue;
      }
      case Scan::kLink: {
        int next = readWord(pc + 2);
        const uint8_t* memory = followBlockLink(next);
        if (memory == nullptr) return nullptr;
        base = memory;
        pc = passOverBlock(next, base, memory);
        if (pc != memory && evaluatorHooks.interruptRequested != nullptr &&
            evaluatorHooks.interruptRequested()) {
          evaluator.end = RunEnd::kInterrupted;
          return nullptr;
        }
        continue;
      }
      case Scan::kEnd: return pc;   // its handler ends the run
    }
    return pc;
  }
}
