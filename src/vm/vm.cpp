// Virtual memory: the buffer table and the three storages behind it.
//
// A buffer lives in one of three places, named by its flag: a 16 KB DOS
// block (resident; the table holds its address), an EMS page (seen through
// one of the four windows of the page frame) or a swap-file slot (seen
// through one of 4 to 12 frames of conventional memory, reused least
// recently used first). Storage, once given to a number, stays with it
// until vmRelease; released numbers go to a small stack and come back with
// their storage.
//
// The swap file's slot s lies at bytes (s - 1) * 16384 onward; slots are
// never given back, so a new slot is always a freshly appended block of
// zeros and needs no read before first use.
#include "vm/vm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ems.h"
#include "platform/files.h"
#include "platform/process.h"

BufferEntry vmTable[kBufferCount];

namespace {

constexpr int kNone = -1;
constexpr uint32_t kWindowParagraphs = kEmsPageBytes / kParagraphBytes;
constexpr int kMinEmsVersion = 0x30;
constexpr uint16_t kLastStamp = 0xFFFF;
// A leftover block smaller than this is not worth a text page.
constexpr uint32_t kMinLeftoverParagraphs = 20;

struct EmsHandleRecord {
  int handle = 0;
  int pages = 0;
};

struct EmsWindow {
  Segment segment = 0;
  uint8_t* memory = nullptr;
  int buffer = kNone;
};

struct SwapFrame {
  Segment segment = 0;
  uint8_t* memory = nullptr;
  int buffer = kNone;
  uint16_t stamp = 0;
};

struct VirtualMemory {
  bool started = false;
  VmSettings settings;

  int nextStore = 0;
  int nextOther = kLastBufferNumber;
  int freeStack[kFreeStackSize] = {};
  int freeDepth = 0;

  std::vector<Segment> dosBlocks;   // every block obtained, leftover included
  bool conventionalExhausted = false;
  Segment leftover = 0;
  uint32_t leftoverParagraphs = 0;
  int leftoverBuffer = kNone;       // the number it was given out as
  bool leftoverTaken = false;

  int emsTotal = 0, emsAllocated = 0, emsUsed = 0;
  std::vector<EmsHandleRecord> emsHandles;
  EmsWindow windows[kEmsWindows];
  int nextWindow = 0;

  FileHandle swapFile = kNoFile;
  std::string swapPath;
  int swapSlots = 0, swapSlotsUsed = 0;
  bool diskFull = false;
  SwapFrame frames[kMaxSwapFrames];
  int frameCount = 0;
  uint16_t stampCounter = 0;
  long swapReads = 0, swapWrites = 0;

