// Buffer numbers and where new buffers are placed.
#include <cstring>

#include "vm_fixture.h"

namespace vmtest {
namespace {

using VmAllocation = VmFixture;

// Both pools share one run of numbers, 0 to 2560, and use it from opposite ends. As pages start at
// 0, storePages is also the number of the next page, while nextOther is the number that the next
// other buffer will get.
TEST_F(VmAllocation, StorePagesCountUpAndOtherBuffersDown) {
  start({});
  EXPECT_EQ(newStorePage(), 0);
  EXPECT_EQ(newBuffer(), 2560);
  EXPECT_EQ(newStorePage(), 1);
  EXPECT_EQ(newBuffer(), 2559);
  VmCounters counters = vmCounters();
  EXPECT_EQ(counters.storePages, 2);
  EXPECT_EQ(counters.nextOther, 2558);
  EXPECT_EQ(lastStoreError(), 0);
}

// For a resident buffer both access calls hand out the table's pointer unchanged, so that pointer
// and the segment in place must always describe the same memory.
TEST_F(VmAllocation, AResidentBufferIsReachedThroughTheTable) {
  start({});
  int page = newStorePage();
  ASSERT_EQ(storageOf(page), kBufferResident);
  EXPECT_EQ(vmTable[page].address, segmentPointer(vmTable[page].place));
  EXPECT_EQ(bufferAddress(page), vmTable[page].address);
  EXPECT_EQ(bufferAddressReadOnly(page), vmTable[page].address);
}

// Each step: which pool is asked, and where the buffer must land.
struct PlacementStep {
  bool storePage;
  uint8_t storage;
};

void runPlacement(const std::vector<PlacementStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    int number = steps[i].storePage ? newStorePage() : newBuffer();
    ASSERT_GE(number, 0) << "step " << i << " error " << lastStoreError();
    // The mask drops other flag bits, such as the lock, so that only the kind of storage is
    // compared.
    EXPECT_EQ(vmTable[number].flags & (kBufferResident | kBufferEms | kBufferSwap),
              steps[i].storage)
        << "step " << i;
  }
}

TEST_F(VmAllocation, OtherBuffersPreferEmsAndStorePagesConventionalMemory) {
  start({blocks(6), emsPages(3)});
  runPlacement({
      {false, kBufferEms},        // EMS first for other buffers
      {true, kBufferResident},    // conventional first for store pages
      {false, kBufferEms},
      {false, kBufferEms},
      {false, kBufferResident},   // EMS used up
      {true, kBufferResident},
      {true, kBufferResident},
      {true, kBufferResident},
      {true, kBufferResident},    // sixth block: conventional memory used up
      {true, kBufferSwap},
      {false, kBufferSwap},
  });
  VmCounters counters = vmCounters();
  EXPECT_TRUE(counters.conventionalExhausted);
  EXPECT_EQ(counters.emsUsed, 3);
  // Six frames for six conventional blocks: once a buffer has to go to the swap file, the full
  // blocks serve as its frames.
  EXPECT_EQ(counters.swapFrames, 6);
}

TEST_F(VmAllocation, StorePagesGoToEmsOnceConventionalMemoryIsGone) {
  start({blocks(2), emsPages(2)});
  runPlacement({
      {true, kBufferResident},
      {true, kBufferResident},
      {true, kBufferEms},
      {true, kBufferEms},
  });
}

TEST_F(VmAllocation, NoEmsPagesThroughConventionalMemoryAndSwapOnly) {
  start({blocks(5), emsPages(16), /*noEms=*/true});
  // Taken before any buffer is placed, so that the comparison at the end shows that neither
  // placing nor reaching a buffer mapped an EMS page.
  long mapCalls = emsMapCalls();
  std::vector<PlacementStep> steps(5, {false, kBufferResident});
  steps.push_back({false, kBufferSwap});
  steps.push_back({true, kBufferSwap});
  runPlacement(steps);
  // One of each sort: 2560 is the first resident buffer, 2555 the sixth and so the first one in
  // the swap file, and 0 the store page there.
  for (int number : {2560, 2555, 0}) ASSERT_NE(bufferAddress(number), nullptr);
  VmCounters counters = vmCounters();
  EXPECT_EQ(counters.emsTotal, 0);
  EXPECT_EQ(counters.emsHandles, 0);
  EXPECT_EQ(emsHandleCount(), 0);
  EXPECT_EQ(emsMapCalls(), mapCalls);
}

TEST_F(VmAllocation, ANewStorePageIsZeroedWhereverItLives) {
  start({blocks(4), emsPages(1)});
  for (int i = 0; i < 4; ++i) ASSERT_GE(newStorePage(), 0);
  for (int i = 0; i < 3; ++i) {
    int page = newStorePage();   // EMS, then two swap slots
    ASSERT_GE(page, 0);
    // The read-only call has to map the EMS page or bring in the swap slot first, so this checks
    // the bytes that a caller really gets.
    const uint8_t* p = bufferAddressReadOnly(page);
    ASSERT_NE(p, nullptr);
    for (int b = 0; b < kStorePageBytes; ++b) ASSERT_EQ(p[b], 0) << "page " << page;
  }
}

TEST_F(VmAllocation, ReleasedNumbersComeBackWithTheirStorage) {
  start({blocks(16)});
  std::vector<int> numbers;
  for (int i = 0; i < 12; ++i) numbers.push_back(newBuffer());
  // Locked to show that a release also takes the lock off. Otherwise the next owner of the number
  // would get a buffer locked by someone else.
  lockBuffer(numbers[0]);
  uint32_t placeOfFirst = vmTable[numbers[0]].place;
  // The twelve numbers run from 2560 to 2549. Eleven are released, but the stack holds ten, so
  // numbers[10] is not remembered. When the ten have come back, counting goes on below
  // numbers[11], at 2548.
  for (int i = 0; i < 11; ++i) releaseBuffer(numbers[i]);
  EXPECT_EQ(vmCounters().freeStackDepth, kFreeStackSize);
  EXPECT_EQ(vmTable[numbers[0]].flags & kBufferLocked, 0);

  // Last released first; the eleventh (numbers[10]) found the stack full.
  for (int i = 9; i >= 0; --i) EXPECT_EQ(newBuffer(), numbers[i]);
  EXPECT_EQ(vmTable[numbers[0]].place, placeOfFirst);
  EXPECT_EQ(newBuffer(), numbers[11] - 1);
  EXPECT_EQ(vmCounters().freeStackDepth, 0);
}

// The second release must change nothing: a number that lay on the stack twice would give the same
// buffer to two owners.
TEST_F(VmAllocation, ReleasingTwiceDoesNotGiveANumberTwice) {
  start({});
  int a = newBuffer();
  releaseBuffer(a);
  releaseBuffer(a);
  EXPECT_EQ(vmCounters().freeStackDepth, 1);
  EXPECT_EQ(newBuffer(), a);
  EXPECT_NE(newBuffer(), a);
}

TEST_F(VmAllocation, ThePoolsMeetingIsStoreFull) {
  start({dosDefaultKilobytes()});
  // Taking turns lets the pools meet in the middle: the pages get 0 to 1280 and the other buffers
  // 2560 down to 1281, which leaves no number between them.
  for (int i = 0; i < kBufferCount; ++i) {
    int number = (i % 2 == 0) ? newStorePage() : newBuffer();
    ASSERT_GE(number, 0) << i << " error " << lastStoreError();
    ASSERT_EQ(storageOf(number), kBufferResident);   // the default arena holds them all
  }
  EXPECT_EQ(newStorePage(), -1);
  EXPECT_EQ(lastStoreError(), kErrStoreFull);
  clearStoreError();
  EXPECT_EQ(newBuffer(), -1);
  EXPECT_EQ(lastStoreError(), kErrStoreFull);
  // A released number is still there to be had.
  releaseBuffer(1280);
  // 1280 was given out as a store page, yet newBuffer() gets it: released numbers are not kept
  // apart by pool.
  EXPECT_EQ(newBuffer(), 1280);
}

TEST_F(VmAllocation, TheLastNumberGoesToWhicheverPoolAsksFirst) {
  start({dosDefaultKilobytes()});
  for (int i = 0; i < 2000; ++i) ASSERT_GE(newStorePage(), 0);
  // The pages hold 0 to 1999 and these buffers 2560 down to 2001, so 2000 is the only number left.
  for (int i = 0; i < 560; ++i) ASSERT_GE(newBuffer(), 0);
  EXPECT_EQ(newBuffer(), 2000);
  EXPECT_EQ(newStorePage(), -1);
  EXPECT_EQ(lastStoreError(), kErrStoreFull);
}

TEST_F(VmAllocation, EmsHandlesTakeHalfOfWhatIsLeftWhileThatIsMoreThanEight) {
  start({blocks(8), emsPages(20)});
  // After each buffer: handles held and pages allocated to them.
  struct Step {
    int handles, allocated;
  };
  std::vector<Step> expected;
  // A further handle is opened only when the pages of the earlier ones are used up. The 11th
  // buffer finds 10 pages left, more than eight, and takes 5. The 16th finds 5 left and takes them
  // all.
  for (int i = 1; i <= 20; ++i) {
    if (i <= 10) expected.push_back({1, 10});        // 20 left: half
    else if (i <= 15) expected.push_back({2, 15});   // 10 left: half
    else expected.push_back({3, 20});                // 5 left: all
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    int number = newBuffer();
    ASSERT_EQ(storageOf(number), kBufferEms) << i;
    VmCounters counters = vmCounters();
    EXPECT_EQ(counters.emsHandles, expected[i].handles) << i;
    EXPECT_EQ(counters.emsAllocated, expected[i].allocated) << i;
  }
  // With no EMS page left, the 21st buffer goes to conventional memory, and no fourth handle is
  // opened.
  EXPECT_EQ(storageOf(newBuffer()), kBufferResident);
  EXPECT_EQ(emsHandleCount(), 3);
}

TEST_F(VmAllocation, TooFewEmsPagesTakesWhatTheManagerStillHas) {
  struct Case {
    int heldElsewhere;       // pages another program takes after the start
    int expectedEmsBuffers;  // then also the shrunken emsTotal
  };
  // With 7 pages held elsewhere, the first buffer asks for half of the 10 counted at the start,
  // but only 3 are there. These are taken and emsTotal drops to 3, so later buffers do not ask
  // again. With all 10 held it drops to 0. Neither case counts as a store error.
  for (Case c : {Case{7, 3}, Case{10, 0}, Case{0, 10}}) {
    SCOPED_TRACE(c.heldElsewhere);
    start({blocks(16), emsPages(10)});
    ASSERT_EQ(vmCounters().emsTotal, 10);
    int other = 0;
    if (c.heldElsewhere > 0) {
      ASSERT_EQ(emsAllocate(c.heldElsewhere, &other), kEmsOk);
    }
    int emsBuffers = 0;
    for (int i = 0; i < 12; ++i) emsBuffers += storageOf(newBuffer()) == kBufferEms ? 1 : 0;
    EXPECT_EQ(emsBuffers, c.expectedEmsBuffers);
    VmCounters counters = vmCounters();
    EXPECT_EQ(counters.emsTotal, c.expectedEmsBuffers);
    EXPECT_EQ(counters.emsAllocated, c.expectedEmsBuffers);
    EXPECT_EQ(lastStoreError(), 0);
    if (other != 0) emsRelease(other);
  }
}

TEST_F(VmAllocation, TheLeftoverBlockIsGivenOutOnce) {
  start({blocks(4, 5), emsPages(1)});   // 320 paragraphs left when the blocks are gone
  uint32_t paragraphs = 0;
  EXPECT_EQ(takeLeftoverBuffer(&paragraphs), -1);   // conventional memory not used up yet
  for (int i = 0; i < 5; ++i) ASSERT_GE(newStorePage(), 0);   // the fifth in EMS
  ASSERT_TRUE(vmCounters().conventionalExhausted);
  int leftover = takeLeftoverBuffer(&paragraphs);
  ASSERT_GE(leftover, 0);
  // This buffer is shorter than a full one, so the caller has to keep to the size it is told: 320
  // paragraphs of 16 bytes are 5120 bytes.
  EXPECT_EQ(paragraphs, 320u);
  EXPECT_EQ(storageOf(leftover), kBufferResident);
  EXPECT_EQ(bufferAddress(leftover), segmentPointer(vmTable[leftover].place));
  EXPECT_EQ(takeLeftoverBuffer(&paragraphs), -1);

  // The swap frames are made from the four full blocks only.
  ASSERT_EQ(storageOf(newStorePage()), kBufferSwap);
  EXPECT_EQ(vmCounters().swapFrames, 4);
  EXPECT_EQ(storageOf(leftover), kBufferResident);

  // Released, it is not handed out as a full buffer, only as itself again.
  releaseBuffer(leftover);
  // It stays off the free stack because numbers from there are given out as full buffers, and the
  // new owner would write past the 320 paragraphs.
  EXPECT_EQ(vmCounters().freeStackDepth, 0);
  EXPECT_NE(newBuffer(), leftover);
  EXPECT_EQ(takeLeftoverBuffer(&paragraphs), leftover);
}

TEST_F(VmAllocation, ALeftoverOfFewerThanTwentyParagraphsIsNoBuffer) {
  start({blocks(5, 1)});   // 64 paragraphs beyond the blocks
  ASSERT_NE(dosAllocate(50), 0u);   // the loader leaves 14 of them
  // Five blocks serve five pages. The sixth request finds conventional memory used up, and this is
  // when the remaining 14 paragraphs are taken.
  for (int i = 0; i < 6; ++i) ASSERT_GE(newStorePage(), 0);
  ASSERT_TRUE(vmCounters().conventionalExhausted);
  uint32_t paragraphs = 0;
  EXPECT_EQ(takeLeftoverBuffer(&paragraphs), -1);
  EXPECT_EQ(dosLargestFree(), 0u);   // it was taken all the same, to be freed at exit
}

TEST_F(VmAllocation, BadNumbersFailWithoutHarm) {
  start({});
  int page = newStorePage();
  // The page is number 0, so 1, 5 and 2000 lie in the range but have not been given out, while -1
  // and kBufferCount lie outside it. None may reach the free stack, or it would later be handed
  // out as a buffer.
  for (int number : {-1, kBufferCount, 5, 2000, page + 1}) {
    // Cleared each time, so that the error seen below belongs to this number and not to the one
    // before.
    clearStoreError();
    EXPECT_EQ(bufferAddress(number), nullptr) << number;
    EXPECT_EQ(lastStoreError(), kErrBadAddress) << number;
    EXPECT_EQ(bufferAddressReadOnly(number), nullptr) << number;
    releaseBuffer(number);
    lockBuffer(number);
    unlockBuffer(number);
  }
  EXPECT_EQ(vmCounters().freeStackDepth, 0);
  EXPECT_NE(bufferAddress(page), nullptr);
}

// Without a start the calls fail with the same -1 or nullptr as in any other failure, so callers
// can treat both alike.
TEST_F(VmAllocation, NothingIsGivenBeforeTheStart) {
  vmRelease();
  EXPECT_FALSE(vmStarted());
  EXPECT_EQ(newBuffer(), -1);
  EXPECT_EQ(newStorePage(), -1);
  EXPECT_EQ(bufferAddress(0), nullptr);
  EXPECT_EQ(takeLeftoverBuffer(nullptr), -1);
}

TEST_F(VmAllocation, ReleaseGivesEverythingBackAndAllowsARestart) {
  start({blocks(4), emsPages(4)});
  // Four EMS pages and four blocks hold eight buffers, and the other four go to the swap file. All
  // three kinds of storage are thus in use when everything is released.
  for (int i = 0; i < 12; ++i) ASSERT_GE(newBuffer(), 0) << lastStoreError();
  ASSERT_FALSE(swapFiles().empty());
  ASSERT_GT(emsHandleCount(), 0);
  vmRelease();
  EXPECT_FALSE(vmStarted());
  EXPECT_TRUE(swapFiles().empty());
  EXPECT_EQ(emsHandleCount(), 0);
  EXPECT_EQ(emsUnallocatedPages(), 4);
  EXPECT_EQ(dosBlockCount(), 0u);
  vmRelease();   // twice is harmless

  VmSettings settings;
  settings.swapDirectory = dir_;
  ASSERT_TRUE(vmStart(settings));
  // Numbering begins again at both ends, and the swap path stays empty as long as no buffer has
  // needed the file.
  EXPECT_EQ(newStorePage(), 0);
  EXPECT_EQ(newBuffer(), 2560);
  EXPECT_EQ(vmCounters().emsTotal, 4);
  EXPECT_EQ(vmCounters().swapPath, "");
}

TEST_F(VmAllocation, ErrorsReachTheInstalledHandler) {
  // Static, so that the lambda can reach it without a capture. It is emptied first because it
  // would keep its contents if the test ran again in the same process.
  static std::vector<int> seen;
  seen.clear();
  setStoreErrorHandler([](int code) { seen.push_back(code); });
  start({});
  bufferAddress(77);
  reportStoreError(kErrNoTextSpace);
  // Without a handler an error is only remembered, so kErrEmm shows in lastStoreError() but not in
  // the list.
  setStoreErrorHandler(nullptr);
  reportStoreError(kErrEmm);
  EXPECT_EQ(seen, (std::vector<int>{kErrBadAddress, kErrNoTextSpace}));
  EXPECT_EQ(lastStoreError(), kErrEmm);
  clearStoreError();
  EXPECT_EQ(lastStoreError(), 0);
}

}  // namespace
}  // namespace vmtest
