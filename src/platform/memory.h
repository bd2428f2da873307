// Simulated DOS memory: the arena from which the virtual memory takes its
// 16 KB blocks and the loader its far memory.
//
// Owns one flat allocation (untouched parts cost nothing) addressed by
// paragraph numbers ("segments"), a first-fit list of the blocks given
// out, and the EMS page frame's 64 KB (platform/ems.h maps pages into it).
// The arena's size comes from the setting TALYX_DOS_KB; the default has
// room for all 2561 buffers of the virtual memory and the loader's needs,
// so real work stays in memory. Tests shrink it to reach the EMS and swap
// paths.
#pragma once

#include <cstdint>

// A paragraph number in the simulated address space; 0 is no block.
using Segment = uint32_t;
constexpr uint32_t kParagraphBytes = 16;
constexpr uint32_t kBlockParagraphs = 1024;   // one 16 KB buffer

// The arena's default size in KB and the size in force.
uint32_t dosDefaultKilobytes();
uint32_t dosArenaKilobytes();

// Starts a fresh arena of the given size (0: TALYX_DOS_KB, else the
// default), dropping every block. Called once at start and by tests.
void dosMemoryReset(uint32_t kilobytes = 0);

// A block of at least `paragraphs` paragraphs, zero-filled; 0 when refused.
Segment dosAllocate(uint32_t paragraphs);
bool dosFree(Segment segment);
// The largest block that dosAllocate would give now, in paragraphs.
uint32_t dosLargestFree();
uint32_t dosBlockCount();

// The byte address of a segment of the arena or of the EMS page frame;
// nullptr for a segment that is neither.
uint8_t* segmentPointer(Segment segment);

// Gives the host's heap memory that the engine has freed back to the
// system (a large table dropped after loading), so that what is built
// next does not add to the process's peak.
void releaseFreedHostMemory();
