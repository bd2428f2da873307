// The simulated DOS arena and the simulated expanded-memory manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a std::string before the environment changes, because the pointer
  // from getenv may not survive setenv or unsetenv. A variable that was not set leaves old_
  // without a value, which the destructor takes to mean unset; one set to "" is kept as an empty
  // string and comes back as such.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

class DosMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { dosMemoryReset(64); }   // room for exactly 4 blocks of 16 KB
  void TearDown() override { dosMemoryReset(); }
};

TEST_F(DosMemoryTest, BlocksAreGivenUntilTheArenaIsFull) {
  EXPECT_EQ(dosLargestFree(), 4 * kBlockParagraphs);
  Segment blocks[4];
  for (Segment& block : blocks) {
    block = dosAllocate(kBlockParagraphs);
    ASSERT_NE(block, 0u);
  }
  EXPECT_EQ(dosAllocate(kBlockParagraphs), 0u);
  // After four whole blocks not even one paragraph is left, so the arena holds exactly its size
  // and no more.
  EXPECT_EQ(dosAllocate(1), 0u);
  EXPECT_EQ(dosLargestFree(), 0u);
  EXPECT_EQ(dosBlockCount(), 4u);
  // Each block starts where the one before it ended: no paragraph goes to bookkeeping between
  // blocks, or four of them would not fit in 64 KB.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(blocks[i], blocks[i - 1] + kBlockParagraphs);
}

// Counted from a, the blocks lie at 0, 100 and 200. Freeing a and c leaves a gap 0..99 and
// everything from 200 on. The requests for 50, 100 and 50 must then land at 0, 200 and 50.
TEST_F(DosMemoryTest, FirstFitTakesTheLowestGapThatIsLargeEnough) {
  Segment a = dosAllocate(100);
  Segment b = dosAllocate(100);
  Segment c = dosAllocate(100);
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(dosFree(a));
  ASSERT_TRUE(dosFree(c));
  EXPECT_EQ(dosAllocate(50), a);        // the gap before b
  EXPECT_EQ(dosAllocate(100), c);       // a's remaining 50 are too few
  EXPECT_EQ(dosAllocate(50), a + 50);
  // The live blocks now fill 0..299 without a hole, so the tail is the only gap.
  EXPECT_EQ(dosLargestFree(), 4 * kBlockParagraphs - 300);
}

TEST_F(DosMemoryTest, LargestFreeIsTheLargestGapNotTheSum) {
  Segment a = dosAllocate(1000);
  Segment b = dosAllocate(10);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(dosFree(a));
  // b occupies paragraphs 1000 to 1009, so the tail starts at 1010.
  EXPECT_EQ(dosLargestFree(), 4 * kBlockParagraphs - 1010);   // the tail beats the 1000 in front
  EXPECT_NE(dosAllocate(dosLargestFree()), 0u);
  // With the tail taken whole, the gap that a left in front becomes the largest.
  EXPECT_EQ(dosLargestFree(), 1000u);
}

