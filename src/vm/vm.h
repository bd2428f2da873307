// Virtual memory: numbered 16 KB buffers in conventional memory, EMS and
// a swap file.
//
// Owns the buffer table, the free-number stack, the conventional blocks and
// the leftover block, the EMS handles and windows, the swap file with its
// frames and stamps, and the segment of the cell store's current record,
// which is never given away. Store pages are numbered upward from 0, other
// buffers downward from 2560. Uses platform/memory.h, platform/ems.h and
// platform/files.h; above it, the cell store, the formula code and the
// loader. Errors go through `reportStoreError`, which the start-up module
// points at the engine's message path.
//
// A pointer given out stays valid until the next call that may map or load
// another buffer, unless the buffer is locked. Resident buffers cost no
// call: their address is in the table (`vmTable[n].address`).
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.h"

constexpr int kBufferBytes = 16384;
constexpr int kStorePageBytes = 16380;  // the part of a store page zeroed for record slots
constexpr int kLastBufferNumber = 2560;
constexpr int kBufferCount = kLastBufferNumber + 1;
constexpr int kFreeStackSize = 10;
constexpr int kMaxSwapFrames = 12;
constexpr int kMinSwapFrames = 4;
constexpr int kMaxEmsHandles = 51;

// Buffer flags.
enum BufferFlag : uint8_t {
  kBufferResident = 0x01,
  kBufferEms = 0x02,
  kBufferSwap = 0x04,
  kBufferLocked = 0x10,
  kBufferClean = 0x20,
};

struct BufferEntry {
  uint8_t flags = 0;
  uint32_t place = 0;        // resident: segment; EMS: page from 1; swap: slot from 1
  uint8_t* address = nullptr; // resident: its memory; else the window or frame last used
};
extern BufferEntry vmTable[kBufferCount];

// Error numbers of the store and the virtual memory (message 349 + code).
enum StoreError : int {
  kErrAllBuffersLocked = 1,
  kErrAllEmsLocked = 2,
  kErrEmm = 4,
  kErrNoTextSpace = 5,
  kErrStoreFull = 6,
  kErrBadAddress = 10,
  kErrNoConventionalMemory = 21,
  // Message 383 "File seek error": the swap file cannot be positioned, read
  // or written back. Reported as a fatal file error; the buffer involved is
  // not made addressable.
  kErrSwapFile = 34,
};

// The one routine through which store and virtual-memory errors are
// reported. The start-up module installs the engine's handler (shows the
// message; fatal for most codes). Without one, the code is only recorded.
// When the handler returns, the failing call gives its failure result.
using StoreErrorHandler = void (*)(int code);
void setStoreErrorHandler(StoreErrorHandler handler);
void reportStoreError(int code);
int lastStoreError();   // 0 when none since the last clearStoreError
void clearStoreError();

// Settings read at start: "NOEMS" present disables EMS; the swap file goes
// in this directory under a unique "TXS" name.
struct VmSettings {
  bool noEms = false;
  std::string swapDirectory;   // "" is the current directory
};

// Starts the virtual memory (probes EMS, records that the exit clean-up
// is needed). The first store page, text page and code block are the
// callers' to make. This layer does not reach the process layer: the
// start-up module registers vmRelease with its exit handlers (and stops
// with the "CELLFUNC" line 711 assertion when it cannot), so vmStart always
// gives true. A second vmStart releases the first run.
bool vmStart(const VmSettings& settings);
// The exit clean-up: closes and deletes the swap file, releases the EMS
// handles and frees the DOS blocks. Afterwards vmStart may run again (an
// application switch). Harmless when not started. Call it before
// dosMemoryReset or emsReset, which drop the memory it would give back.
void vmRelease();
bool vmStarted();

int newStorePage();          // -1 on failure (error reported)
int newBuffer();             // -1 on failure (error reported)
// The leftover buffer does not go on the free stack (it is smaller than a
// buffer); takeLeftoverBuffer gives it out again instead.
void releaseBuffer(int number);
// A number that is not allocated gives error 10. A swap buffer reached
// through bufferAddress counts as modified and is written back when its
// frame is reused; one reached only through bufferAddressReadOnly is not.
uint8_t* bufferAddress(int number);          // nullptr on failure (error reported)
uint8_t* bufferAddressReadOnly(int number);
void lockBuffer(int number);
void unlockBuffer(int number);

// The segment of the cell store's current record (0: none). The EMS window
// or swap frame whose memory contains it is not reused until it changes.
void setCurrentRecordSegment(Segment segment);
// The segment at which the buffer's first byte is addressable now: its
// block when resident, else the EMS window or swap frame that shows it;
// 0 when it is shown nowhere or not allocated. With it the cell store
// protects the window or frame of its current record.
Segment bufferSegment(int number);

// The leftover conventional block, once conventional memory ran out:
// a buffer number whose memory is that block (it may be smaller than
// 16 KB), and its size in paragraphs. -1 when there is none or it was taken.
int takeLeftoverBuffer(uint32_t* paragraphs);

// Figures for tests, benchmarks and the status commands.
struct VmCounters {
  int storePages = 0;        // next store page number
  int nextOther = kLastBufferNumber;  // next other-buffer number
  int freeStackDepth = 0;
  int emsTotal = 0, emsAllocated = 0, emsUsed = 0, emsHandles = 0;
  int swapSlots = 0, swapSlotsUsed = 0, swapFrames = 0;
  bool conventionalExhausted = false, diskFull = false;
  long swapReads = 0, swapWrites = 0;   // buffers read into frames, written back from them
  int stampCounter = 0;      // the last use stamp given to a swap frame
  std::string swapPath;      // "" until the swap file exists
};
VmCounters vmCounters();