  Segment currentRecord = 0;
  // The window (EMS buffer) or frame (swap buffer) that shows a buffer now.
  int8_t holder[kBufferCount];
};

VirtualMemory vm;
StoreErrorHandler errorHandler = nullptr;
int lastError = 0;

void resetState() {
  vm = VirtualMemory{};
  std::fill(std::begin(vm.holder), std::end(vm.holder), static_cast<int8_t>(kNone));
  std::fill(std::begin(vmTable), std::end(vmTable), BufferEntry{});
}

bool isAllocated(int number) {
  return number >= 0 && number <= kLastBufferNumber &&
         (number < vm.nextStore || number > vm.nextOther);
}

bool isLocked(int number) {
  return number != kNone && (vmTable[number].flags & kBufferLocked) != 0;
}

// The current record is never moved away from under the cell store.
bool holdsCurrentRecord(Segment segment, uint32_t paragraphs) {
  return vm.currentRecord != 0 && vm.currentRecord >= segment &&
         vm.currentRecord - segment < paragraphs;
}

// ---- Conventional memory ----

// A 16 KB block, or 0 once DOS has refused one. The first refusal takes
// the largest block DOS still has as the leftover block.
Segment takeConventionalBlock() {
  if (vm.conventionalExhausted) return 0;
  if (Segment block = dosAllocate(kBlockParagraphs)) {
    vm.dosBlocks.push_back(block);
    return block;
  }
  vm.conventionalExhausted = true;
  if (uint32_t largest = dosLargestFree()) {
    if (Segment block = dosAllocate(largest)) {
      vm.dosBlocks.push_back(block);
      vm.leftover = block;
      vm.leftoverParagraphs = largest;
    }
  }
  return 0;
}

// ---- EMS ----

void probeEms() {
  if (vm.settings.noEms || !emsPresent()) return;
  if (emsVersion() < kMinEmsVersion || emsStatus() != kEmsOk) return;
  Segment frame = emsPageFrame();
  for (int w = 0; w < kEmsWindows; ++w) {
    EmsWindow& window = vm.windows[w];
    window.segment = frame + static_cast<Segment>(w) * kWindowParagraphs;
    window.memory = segmentPointer(window.segment);
    if (frame == 0 || window.memory == nullptr) return;   // no usable frame: no EMS
  }
  vm.emsTotal = std::max(0, emsUnallocatedPages());
}

// Asks the manager for another handle: half of what is left when that is
// more than 8 pages, else all of it; when the manager has fewer pages than
// asked, whatever it still has. Getting less than asked means the manager
// is drained, so the total shrinks to what was obtained.
void allocateMoreEms() {
  if (static_cast<int>(vm.emsHandles.size()) >= kMaxEmsHandles) {
    vm.emsTotal = vm.emsAllocated;
    return;
  }
  int wanted = vm.emsTotal - vm.emsAllocated;
  if (wanted > 8) wanted /= 2;
  if (wanted <= 0) wanted = 8;
  int handle = 0;
  int obtained = 0;
  int status = emsAllocate(wanted, &handle);
  if (status == kEmsOk) {
    obtained = wanted;
  } else if (status == kEmsTooFewTotalPages || status == kEmsTooFewFreePages) {
    int unallocated = emsUnallocatedPages();
    if (unallocated > 0 && emsAllocate(unallocated, &handle) == kEmsOk) obtained = unallocated;
  }
  if (obtained > 0) {
    vm.emsHandles.push_back({handle, obtained});
    vm.emsAllocated += obtained;
  }
  if (obtained < wanted) vm.emsTotal = vm.emsAllocated;
}

// The next EMS page number (from 1), or 0 when EMS has none left.
uint32_t takeEmsPage() {
  if (vm.emsUsed >= vm.emsTotal) return 0;
  if (vm.emsUsed == vm.emsAllocated) allocateMoreEms();
  if (vm.emsUsed >= vm.emsAllocated) return 0;
  return static_cast<uint32_t>(++vm.emsUsed);
}

uint8_t* emsAddress(int number) {
  if (int shown = vm.holder[number]; shown != kNone) return vm.windows[shown].memory;

  int page = static_cast<int>(vmTable[number].place) - 1;
  size_t h = 0;
  while (h < vm.emsHandles.size() && page >= vm.emsHandles[h].pages) {
    page -= vm.emsHandles[h].pages;
    ++h;
  }
  if (page < 0 || h == vm.emsHandles.size()) {
    reportStoreError(kErrEmm);
    return nullptr;
  }

  for (int tries = 0; tries < kEmsWindows; ++tries) {
    int w = (vm.nextWindow + tries) % kEmsWindows;
    EmsWindow& window = vm.windows[w];
    if (isLocked(window.buffer) || holdsCurrentRecord(window.segment, kWindowParagraphs))
      continue;
    vm.nextWindow = (w + 1) % kEmsWindows;
    if (window.buffer != kNone) vm.holder[window.buffer] = kNone;
    window.buffer = kNone;
    if (emsMapPage(vm.emsHandles[h].handle, page, w) != kEmsOk) {
      reportStoreError(kErrEmm);
      return nullptr;
    }
    window.buffer = number;
    vm.holder[number] = static_cast<int8_t>(w);
    vmTable[number].address = window.memory;
    return window.memory;
  }
  reportStoreError(kErrAllEmsLocked);
  return nullptr;
}

// ---- Swap file ----

long long slotOffset(uint32_t slot) {
  return static_cast<long long>(slot - 1) * kBufferBytes;
}

bool writeSlot(uint32_t slot, const uint8_t* memory) {
  long long offset = slotOffset(slot);
  return fileSeek(vm.swapFile, offset, SeekFrom::Start) == offset &&
         fileWrite(vm.swapFile, memory, kBufferBytes) == kBufferBytes;
}

bool readSlot(uint32_t slot, uint8_t* memory) {
  long long offset = slotOffset(slot);
  return fileSeek(vm.swapFile, offset, SeekFrom::Start) == offset &&
         fileRead(vm.swapFile, memory, kBufferBytes) == kBufferBytes;
}

// Appends blocks of zeros; a failed write marks the disk full and only the
// blocks written count.
bool growSwapFile(int slots) {
  static const uint8_t zeros[kBufferBytes] = {};
  for (int i = 0; i < slots; ++i) {
    if (!writeSlot(static_cast<uint32_t>(vm.swapSlots + 1), zeros)) {
      vm.diskFull = true;
      return false;
    }
    ++vm.swapSlots;
  }
  return true;
}

void closeSwapFile() {
  if (vm.swapFile != kNoFile) fileClose(vm.swapFile);
  if (!vm.swapPath.empty()) fileDelete(vm.swapPath);
  vm.swapFile = kNoFile;
  vm.swapPath.clear();
  setEmergencyRemoval({});
}

// Up to 12 resident buffers become the frames, each still holding its own
// buffer, which moves to the swap file's slots 1..k: other buffers from the
// lowest number upward, then store pages from the highest downward. The
// leftover block is too small for a frame.
int chooseFrameBuffers(int chosen[kMaxSwapFrames]) {
  int count = 0;
  auto consider = [&](int number) {
    const BufferEntry& entry = vmTable[number];
    if (count < kMaxSwapFrames && (entry.flags & kBufferResident) &&
        !(vm.leftover != 0 && entry.place == vm.leftover))
      chosen[count++] = number;
  };
  for (int number = vm.nextOther + 1; number <= kLastBufferNumber; ++number) consider(number);
  for (int number = vm.nextStore - 1; number >= 0; --number) consider(number);
  return count;
}

void makeSwapFrames(const int chosen[kMaxSwapFrames], int count) {
  for (int i = 0; i < count; ++i) {
    int number = chosen[i];
    BufferEntry& entry = vmTable[number];
    SwapFrame& frame = vm.frames[i];
    frame.segment = entry.place;
    frame.memory = entry.address;
    frame.buffer = number;
    frame.stamp = static_cast<uint16_t>(i + 1);
    // Not clean: its bytes exist only in the frame until written back.
    entry.flags = static_cast<uint8_t>((entry.flags & kBufferLocked) | kBufferSwap);
    entry.place = static_cast<uint32_t>(i + 1);
    vm.holder[number] = static_cast<int8_t>(i);
  }
  vm.frameCount = count;
  vm.stampCounter = static_cast<uint16_t>(count);
  vm.swapSlotsUsed = count;
}

// The file and its frames, made on first need. False after an error other
// than a file that cannot be made (that one marks the disk full, and the
// caller reports that no slot can be had).
bool createSwapFile() {
  std::string path = uniqueTempFile(vm.settings.swapDirectory, "TXS");
  if (path.empty()) {
    vm.diskFull = true;
    return true;
  }
  vm.swapPath = path;
  // A process killed by a signal still takes its swap file with it.
  setEmergencyRemoval(path);
  vm.swapFile = fileOpen(path, FileAccess::ReadWrite);
  if (vm.swapFile == kNoFile) {
    closeSwapFile();
    vm.diskFull = true;
    return true;
  }
  int chosen[kMaxSwapFrames];
  int count = chooseFrameBuffers(chosen);
  if (count < kMinSwapFrames) {
    closeSwapFile();   // the next need tries again
    reportStoreError(kErrNoConventionalMemory);
    return false;
  }
  makeSwapFrames(chosen, count);
  growSwapFile(count);   // reserves the converted buffers' slots
  return true;
}

// The next slot (from 1), or 0 after reporting the error.
uint32_t takeSwapSlot() {
  if (vm.swapFile == kNoFile && !vm.diskFull && !createSwapFile()) return 0;
  if (vm.swapSlotsUsed >= vm.swapSlots && (vm.diskFull || !growSwapFile(1))) {
    reportStoreError(kErrNoTextSpace);
    return 0;
  }
  return static_cast<uint32_t>(++vm.swapSlotsUsed);
}

// Renumbers the stamps 0..k-1 in order of last use, `newest` last, so that
// the least recently used frame stays the first to go.
void renumberStamps(int newest) {
  int order[kMaxSwapFrames];
  int count = 0;
  for (int f = 0; f < vm.frameCount; ++f)
    if (f != newest) order[count++] = f;
  std::stable_sort(order, order + count,
                   [](int a, int b) { return vm.frames[a].stamp < vm.frames[b].stamp; });
  order[count++] = newest;
  for (int i = 0; i < count; ++i) vm.frames[order[i]].stamp = static_cast<uint16_t>(i);
  vm.stampCounter = static_cast<uint16_t>(count - 1);
}

void stampFrame(int f) {
  if (vm.stampCounter >= kLastStamp) {
    renumberStamps(f);
    return;
  }
  vm.frames[f].stamp = ++vm.stampCounter;
}

// Brings a swap buffer into the least recently used frame that is neither
// locked nor the current record's. Gives the frame, or kNone after an error.
int loadIntoFrame(int number, bool readOnly) {
  int victim = kNone;
  for (int f = 0; f < vm.frameCount; ++f) {
    const SwapFrame& frame = vm.frames[f];
    if (isLocked(frame.buffer) || holdsCurrentRecord(frame.segment, kBlockParagraphs)) continue;
    if (victim == kNone || frame.stamp < vm.frames[victim].stamp) victim = f;
  }
  if (victim == kNone) {
    reportStoreError(kErrAllBuffersLocked);
    return kNone;
  }
  SwapFrame& frame = vm.frames[victim];
  if (frame.buffer != kNone) {
    BufferEntry& old = vmTable[frame.buffer];
    if (!(old.flags & kBufferClean)) {
      if (!writeSlot(old.place, frame.memory)) {
        reportStoreError(kErrSwapFile);
        return kNone;
      }
      ++vm.swapWrites;
    }
    vm.holder[frame.buffer] = kNone;
    frame.buffer = kNone;
  }
  BufferEntry& entry = vmTable[number];
  if (!readSlot(entry.place, frame.memory)) {
    reportStoreError(kErrSwapFile);
    return kNone;
  }
  ++vm.swapReads;
  frame.buffer = number;
  vm.holder[number] = static_cast<int8_t>(victim);
  entry.address = frame.memory;
  if (readOnly) entry.flags |= kBufferClean;
  return victim;
}

uint8_t* swapAddress(int number, bool readOnly) {
  int f = vm.holder[number];
  if (f == kNone) {
    f = loadIntoFrame(number, readOnly);
    if (f == kNone) return nullptr;
  }
  if (!readOnly) vmTable[number].flags &= static_cast<uint8_t>(~kBufferClean);
  stampFrame(f);
  return vm.frames[f].memory;
}

uint8_t* addressOf(int number, bool readOnly) {
  if (!vm.started || !isAllocated(number)) {
    reportStoreError(kErrBadAddress);
    return nullptr;
  }
  const BufferEntry& entry = vmTable[number];
  if (entry.flags & kBufferResident) return entry.address;
  if (entry.flags & kBufferEms) return emsAddress(number);
  if (entry.flags & kBufferSwap) return swapAddress(number, readOnly);
  reportStoreError(kErrBadAddress);
  return nullptr;
}

// Storage for a new buffer in the given order of the three places. False
// after an error (reported).
enum class Placement { StorePage, OtherBuffer };

bool placeBuffer(BufferEntry& entry, Placement placement) {
  if (placement == Placement::StorePage) {
    if (Segment block = takeConventionalBlock()) {
      entry = {kBufferResident, block, segmentPointer(block)};
      return true;
    }
    if (uint32_t page = takeEmsPage()) {
      entry = {kBufferEms, page, nullptr};
      return true;
    }
  } else {
    if (uint32_t page = takeEmsPage()) {
      entry = {kBufferEms, page, nullptr};
      return true;
    }
    if (Segment block = takeConventionalBlock()) {
      entry = {kBufferResident, block, segmentPointer(block)};
      return true;
    }
  }
  if (uint32_t slot = takeSwapSlot()) {
    entry = {kBufferSwap, slot, nullptr};
    return true;
  }
  return false;
}

}  // namespace

void setStoreErrorHandler(StoreErrorHandler handler) { errorHandler = handler; }

void reportStoreError(int code) {
  lastError = code;
  if (errorHandler != nullptr) errorHandler(code);
}

int lastStoreError() { return lastError; }

void clearStoreError() { lastError = 0; }

bool vmStart(const VmSettings& settings) {
  if (vm.started) vmRelease();
  resetState();
  vm.settings = settings;
  vm.started = true;
  probeEms();
  return true;
}

void vmRelease() {
  if (!vm.started) return;
  closeSwapFile();
  for (const EmsHandleRecord& record : vm.emsHandles) emsRelease(record.handle);
  for (Segment block : vm.dosBlocks) dosFree(block);
  resetState();
}

bool vmStarted() { return vm.started; }

int newStorePage() {
  if (!vm.started) {
    reportStoreError(kErrBadAddress);
    return -1;
  }
  if (vm.nextStore > vm.nextOther) {
    reportStoreError(kErrStoreFull);
    return -1;
  }
  int number = vm.nextStore;
  BufferEntry& entry = vmTable[number];
  if (!placeBuffer(entry, Placement::StorePage)) return -1;
  ++vm.nextStore;
  // DOS blocks come zeroed and new swap slots are zeros in the file; an
  // EMS page has to be mapped to be cleared.
  if (entry.flags & kBufferEms) {
    uint8_t* memory = emsAddress(number);
    if (memory == nullptr) {   // nothing is kept of the failed page
      --vm.nextStore;
      --vm.emsUsed;
      entry = BufferEntry{};
      return -1;
    }
    std::memset(memory, 0, kStorePageBytes);
  }
  return number;
}

