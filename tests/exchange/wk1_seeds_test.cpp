// Seeds for the data-file fuzz target, written when TALYX_FUZZ_CORPUS names
// the fuzz smoke run's corpus directory. The target reads its first byte as
// a switch (bit 0: scrambling on with the password "Fz!"; bit 1:
// compression on; bits 2-3 the read: retrieve, combine, links, link text;
// bits 4-5 the read's option), so each seed is that byte and a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/wk1.h"
#include "wk1_fixture.h"

namespace {

using namespace wk1test;

TEST(Wk1Seeds, FuzzSeedsAreWrittenOnRequest) {
  const char* root = std::getenv("TALYX_FUZZ_CORPUS");
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TALYX_FUZZ_CORPUS is not set";
  std::string dir = std::string(root) + "/wk1_fuzz";
  std::filesystem::create_directories(dir);
  std::vector<DataCell> cells = {
      {1, 1, textEntry("Heading", kAlignCentre)}, {2, 2, realEntry(2.5)}, {2, 3, longEntry(32767)},
      {2, 4, realEntry(32768)}, {3, 1, specialEntry(EntryKind::kErr)}, {3, 2, specialEntry(EntryKind::kNa)},
      {3, 3, specialEntry(EntryKind::kEmpty)}, {4, 4, realEntry(-1.25), true},
  };
  const std::pair<const char*, Bytes> seeds[] = {
      {"values", dataFileImage(cells, CellRange{1, 1, 4, 4})},
      {"empty", file({})},
      {"formula-text", file({record(kWk1Formula, cellBody(0, 0, {0, 0, 0, 0, 1, 0, 0xF0, 0x7F, 0x01})),
                             record(kWk1String, cellBody(0, 0, textBytes("text result")))})},
      {"named", file({record(kWk1Range, {0, 0, 0, 0, 3, 0, 3, 0}),
                      record(kWk1Name, [] {
                        Bytes b(16, 0);
                        b[0] = 'N';
                        for (int v : {1, 1, 2, 2}) put16(b, v);
                        return b;
                      }()),
                      record(kWk1Integer, cellBody(1, 1, {7, 0})), record(kWk1Blank, cellBody(2, 2))})},
  };
  auto write = [&](const std::string& name, uint8_t flag, const Bytes& bytes) {
    std::ofstream out(dir + "/wk1-" + name, std::ios::binary);
    out.put(static_cast<char>(flag));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (const auto& [name, bytes] : seeds) {
    write(name, 0, bytes);
    write(std::string(name) + "-setting-scrambled", 1, bytes);
    write(std::string(name) + "-setting-compressed", 2, bytes);
    write(std::string(name) + "-compressed", 2, frameDataFile(bytes, true, false, 0));
    // The other reads: combine (copy, add, subtract, named), links, link text.
    for (uint8_t flag : {0x04, 0x14, 0x24, 0x34, 0x08, 0x0C, 0x2C})
      write(std::string(name) + "-read-" + std::to_string(flag), flag, bytes);
    // The same records scrambled with the target's password: the marker
    // record in the clear, then every record after the BOF under the key.
    uint8_t key = 0;
    ASSERT_TRUE(wk1ScrambleKey("Fz!", &key));
    Bytes scrambled = record(kWk1ScrambledBof, Bytes(kWk1ScrambledBofLength, 0));
    scrambled[4] = uint8_t(kWk1ScrambledBofBody & 0xFF);
    scrambled[5] = uint8_t(kWk1ScrambledBofBody >> 8);
    size_t bofBytes = bof().size();
    for (size_t i = bofBytes; i < bytes.size(); ++i) scrambled.push_back(bytes[i] ^ key);
    write(std::string(name) + "-scrambled", 1, scrambled);
  }
}

}  // namespace
