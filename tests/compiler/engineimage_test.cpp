// The engine's runnable part: an ELF program is cut at the end of its last
// segment and loses its section headers; anything that is not a 64-bit
// little-endian ELF program, or whose headers point outside the file, is
// copied as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiler/engineimage.h"

namespace {

struct Segment {
  uint64_t offset, size;
};

void put(std::vector<uint8_t>* b, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*b)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A program of LENGTH bytes (filled with 0xAB behind the headers) whose
// program headers list SEGMENTS and whose section headers stand at 0x300.
std::vector<uint8_t> elf(const std::vector<Segment>& segments, size_t length = 0x400) {
  std::vector<uint8_t> b(length, 0xAB);
  const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  for (size_t i = 0; i < 64; ++i) b[i] = i < sizeof ident ? ident[i] : 0;
  put(&b, 32, 64, 8);     // program headers right behind the ELF header
  put(&b, 40, 0x300, 8);  // section headers
  put(&b, 54, 56, 2);
  put(&b, 56, segments.size(), 2);
  put(&b, 58, 64, 2);
  put(&b, 60, 3, 2);
  put(&b, 62, 2, 2);
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t at = 64 + i * 56;
    put(&b, at, 1, 4);  // a loadable segment
    put(&b, at + 8, segments[i].offset, 8);
    put(&b, at + 32, segments[i].size, 8);
  }
  return b;
}

uint64_t get(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

TEST(EngineImage, AProgramIsCutAtTheEndOfItsLastSegment) {
  struct Case {
    std::vector<Segment> segments;
    size_t length;
    const char* what;
  };
  const Case cases[] = {
      {{{0, 0x120}, {0x200, 0x80}}, 0x280, "the later segment ends it"},
      {{{0x200, 0x80}, {0, 0x120}}, 0x280, "whatever the order of the headers"},
      {{{0, 0x100}, {0x180, 0}}, 0x100, "an empty segment adds nothing"},
      {{{0, 0}}, 64 + 56, "the headers stay even when no segment covers them"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = elf(c.segments);
    const std::vector<uint8_t> original = image;
    EXPECT_EQ(runnableImageLength(image), c.length) << c.what;
    stripEngineImage(&image);
    ASSERT_EQ(image.size(), c.length) << c.what;
    EXPECT_EQ(get(image, 40, 8), 0u) << c.what << ": section headers' offset";
    EXPECT_EQ(get(image, 60, 2), 0u) << c.what << ": section header count";
    EXPECT_EQ(get(image, 62, 2), 0u) << c.what << ": section-name table index";
    // Everything else up to the cut is the program as it was.
    for (size_t i = 0; i < image.size(); ++i) {
      if ((i >= 40 && i < 48) || (i >= 60 && i < 64)) continue;
      ASSERT_EQ(image[i], original[i]) << c.what << " at byte " << i;
    }
    // Stripping twice changes nothing more.
    std::vector<uint8_t> again = image;
    stripEngineImage(&again);
    EXPECT_EQ(again, image) << c.what;
  }
}

TEST(EngineImage, AnythingElseIsCopiedAsItIs) {
  auto with = [](size_t at, uint64_t value, int bytes) {
    std::vector<uint8_t> image = elf({{0, 0x100}});
    put(&image, at, value, bytes);
    return image;
  };
  struct Case {
    std::vector<uint8_t> image;
    const char* what;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(0x400, 0x90), "not an ELF file"},
      {std::vector<uint8_t>{0x7f, 'E', 'L', 'F', 2, 1}, "shorter than an ELF header"},
      {with(4, 1, 1), "a 32-bit program"},
      {with(5, 2, 1), "a big-endian program"},
      {with(56, 0, 2), "no program headers"},
      {with(54, 32, 2), "program headers of another size"},
      {with(32, 0x3f0, 8), "program headers beyond the end"},
      {with(32, ~uint64_t(0), 8), "program headers' offset wrapping around"},
      {elf({{0, 0x100}, {0x300, 0x200}}), "a segment beyond the end"},
      {elf({{0x100, ~uint64_t(0)}}), "a segment size wrapping around"},
      {elf({{0, 0x400}}), "a segment up to the end: nothing to cut"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = c.image;
    EXPECT_EQ(runnableImageLength(image), image.size()) << c.what;
    stripEngineImage(&image);
    EXPECT_EQ(image, c.image) << c.what;
  }
}

TEST(EngineImage, TheStrippedSizeOfAFileThatCannotBeReadIsUnknown) {
  EXPECT_EQ(strippedEngineSize("/nonexistent/talyx"), -1);
}

}  // namespace
