// Seeds for the data-file fuzz target, written when TALYX_FUZZ_CORPUS names
// the fuzz smoke run's corpus directory. The target reads its first byte as
// a switch (odd: scrambling on), so each seed is that byte and a file.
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
  };
  for (const auto& [name, bytes] : seeds) {
    for (uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
      std::ofstream out(dir + "/wk1-" + name + (flag ? "-scrambled" : ""), std::ios::binary);
      out.put(static_cast<char>(flag));
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace
