// Making buffers addressable: EMS windows, swap frames, locks, the current
// record and the swap file.
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "vm_fixture.h"

namespace vmtest {
namespace {

using VmPaging = VmFixture;

uint8_t* emsWindow(int w) {
  return segmentPointer(emsPageFrame() + static_cast<Segment>(w) * 0x400);
}

int windowShowing(int number) {
  for (int w = 0; w < kEmsWindows; ++w)
    if (vmTable[number].address == emsWindow(w)) return w;
  return -1;
}

TEST_F(VmPaging, DataSurvivesPagingThroughAllThreeStorages) {
  start({blocks(8), emsPages(6)});
  std::vector<int> numbers;
  for (int i = 0; i < 30; ++i) {
    int number = (i % 3 == 0) ? newStorePage() : newBuffer();
    ASSERT_GE(number, 0) << i << " error " << lastStoreError();
    numbers.push_back(number);
  }
  int counts[3] = {};
  for (int number : numbers) {
    uint8_t storage = storageOf(number);
    counts[storage == kBufferResident ? 0 : storage == kBufferEms ? 1 : 2]++;
  }
  // Six EMS pages; the eight blocks all became frames; the rest are slots.
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 6);
  EXPECT_EQ(counts[2], 24);
  EXPECT_EQ(vmCounters().swapFrames, 8);

  for (int number : numbers) ASSERT_TRUE(writePattern(number, 1)) << number;
  long mapCalls = emsMapCalls();
  for (int number : numbers) EXPECT_TRUE(hasPattern(number, 1));
  std::vector<int> backward(numbers.rbegin(), numbers.rend());
  for (int number : backward) EXPECT_TRUE(hasPattern(number, 1));
  for (size_t i = 0; i < numbers.size(); ++i)   // a stride through the list, writing
    EXPECT_TRUE(hasPattern(numbers[(i * 7) % numbers.size()], 1, /*readOnly=*/false));
  EXPECT_GT(emsMapCalls(), mapCalls);