TEST_F(DosMemoryTest, ABlockGivenAgainIsZeroed) {
  Segment a = dosAllocate(kBlockParagraphs);
  // Filling the block with a nonzero byte first makes sure that the zeros found later come from
  // the second allocation and not from untouched memory.
  std::memset(segmentPointer(a), 0xAB, kBlockParagraphs * kParagraphBytes);
  ASSERT_TRUE(dosFree(a));
  Segment again = dosAllocate(kBlockParagraphs);
  ASSERT_EQ(again, a);
  const uint8_t* p = segmentPointer(again);
  for (uint32_t i = 0; i < kBlockParagraphs * kParagraphBytes; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(DosMemoryTest, ImpossibleRequestsAreRefused) {
  Segment a = dosAllocate(10);
  EXPECT_EQ(dosAllocate(0), 0u);
  // Added to a start segment in 32 bits, this size would wrap round to a small end address. The
  // request must give 0, not a block that seems to fit.
  EXPECT_EQ(dosAllocate(0xFFFFFFFFu), 0u);
  // 0 is what dosAllocate returns on failure, so it must not count as a block here.
  EXPECT_FALSE(dosFree(0));
  EXPECT_FALSE(dosFree(a + 1));     // not the start of a block
  EXPECT_TRUE(dosFree(a));
  EXPECT_FALSE(dosFree(a));         // twice
}

TEST_F(DosMemoryTest, SegmentsMapToArenaAndFrameMemory) {
  Segment a = dosAllocate(2);
  uint8_t* p = segmentPointer(a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(segmentPointer(a + 1), p + kParagraphBytes);
  Segment arenaEnd = a + 4 * kBlockParagraphs;   // the arena starts at a
  // The arena's end is exclusive: the last paragraph has an address, and the one after it gives
  // null.
  EXPECT_NE(segmentPointer(arenaEnd - 1), nullptr);
  EXPECT_EQ(segmentPointer(arenaEnd), nullptr);
  EXPECT_EQ(segmentPointer(0), nullptr);

  emsReset(64);
  Segment frame = emsPageFrame();
  ASSERT_NE(frame, 0u);
  uint8_t* window0 = segmentPointer(frame);
  ASSERT_NE(window0, nullptr);
  // 0xC00 paragraphs of 16 bytes are 49152 bytes, three pages of 16 KB, so this is the start of
  // the fourth window.
  EXPECT_EQ(segmentPointer(frame + 0xC00), window0 + 3 * kEmsPageBytes);
  // 0x1000 paragraphs are 64 KB, the whole frame of four windows, so this segment is the first one
  // past it.
  EXPECT_EQ(segmentPointer(frame + 0x1000), nullptr);
  // The frame is not arena memory: filling the arena never touches it.
  EXPECT_TRUE(window0 + 4 * kEmsPageBytes <= p || window0 >= p + 64 * 1024);
  // The DosMemoryTest fixture resets only the arena, so the manager made in this test has to be
  // removed here.
  emsReset(0);
}

TEST_F(DosMemoryTest, ResetDropsEveryBlock) {
  ASSERT_NE(dosAllocate(kBlockParagraphs), 0u);
  // The reset comes while a block is still allocated: the block must be forgotten and the arena
  // take its new size, 32 KB or two blocks.
  dosMemoryReset(32);
  EXPECT_EQ(dosBlockCount(), 0u);
  EXPECT_EQ(dosArenaKilobytes(), 32u);
  EXPECT_EQ(dosLargestFree(), 2 * kBlockParagraphs);
}

TEST(DosMemorySize, TheDefaultHoldsEveryBufferAndTheLoader) {
  EXPECT_GE(dosDefaultKilobytes(), 2561u * 16 + 1000);
}

// A size of 0 makes dosMemoryReset look at the environment variable. Only a whole positive number
// counts; unset, empty, zero, negative or trailed by other characters, the setting gives way to
// the default.
TEST(DosMemorySize, TheSettingChoosesTheSize) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  const Case cases[] = {
      {"256", 256},
      {nullptr, dosDefaultKilobytes()},
      {"", dosDefaultKilobytes()},
      {"0", dosDefaultKilobytes()},
      {"12x", dosDefaultKilobytes()},
      {"-5", dosDefaultKilobytes()},
  };
  for (const Case& c : cases) {
    // The variable must be set before the reset reads it. The object lives for one pass of the
    // loop, so each case starts from the original environment.
    ScopedEnv env("TALYX_DOS_KB", c.value);
    dosMemoryReset(0);
    EXPECT_EQ(dosArenaKilobytes(), c.expected) << (c.value ? c.value : "(unset)");
  }
  dosMemoryReset(48);   // an explicit size wins over the setting
  EXPECT_EQ(dosArenaKilobytes(), 48u);
  dosMemoryReset();
}

class EmsTest : public ::testing::Test {
 protected:
  void SetUp() override { emsReset(8 * 16); }   // 8 pages
  void TearDown() override { emsReset(0); }

  // A window is 0x400 paragraphs of 16 bytes, or 16 KB, so window 2 starts 0x800 paragraphs into
  // the frame. The caller keeps physical within 0..3 and needs a manager to be present.
  static uint8_t* window(int physical) {
    return segmentPointer(emsPageFrame() + static_cast<Segment>(physical) * 0x400);
  }
};

TEST_F(EmsTest, AManagerOfNonZeroSizeIsPresent) {
  EXPECT_TRUE(emsPresent());
  EXPECT_EQ(emsStatus(), kEmsOk);
  // The EMS interface reports its version in BCD, so 0x30 reads as 3.0.
  EXPECT_GE(emsVersion(), 0x30);
  EXPECT_NE(emsPageFrame(), 0u);
  EXPECT_EQ(emsTotalPages(), 8);
  EXPECT_EQ(emsUnallocatedPages(), 8);
}

TEST_F(EmsTest, SizeZeroOrUnsetMeansNoManager) {
  struct Case {
    const char* value;
    int pages;
  };
  // Sizes are cut down to whole pages of 16 KB: 40 / 16 gives 2 and drops the 8 KB left over, and
  // 1024 / 16 gives 64.
  const Case cases[] = {{nullptr, 0}, {"0", 0}, {"junk", 0}, {"-16", 0}, {"40", 2}, {"1024", 64}};
  for (const Case& c : cases) {
    ScopedEnv env("TALYX_EMS_KB", c.value);
    // -1 asks for the size from the environment, while the 0 used further down means no manager
    // whatever the variable says.
    emsReset(-1);
    EXPECT_EQ(emsTotalPages(), c.pages) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(emsPresent(), c.pages > 0);
  }
  emsReset(0);
  int handle = 0;
  EXPECT_NE(emsStatus(), kEmsOk);
  EXPECT_EQ(emsPageFrame(), 0u);
  EXPECT_NE(emsAllocate(1, &handle), kEmsOk);
  EXPECT_NE(emsMapPage(1, 0, 0), kEmsOk);
}

// Of 8 pages 5 are held, so 3 are free. 9 is more than the total, 4 is within the total but more
// than what is free, and 3 takes exactly the rest. The successful case has to come last, because
// it changes what is free.
TEST_F(EmsTest, AllocationStatusCodes) {
  int held = 0;
  ASSERT_EQ(emsAllocate(5, &held), kEmsOk);
  struct Case {
    int pages;
    int status;
  };
  const Case cases[] = {
      {0, kEmsZeroPages},
      {9, kEmsTooFewTotalPages},   // more than the manager has at all
      {4, kEmsTooFewFreePages},    // more than are left
      {3, kEmsOk},
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(emsAllocate(c.pages, &handle), c.status) << c.pages;
  }
  EXPECT_EQ(emsUnallocatedPages(), 0);
  EXPECT_EQ(emsHandleCount(), 2);
  // A negative count has a status different from that of a count of zero.
  EXPECT_EQ(emsAllocate(-1, &held), kEmsSoftwareFault);
  EXPECT_EQ(emsAllocate(1, nullptr), kEmsSoftwareFault);
  EXPECT_EQ(emsRelease(held), kEmsOk);
  EXPECT_EQ(emsUnallocatedPages(), 5);
  EXPECT_EQ(emsRelease(held), kEmsBadHandle);
}

TEST_F(EmsTest, TheManagerRunsOutOfHandles) {
  // One page for each handle plus one to spare, so that the refusal below comes from the handle
  // limit and not from a lack of pages.
  emsReset(kEmsMaxHandles * 16 + 16);
  int handle = 0;
  for (int i = 0; i < kEmsMaxHandles; ++i) ASSERT_EQ(emsAllocate(1, &handle), kEmsOk) << i;
  // The refused call must leave handle as it was, since the next line releases the last one that
  // was given.
  EXPECT_EQ(emsAllocate(1, &handle), kEmsNoHandles);
  EXPECT_EQ(emsRelease(handle), kEmsOk);
  EXPECT_EQ(emsAllocate(1, &handle), kEmsOk);
}

TEST_F(EmsTest, MappingStatusCodes) {
  int handle = 0;
  ASSERT_EQ(emsAllocate(2, &handle), kEmsOk);
  struct Case {
    int handle, logical, physical, status;
  };
  // The handle owns two pages, so logical pages 0 and 1 exist, and the physical windows are 0 to
  // 3. The bad cases lie one step outside these ranges on either side.
  const Case cases[] = {
      {handle, 0, 0, kEmsOk},
      {handle, 1, 3, kEmsOk},
      {handle + 1, 0, 0, kEmsBadHandle},
      {0, 0, 0, kEmsBadHandle},
      {999, 0, 0, kEmsBadHandle},
      {handle, 2, 0, kEmsBadLogicalPage},
      {handle, -1, 0, kEmsBadLogicalPage},
      {handle, 0, 4, kEmsBadPhysicalPage},
      {handle, 0, -1, kEmsBadPhysicalPage},
  };
  long calls = emsMapCalls();
  for (const Case& c : cases)
    EXPECT_EQ(emsMapPage(c.handle, c.logical, c.physical), c.status)
        << c.handle << " " << c.logical << " " << c.physical;
  // Refused calls are counted too: nine cases add nine, though only two of them map anything.
  // Comparing with the count taken before the loop keeps earlier calls out of it.
  EXPECT_EQ(emsMapCalls(), calls + static_cast<long>(std::size(cases)));
}

TEST_F(EmsTest, MappingSavesTheOldPageAndShowsTheNewOne) {
  int handle = 0;
  ASSERT_EQ(emsAllocate(3, &handle), kEmsOk);
  // The address is fetched once and used across several mappings: mapping changes what the window
  // shows, not where it lies.
  uint8_t* w0 = window(0);
  ASSERT_EQ(emsMapPage(handle, 0, 0), kEmsOk);
  EXPECT_EQ(w0[0], 0);   // a page never used reads as zeros
  std::memset(w0, 0x11, kEmsPageBytes);
  ASSERT_EQ(emsMapPage(handle, 1, 0), kEmsOk);
  // Page 1 shows its own zeros, not the 0x11 bytes that page 0 had in this window a moment ago.
  EXPECT_EQ(w0[100], 0);
  std::memset(w0, 0x22, kEmsPageBytes);
  ASSERT_EQ(emsMapPage(handle, 0, 0), kEmsOk);
  EXPECT_EQ(w0[0], 0x11);
  EXPECT_EQ(w0[kEmsPageBytes - 1], 0x11);

  // The same page in another window shows its newest bytes.
  w0[7] = 0x33;
  // Page 0 is still mapped in window 0, and the 0x33 was written there after its last mapping. The
  // call has to pick that byte up from window 0 first.
  ASSERT_EQ(emsMapPage(handle, 0, 2), kEmsOk);
  EXPECT_EQ(window(2)[7], 0x33);
  ASSERT_EQ(emsMapPage(handle, 1, 1), kEmsOk);
  EXPECT_EQ(window(1)[5], 0x22);
}

TEST_F(EmsTest, ReleasingAHandleEmptiesItsWindows) {
  int a = 0, b = 0;
  ASSERT_EQ(emsAllocate(1, &a), kEmsOk);
  ASSERT_EQ(emsAllocate(1, &b), kEmsOk);
  ASSERT_EQ(emsMapPage(a, 0, 0), kEmsOk);
  window(0)[0] = 0x44;
  ASSERT_EQ(emsRelease(a), kEmsOk);
  // Nothing of the released page is written into b's page.
  ASSERT_EQ(emsMapPage(b, 0, 0), kEmsOk);
  EXPECT_EQ(window(0)[0], 0);
  EXPECT_EQ(emsHandleCount(), 1);
}

}  // namespace
