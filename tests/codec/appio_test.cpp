// The buffered file source under the LZW reader: a step back over the
// last group read works also where that group straddled a refill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/appio.h"

namespace {

// Reads a 40000-byte temporary file through a FileSource and the callbacks of its ByteSource, and
// checks that unread moves the position back so that the same bytes come again. The fixture gives
// each test a directory of its own and removes it afterwards. The vector written to the file also
// serves as the expected data, indexed by fileSourcePosition, which counts from the start of the
// file and not of the region.
class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "appioXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static void writeBytes(const std::string& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_;
};

TEST_F(FileSourceTest, StepsBackOverAGroupReadAcrossARefill) {
  std::vector<uint8_t> bytes(40000);
  // The i / 256 term makes neighbouring 256-byte blocks differ: byte 0 is 0 and byte 256 is 1.
  // Without it, data from a wrong block could still match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
  writeBytes(path("DATA"), bytes);
  FileHandle f = fileOpen(path("DATA"), FileAccess::Read);
  ASSERT_NE(f, kNoFile);
  auto source = std::make_unique<FileSource>();
  const long long start = 100;
  fileSourceStart(source.get(), f, start, static_cast<long long>(bytes.size()));
  ByteSource s = fileByteSource(source.get());
  // Stops four bytes short of a buffer's length, so the first group of 8 lies across that
  // boundary.
  std::vector<uint8_t> skip(sizeof source->buffer - 4);
  ASSERT_EQ(s.read(s.context, skip.data(), skip.size()), static_cast<long>(skip.size()));
  for (int round = 0; round < 2; ++round) {
    long long at = fileSourcePosition(source.get());
    uint8_t group[8];
    ASSERT_EQ(s.read(s.context, group, 8), 8);
    EXPECT_TRUE(std::equal(group, group + 8, bytes.begin() + at)) << round;
    ASSERT_TRUE(s.unread(s.context, 8)) << round;
    EXPECT_EQ(fileSourcePosition(source.get()), at);
    ASSERT_EQ(s.read(s.context, group, 8), 8);
    EXPECT_TRUE(std::equal(group, group + 8, bytes.begin() + at)) << round;
  }
  // The end of the region is the end of the source.
  std::vector<uint8_t> rest(bytes.size());
  long got = s.read(s.context, rest.data(), rest.size());
  EXPECT_EQ(fileSourcePosition(source.get()), static_cast<long long>(bytes.size()));
  // Each round advances 8 bytes net, hence the 16; the request exceeds what remains, so the count
  // is short.
  EXPECT_EQ(got, static_cast<long>(bytes.size() - start - skip.size() - 16));
  EXPECT_EQ(s.read(s.context, rest.data(), 1), 0);
  fileClose(f);
}

}  // namespace