  // A second pattern written after the thrash replaces the first everywhere.
  for (int number : backward) ASSERT_TRUE(writePattern(number, 2));
  for (int number : numbers) EXPECT_TRUE(hasPattern(number, 2));
  VmCounters counters = vmCounters();
  EXPECT_GT(counters.swapWrites, 0);
  EXPECT_GT(counters.swapReads, 0);
  EXPECT_EQ(lastStoreError(), 0);
}

TEST_F(VmPaging, AnEmsHitCostsNoManagerCallAndAMissOne) {
  start({blocks(8), emsPages(8)});
  int numbers[5];
  for (int& number : numbers) number = newBuffer();
  for (int number : numbers) ASSERT_EQ(storageOf(number), kBufferEms);

  // The windows are taken in turn: five buffers on four windows push out
  // the first, and only it.
  long calls = emsMapCalls();
  for (int i = 0; i < 4; ++i) ASSERT_NE(bufferAddress(numbers[i]), nullptr);
  EXPECT_EQ(emsMapCalls(), calls + 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(windowShowing(numbers[i]), i);
  ASSERT_NE(bufferAddress(numbers[4]), nullptr);
  EXPECT_EQ(windowShowing(numbers[4]), 0);
  calls = emsMapCalls();
  for (int i = 1; i < 5; ++i) ASSERT_NE(bufferAddress(numbers[i]), nullptr);
  EXPECT_EQ(emsMapCalls(), calls);
  ASSERT_NE(bufferAddress(numbers[0]), nullptr);
  EXPECT_EQ(emsMapCalls(), calls + 1);
  EXPECT_EQ(windowShowing(numbers[0]), 1);
}

TEST_F(VmPaging, LockedWindowsAreSkippedAndAllLockedIsError2) {
  start({blocks(8), emsPages(8)});
  int numbers[5];
  for (int& number : numbers) number = newBuffer();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(writePattern(numbers[i], 3));
    lockBuffer(numbers[i]);
  }
  EXPECT_EQ(bufferAddress(numbers[4]), nullptr);
  EXPECT_EQ(lastStoreError(), kErrAllEmsLocked);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(hasPattern(numbers[i], 3));

  clearStoreError();
  unlockBuffer(numbers[2]);
  ASSERT_TRUE(writePattern(numbers[4], 3));
  EXPECT_EQ(windowShowing(numbers[4]), 2);
  for (int number : numbers) EXPECT_TRUE(hasPattern(number, 3));
  EXPECT_EQ(lastStoreError(), 0);
}

TEST_F(VmPaging, AStorePageThatCannotBeClearedIsNotKept) {
  start({blocks(1), emsPages(8)});
  ASSERT_EQ(newStorePage(), 0);
  for (int i = 0; i < 4; ++i) {
    int number = newBuffer();
    ASSERT_NE(bufferAddress(number), nullptr);
    lockBuffer(number);
  }
  EXPECT_EQ(newStorePage(), -1);
  EXPECT_EQ(lastStoreError(), kErrAllEmsLocked);
  EXPECT_EQ(vmCounters().storePages, 1);
  EXPECT_EQ(vmCounters().emsUsed, 4);

  clearStoreError();
  unlockBuffer(2560);
  EXPECT_EQ(newStorePage(), 1);
  EXPECT_EQ(storageOf(1), kBufferEms);
}

TEST_F(VmPaging, TheCurrentRecordsWindowIsNotReused) {
  start({blocks(8), emsPages(8)});
  std::vector<int> numbers;
  for (int i = 0; i < 6; ++i) numbers.push_back(newBuffer());
  int held = numbers[0];
  ASSERT_TRUE(writePattern(held, 4));
  int w = windowShowing(held);
  ASSERT_GE(w, 0);
  uint8_t* record = vmTable[held].address + 48;
  setCurrentRecordSegment(emsPageFrame() + static_cast<Segment>(w) * 0x400 + 3);

  for (int round = 0; round < 5; ++round)
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_TRUE(writePattern(numbers[i], round));
  EXPECT_EQ(record[0], patternByte(held, 48, 4));   // the pointer still shows the record
  long calls = emsMapCalls();
  EXPECT_TRUE(hasPattern(held, 4));
  EXPECT_EQ(emsMapCalls(), calls);

  setCurrentRecordSegment(0);
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_TRUE(writePattern(numbers[i], 9));
  calls = emsMapCalls();
  EXPECT_TRUE(hasPattern(held, 4));   // its window was taken at last
  EXPECT_EQ(emsMapCalls(), calls + 1);
}

TEST_F(VmPaging, TwelveLockedFramesLeaveNoRoomForAThirteenth) {
  start({blocks(12)});
  std::vector<int> locked;
  for (int i = 0; i < 12; ++i) {
    locked.push_back(newBuffer());
    ASSERT_TRUE(writePattern(locked.back(), 5));
    lockBuffer(locked.back());
  }
  int thirteenth = newBuffer();
  ASSERT_GE(thirteenth, 0) << lastStoreError();
  ASSERT_EQ(storageOf(thirteenth), kBufferSwap);
  EXPECT_EQ(vmCounters().swapFrames, kMaxSwapFrames);
  for (int number : locked) {
    EXPECT_EQ(storageOf(number), kBufferSwap);
    EXPECT_NE(vmTable[number].flags & kBufferLocked, 0);   // the lock went along
  }

  EXPECT_EQ(bufferAddress(thirteenth), nullptr);
  EXPECT_EQ(lastStoreError(), kErrAllBuffersLocked);
  for (int number : locked) EXPECT_TRUE(hasPattern(number, 5));

  clearStoreError();
  unlockBuffer(locked[7]);
  EXPECT_TRUE(writePattern(thirteenth, 5));
  for (int number : locked) EXPECT_TRUE(hasPattern(number, 5));
}

TEST_F(VmPaging, AtMostTwelveFramesAreMade) {
  start({blocks(20)});
  for (int i = 0; i < 21; ++i) ASSERT_GE(newBuffer(), 0);
  VmCounters counters = vmCounters();
  EXPECT_EQ(counters.swapFrames, kMaxSwapFrames);
  EXPECT_EQ(counters.swapSlotsUsed, kMaxSwapFrames + 1);
  // The lowest numbers became frames; the eight highest stay resident.
  for (int number = 2560; number > 2552; --number) EXPECT_EQ(storageOf(number), kBufferResident);
  EXPECT_EQ(storageOf(2552), kBufferSwap);
}

TEST_F(VmPaging, ALockedSwapBufferKeepsItsFrame) {
  start({blocks(4)});
  std::vector<int> numbers;
  for (int i = 0; i < 10; ++i) numbers.push_back(newBuffer());
  int held = numbers[6];   // a swap buffer from the start
  ASSERT_EQ(storageOf(held), kBufferSwap);
  ASSERT_TRUE(writePattern(held, 6));
  lockBuffer(held);
  uint8_t* pointer = bufferAddress(held);
  for (int round = 0; round < 3; ++round)
    for (int number : numbers)
      if (number != held) {
        ASSERT_TRUE(writePattern(number, round));
      }
  EXPECT_EQ(bufferAddress(held), pointer);
  EXPECT_EQ(pointer[100], patternByte(held, 100, 6));
}

TEST_F(VmPaging, AReadOnlyBufferIsNotWrittenBack) {
  start({blocks(4)});
  std::vector<int> numbers;
  for (int i = 0; i < 12; ++i) numbers.push_back(newBuffer());
  for (int number : numbers) ASSERT_TRUE(writePattern(number, 7));
  // Two read-only sweeps: after the first every frame holds a clean buffer.
  for (int number : numbers) ASSERT_TRUE(hasPattern(number, 7));
  long writes = vmCounters().swapWrites;
  long reads = vmCounters().swapReads;
  for (int number : numbers) ASSERT_TRUE(hasPattern(number, 7));
  EXPECT_EQ(vmCounters().swapWrites, writes);
  EXPECT_GT(vmCounters().swapReads, reads);

  // Writing to a buffer that came in read-only makes it count as modified.
  int last = numbers.back();
  ASSERT_NE(bufferAddressReadOnly(last), nullptr);
  bufferAddress(last)[0] ^= 0xFF;
  for (int number : numbers)
    if (number != last) {
      ASSERT_NE(bufferAddressReadOnly(number), nullptr);
    }
  EXPECT_EQ(vmCounters().swapWrites, writes + 1);
  EXPECT_EQ(bufferAddressReadOnly(last)[0], patternByte(last, 0, 7) ^ 0xFF);
}

TEST_F(VmPaging, TheCurrentRecordsFrameIsNotReused) {
  start({blocks(4)});
  int numbers[4];
  for (int& number : numbers) number = newBuffer();
  // The lowest number becomes frame 1, the first one to go by its stamp.
  int held = numbers[3];
  ASSERT_TRUE(writePattern(held, 8));
  Segment segment = vmTable[held].place;
  setCurrentRecordSegment(segment + 40);

  std::vector<int> others;
  for (int i = 0; i < 6; ++i) others.push_back(newBuffer());
  for (int round = 0; round < 4; ++round)
    for (int number : others) ASSERT_TRUE(writePattern(number, round));
  long reads = vmCounters().swapReads;
  EXPECT_TRUE(hasPattern(held, 8));
  EXPECT_EQ(vmCounters().swapReads, reads);

  // With the other three frames locked, nothing is left to reuse.
  for (int i = 0; i < 3; ++i) lockBuffer(numbers[i]);
  for (int i = 0; i < 3; ++i) ASSERT_NE(bufferAddress(numbers[i]), nullptr);
  // (each of those loads took one of the three free frames)
  EXPECT_EQ(bufferAddress(others[0]), nullptr);
  EXPECT_EQ(lastStoreError(), kErrAllBuffersLocked);
  setCurrentRecordSegment(0);
}

TEST_F(VmPaging, StampsAreRenumberedWithoutLosingTheOrderOfUse) {
  start({blocks(4)});
  for (int i = 0; i < 4; ++i) newBuffer();   // 2560..2557; 2557 becomes frame 1
  int fresh = newBuffer();
  ASSERT_EQ(storageOf(fresh), kBufferSwap);
  ASSERT_EQ(vmCounters().swapFrames, 4);

  // Frame 1 is now the least recently used, frame 4 the most. Frame 4 is
  // used until the counter stands at 0xFFFF; its next use renumbers.
  for (int number : {2557, 2558, 2559, 2560}) ASSERT_NE(bufferAddress(number), nullptr);
  while (vmCounters().stampCounter < 0xFFFF) ASSERT_NE(bufferAddress(2560), nullptr);
  ASSERT_NE(bufferAddress(2560), nullptr);
  EXPECT_EQ(vmCounters().stampCounter, 3);

  ASSERT_NE(bufferAddress(fresh), nullptr);   // pushes out 2557, not 2560
  long reads = vmCounters().swapReads;
  for (int number : {2558, 2559, 2560}) ASSERT_NE(bufferAddress(number), nullptr);
  EXPECT_EQ(vmCounters().swapReads, reads);
  ASSERT_NE(bufferAddress(2557), nullptr);
  EXPECT_EQ(vmCounters().swapReads, reads + 1);
  // That load pushed out `fresh`, the oldest use by then.
  for (int number : {2558, 2559, 2560, 2557}) ASSERT_NE(bufferAddress(number), nullptr);
  EXPECT_EQ(vmCounters().swapReads, reads + 1);
}

TEST_F(VmPaging, FewerThanFourFramesIsError21) {
  struct Case {
    uint32_t dosKb;
    long emsKb;          // one page exhausts conventional memory before the swap file
    bool takeLeftover;
    bool swapped;        // the store page that needs the swap file gets one
  };
  const Case cases[] = {
      {blocks(3), 0, false, false},
      {blocks(3, 15), emsPages(1), true, false},   // the leftover block is no frame
      {blocks(4), 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosKb);
    start({c.dosKb, c.emsKb});
    int resident = static_cast<int>(c.dosKb / 16);
    for (int i = 0; i < resident; ++i) ASSERT_GE(newStorePage(), 0);
    if (c.emsKb > 0) {
      ASSERT_EQ(storageOf(newStorePage()), kBufferEms);
    }
    if (c.takeLeftover) {
      ASSERT_GE(takeLeftoverBuffer(nullptr), 0);
    }
    int number = newStorePage();
    if (c.swapped) {
      ASSERT_GE(number, 0);
      EXPECT_EQ(storageOf(number), kBufferSwap);
      continue;
    }
    EXPECT_EQ(number, -1);
    EXPECT_EQ(lastStoreError(), kErrNoConventionalMemory);
    EXPECT_TRUE(swapFiles().empty());
    EXPECT_EQ(vmCounters().swapPath, "");
    clearStoreError();
    EXPECT_EQ(newBuffer(), -1);   // and again at the next need
    EXPECT_EQ(lastStoreError(), kErrNoConventionalMemory);
    for (int n = 0; n < resident; ++n) EXPECT_EQ(storageOf(n), kBufferResident);
  }
}

TEST_F(VmPaging, AMissingSwapDirectoryIsError5) {
  start({blocks(4)}, dir_ + "/not-there");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(writePattern(newBuffer(), 9));
  EXPECT_EQ(newBuffer(), -1);
  EXPECT_EQ(lastStoreError(), kErrNoTextSpace);
  EXPECT_TRUE(vmCounters().diskFull);
  clearStoreError();
  EXPECT_EQ(newStorePage(), -1);
  EXPECT_EQ(lastStoreError(), kErrNoTextSpace);
  for (int number = 2560; number > 2556; --number) EXPECT_TRUE(hasPattern(number, 9));
}

TEST_F(VmPaging, TheSwapFileGrowsOneSlotAtATimeAndGoesAtRelease) {
  start({blocks(4)});
  for (int i = 0; i < 4; ++i) newBuffer();
  EXPECT_TRUE(swapFiles().empty());   // made on first need only
  for (int i = 0; i < 3; ++i) ASSERT_GE(newBuffer(), 0);
  VmCounters counters = vmCounters();
  EXPECT_EQ(counters.swapSlots, 7);
  EXPECT_EQ(counters.swapSlotsUsed, 7);
  EXPECT_EQ(fileSizeOf(counters.swapPath), 7LL * kBufferBytes);
  std::vector<std::string> files = swapFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::string(pathName(counters.swapPath)), files[0]);

  vmRelease();
  EXPECT_TRUE(swapFiles().empty());
  EXPECT_EQ(fileOpenCount(), 0);
}

TEST_F(VmPaging, ASwapFileThatCannotBeUsedIsError34) {
  start({blocks(4)});
  std::vector<int> numbers;
  for (int i = 0; i < 6; ++i) numbers.push_back(newBuffer());
  fileCloseAll();   // the handle goes away under the virtual memory
  EXPECT_EQ(bufferAddress(numbers[5]), nullptr);
  EXPECT_EQ(lastStoreError(), kErrSwapFile);
  clearStoreError();
  EXPECT_NE(bufferAddress(numbers[0]), nullptr);   // still in its frame
  vmRelease();
  EXPECT_TRUE(swapFiles().empty());
}

}  // namespace
}  // namespace vmtest