int newBuffer() {
  if (!vm.started) {
    reportStoreError(kErrBadAddress);
    return -1;
  }
  if (vm.freeDepth > 0) return vm.freeStack[--vm.freeDepth];
  if (vm.nextOther < vm.nextStore) {
    reportStoreError(kErrStoreFull);
    return -1;
  }
  int number = vm.nextOther;
  if (!placeBuffer(vmTable[number], Placement::OtherBuffer)) return -1;
  --vm.nextOther;
  return number;
}

void releaseBuffer(int number) {
  if (!vm.started || !isAllocated(number)) return;
  vmTable[number].flags &= static_cast<uint8_t>(~(kBufferLocked | kBufferClean));
  // The leftover block is smaller than a buffer: it waits to be taken again
  // instead of coming back from the stack as a full one.
  if (number == vm.leftoverBuffer) {
    vm.leftoverTaken = false;
    return;
  }
  for (int i = 0; i < vm.freeDepth; ++i)
    if (vm.freeStack[i] == number) return;
  if (vm.freeDepth < kFreeStackSize) vm.freeStack[vm.freeDepth++] = number;
}

uint8_t* bufferAddress(int number) { return addressOf(number, false); }

uint8_t* bufferAddressReadOnly(int number) { return addressOf(number, true); }

