// Simulated DOS memory: one flat arena addressed by paragraph numbers and
// the 64 KB of the EMS page frame.
//
// The arena is one zero-filled allocation; the system gives it real pages
// only where blocks are touched, so the large default costs nothing until
// the virtual memory fills it. Blocks are kept in a map ordered by segment;
// allocation is first fit over the gaps between them. There are no memory
// control blocks: a block of n paragraphs takes exactly n paragraphs.
#include "platform/memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The page frame sits where most machines had it; the arena starts above
// the first megabyte so that the two never overlap, whatever its size.
constexpr Segment kFrameSegment = 0xE000;
constexpr uint32_t kFrameParagraphs = 0x1000;   // 64 KB
constexpr Segment kArenaSegment = 0x10000;

// 2561 buffers of 16 KB and about 1 MB for the loader's far memory.
constexpr uint32_t kDefaultKilobytes = 2561 * 16 + 1024;
// Keeps paragraph numbers far inside 32 bits.
constexpr uint32_t kMaxKilobytes = 4u * 1024 * 1024;

struct Arena {
  uint8_t* memory = nullptr;
  uint32_t kilobytes = 0;
  uint32_t paragraphs = 0;
  std::map<Segment, uint32_t> blocks;   // first segment -> paragraphs
  // Paragraphs from here on were never handed out: they are still the
  // zeros of the allocation, and untouched, so no page backs them yet.
  Segment untouched = kArenaSegment;
};

Arena arena;
uint8_t frameMemory[kFrameParagraphs * kParagraphBytes];

uint32_t kilobytesFromEnvironment() {
  const char* text = std::getenv("TALYX_DOS_KB");
  if (text == nullptr || *text == '\0') return kDefaultKilobytes;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || text[0] == '-') return kDefaultKilobytes;
  if (value > kMaxKilobytes) return kMaxKilobytes;
  return static_cast<uint32_t>(value);
}

// Walks the gaps between blocks in address order; `visit` returns true to stop.
template <typename Visit>
void forEachGap(Visit visit) {
  Segment cursor = kArenaSegment;
  const Segment end = kArenaSegment + arena.paragraphs;
  for (const auto& [start, size] : arena.blocks) {
    if (start > cursor && visit(cursor, start - cursor)) return;
    cursor = start + size;
  }
  if (end > cursor) visit(cursor, end - cursor);
}

}  // namespace

uint32_t dosDefaultKilobytes() { return kDefaultKilobytes; }

uint32_t dosArenaKilobytes() {
  if (arena.memory == nullptr) dosMemoryReset();
  return arena.kilobytes;
}

void dosMemoryReset(uint32_t kilobytes) {
  if (kilobytes == 0) kilobytes = kilobytesFromEnvironment();
  if (kilobytes > kMaxKilobytes) kilobytes = kMaxKilobytes;
  std::free(arena.memory);
  arena.blocks.clear();
  arena.kilobytes = kilobytes;
  arena.paragraphs = kilobytes * (1024 / kParagraphBytes);
  arena.memory = static_cast<uint8_t*>(std::calloc(arena.paragraphs, kParagraphBytes));
  arena.untouched = kArenaSegment;
  if (arena.memory == nullptr) {   // the host refused: an arena with nothing free
    arena.kilobytes = 0;
    arena.paragraphs = 0;
  }
}

Segment dosAllocate(uint32_t paragraphs) {
  if (arena.memory == nullptr) dosMemoryReset();
  if (paragraphs == 0) return 0;
  Segment found = 0;
  forEachGap([&](Segment start, uint32_t size) {
    if (size < paragraphs) return false;
    found = start;
    return true;
  });
  if (found == 0) return 0;
  arena.blocks.emplace(found, paragraphs);
  // A block given back earlier holds its old bytes; memory never handed
  // out is zero already and stays untouched until it is used.
  if (found < arena.untouched) {
    uint32_t used = std::min(paragraphs, uint32_t(arena.untouched - found));
    std::memset(segmentPointer(found), 0, size_t{used} * kParagraphBytes);
  }
  arena.untouched = std::max(arena.untouched, Segment(found + paragraphs));
  return found;
}

bool dosFree(Segment segment) {
  return arena.blocks.erase(segment) == 1;
}

uint32_t dosLargestFree() {
  if (arena.memory == nullptr) dosMemoryReset();
  uint32_t largest = 0;
  forEachGap([&](Segment, uint32_t size) {
    if (size > largest) largest = size;
    return false;
  });
  return largest;
}

uint32_t dosBlockCount() { return static_cast<uint32_t>(arena.blocks.size()); }

uint8_t* segmentPointer(Segment segment) {
  if (segment >= kArenaSegment && segment - kArenaSegment < arena.paragraphs)
    return arena.memory + size_t{segment - kArenaSegment} * kParagraphBytes;
  if (segment >= kFrameSegment && segment - kFrameSegment < kFrameParagraphs)
    return frameMemory + size_t{segment - kFrameSegment} * kParagraphBytes;
  return nullptr;
}

void releaseFreedHostMemory() { malloc_trim(0); }
