// Simulated expanded-memory manager.
//
// Logical pages live in host memory, allocated when first mapped (a page
// never mapped reads as zeros). The four physical pages are the 64 KB page
// frame of the simulated address space (platform/memory.cpp keeps it at
// segment E000). Mapping copies what a window shows back to its logical
// page and the new page in, so the cost of a mapping is two 16 KB copies,
// and data written through a stale pointer lands in whatever page the
// window shows now, as on the hardware.
#include "platform/ems.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr Segment kFrameSegment = 0xE000;     // where platform/memory.cpp keeps the frame
constexpr long kMaxKilobytes = 32L * 1024;    // the most a LIM 4.0 board could hold
constexpr int kWindowParagraphs = kEmsPageBytes / kParagraphBytes;

struct Handle {
  bool open = false;
  std::vector<std::unique_ptr<uint8_t[]>> pages;   // nullptr: never mapped, zeros
};

struct Window {
  int handle = 0;        // 0: shows no page
  int logicalPage = 0;
};

struct Manager {
  int totalPages = 0;
  int allocatedPages = 0;
  Handle handles[kEmsMaxHandles + 1];   // handle numbers 1..255
  Window windows[kEmsWindows];
  long mapCalls = 0;
};

Manager manager;
bool started = false;

// The manager starts from the setting the first time it is asked, as the
// real one was there before the program started; emsReset starts it anew.
void startOnFirstUse() {
  if (!started) emsReset();
}

long kilobytesFromEnvironment() {
  const char* text = std::getenv("TALYX_EMS_KB");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return 0;
  return value;
}

uint8_t* windowMemory(int physicalPage) {
  return segmentPointer(kFrameSegment + static_cast<Segment>(physicalPage) * kWindowParagraphs);
}

uint8_t* logicalPageMemory(Handle& handle, int logicalPage) {
  auto& page = handle.pages[static_cast<size_t>(logicalPage)];
  if (!page) page = std::make_unique<uint8_t[]>(kEmsPageBytes);   // value-initialised: zeros
  return page.get();
}

// Saves what a window shows into its logical page.
void writeBack(int physicalPage) {
  Window& window = manager.windows[physicalPage];
  if (window.handle == 0) return;
  Handle& handle = manager.handles[window.handle];
  std::memcpy(logicalPageMemory(handle, window.logicalPage), windowMemory(physicalPage),
              kEmsPageBytes);
}

}  // namespace

void emsReset(long kilobytes) {
  started = true;
  if (kilobytes == -1) kilobytes = kilobytesFromEnvironment();
  if (kilobytes < 0) kilobytes = 0;
  if (kilobytes > kMaxKilobytes) kilobytes = kMaxKilobytes;
  for (Handle& handle : manager.handles) {
    handle.open = false;
    handle.pages.clear();
  }
  for (Window& window : manager.windows) window = Window{};
  manager.totalPages = static_cast<int>(kilobytes / (kEmsPageBytes / 1024));
  manager.allocatedPages = 0;
  manager.mapCalls = 0;
}

bool emsPresent() {
  startOnFirstUse();
  return manager.totalPages > 0;
}

// The manager's own state (function 40h), not the result of the last call.
int emsStatus() { return emsPresent() ? kEmsOk : kEmsSoftwareFault; }

int emsVersion() { return emsPresent() ? 0x40 : 0; }

Segment emsPageFrame() { return emsPresent() ? kFrameSegment : 0; }

int emsTotalPages() {
  startOnFirstUse();
  return manager.totalPages;
}

int emsUnallocatedPages() {
  startOnFirstUse();
  return manager.totalPages - manager.allocatedPages;
}

int emsAllocate(int pages, int* handle) {
  if (!emsPresent() || handle == nullptr || pages < 0) return kEmsSoftwareFault;
  if (pages == 0) return kEmsZeroPages;
  if (pages > manager.totalPages) return kEmsTooFewTotalPages;
  if (pages > emsUnallocatedPages()) return kEmsTooFewFreePages;
  for (int number = 1; number <= kEmsMaxHandles; ++number) {
    Handle& candidate = manager.handles[number];
    if (candidate.open) continue;
    candidate.open = true;
    candidate.pages.resize(static_cast<size_t>(pages));
    manager.allocatedPages += pages;
    *handle = number;
    return kEmsOk;
  }
  return kEmsNoHandles;
}

int emsMapPage(int handle, int logicalPage, int physicalPage) {
  ++manager.mapCalls;
  if (!emsPresent()) return kEmsSoftwareFault;
  if (handle < 1 || handle > kEmsMaxHandles || !manager.handles[handle].open)
    return kEmsBadHandle;
  if (physicalPage < 0 || physicalPage >= kEmsWindows) return kEmsBadPhysicalPage;
  Handle& target = manager.handles[handle];
  if (logicalPage < 0 || static_cast<size_t>(logicalPage) >= target.pages.size())
    return kEmsBadLogicalPage;

  Window& window = manager.windows[physicalPage];
  if (window.handle == handle && window.logicalPage == logicalPage) return kEmsOk;
  writeBack(physicalPage);
  // The page may still be shown in another window; that window's bytes are
  // its newest state. Writes through both windows afterwards are not merged.
  for (int other = 0; other < kEmsWindows; ++other) {
    const Window& shown = manager.windows[other];
    if (other != physicalPage && shown.handle == handle && shown.logicalPage == logicalPage)
      writeBack(other);
  }
  std::memcpy(windowMemory(physicalPage), logicalPageMemory(target, logicalPage), kEmsPageBytes);
  window.handle = handle;
  window.logicalPage = logicalPage;
  return kEmsOk;
}

int emsRelease(int handle) {
  if (!emsPresent()) return kEmsSoftwareFault;
  if (handle < 1 || handle > kEmsMaxHandles || !manager.handles[handle].open)
    return kEmsBadHandle;
  Handle& released = manager.handles[handle];
  manager.allocatedPages -= static_cast<int>(released.pages.size());
  released.open = false;
  released.pages.clear();
  for (Window& window : manager.windows)
    if (window.handle == handle) window = Window{};
  return kEmsOk;
}

int emsHandleCount() {
  int count = 0;
  for (const Handle& handle : manager.handles) count += handle.open ? 1 : 0;
  return count;
}

long emsMapCalls() { return manager.mapCalls; }