void lockBuffer(int number) {
  if (vm.started && isAllocated(number)) vmTable[number].flags |= kBufferLocked;
}

void unlockBuffer(int number) {
  if (vm.started && isAllocated(number))
    vmTable[number].flags &= static_cast<uint8_t>(~kBufferLocked);
}

void setCurrentRecordSegment(Segment segment) { vm.currentRecord = segment; }

Segment bufferSegment(int number) {
  if (!vm.started || !isAllocated(number)) return 0;
  const BufferEntry& entry = vmTable[number];
  if (entry.flags & kBufferResident) return entry.place;
  int shown = vm.holder[number];
  if (shown == kNone) return 0;
  if (entry.flags & kBufferEms) return vm.windows[shown].segment;
  if (entry.flags & kBufferSwap) return vm.frames[shown].segment;
  return 0;
}

int takeLeftoverBuffer(uint32_t* paragraphs) {
  if (!vm.started || vm.leftover == 0 || vm.leftoverParagraphs < kMinLeftoverParagraphs ||
      vm.leftoverTaken)
    return -1;
  if (vm.leftoverBuffer == kNone) {
    if (vm.nextOther < vm.nextStore) {
      reportStoreError(kErrStoreFull);
      return -1;
    }
    int number = vm.nextOther--;
    vmTable[number] = {kBufferResident, vm.leftover, segmentPointer(vm.leftover)};
    vm.leftoverBuffer = number;
  }
  vm.leftoverTaken = true;
  if (paragraphs != nullptr) *paragraphs = vm.leftoverParagraphs;
  return vm.leftoverBuffer;
}

VmCounters vmCounters() {
  VmCounters counters;
  counters.storePages = vm.nextStore;
  counters.nextOther = vm.nextOther;
  counters.freeStackDepth = vm.freeDepth;
  counters.emsTotal = vm.emsTotal;
  counters.emsAllocated = vm.emsAllocated;
  counters.emsUsed = vm.emsUsed;
  counters.emsHandles = static_cast<int>(vm.emsHandles.size());
  counters.swapSlots = vm.swapSlots;
  counters.swapSlotsUsed = vm.swapSlotsUsed;
  counters.swapFrames = vm.frameCount;
  counters.conventionalExhausted = vm.conventionalExhausted;
  counters.diskFull = vm.diskFull;
  counters.swapReads = vm.swapReads;
  counters.swapWrites = vm.swapWrites;
  counters.stampCounter = vm.stampCounter;
  counters.swapPath = vm.swapPath;
  return counters;
}
