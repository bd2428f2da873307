// Simulated expanded-memory manager (LIM 3.0 services that the virtual
// memory uses): presence, status, version, page frame, unallocated pages,
// handles with pages, mapping a logical page into one of four windows.
//
// Owns the logical pages of every handle and the state of the four
// physical pages of the page frame, whose memory lies in the simulated
// address space (platform/memory.h). Mapping copies the page that a window
// showed back to its logical page and the new page in, so a pointer into a
// window shows other data once another page is mapped there, as on the
// real hardware. Its size comes from TALYX_EMS_KB; 0 or unset: no manager.
// The manager starts from that setting when it is first asked (every
// service but the counters goes through emsPresent or the page counts).
#pragma once

#include <cstdint>

#include "platform/memory.h"

constexpr int kEmsPageBytes = 16384;
constexpr int kEmsWindows = 4;
constexpr int kEmsMaxHandles = 255;   // the manager's own limit

// Manager status codes.
enum EmsStatus : int {
  kEmsOk = 0,
  kEmsSoftwareFault = 0x80,
  kEmsBadHandle = 0x83,
  kEmsNoHandles = 0x85,
  kEmsTooFewTotalPages = 0x87,   // more pages asked than the manager has
  kEmsTooFewFreePages = 0x88,    // more pages asked than are unallocated
  kEmsZeroPages = 0x89,
  kEmsBadLogicalPage = 0x8A,
  kEmsBadPhysicalPage = 0x8B,
};

// Starts a fresh manager with the given size in KB (a multiple of 16;
// -1: TALYX_EMS_KB). 0 removes the manager. Called at start and by tests.
void emsReset(long kilobytes = -1);

// Presence: the device name "EMMXXXX0" at offset 10 of the driver that
// interrupt 67h points to. Here: a manager of non-zero size exists.
bool emsPresent();
int emsStatus();
int emsVersion();                 // BCD, 0x40 for 4.0
Segment emsPageFrame();           // windows at F, F + 0x400, F + 0x800, F + 0xC00
int emsTotalPages();
int emsUnallocatedPages();
// Allocates `pages` logical pages to a new handle (status, handle out).
int emsAllocate(int pages, int* handle);
int emsMapPage(int handle, int logicalPage, int physicalPage);
int emsRelease(int handle);
int emsHandleCount();
// Counts of mapping calls, for tests and benchmarks.
long emsMapCalls();
