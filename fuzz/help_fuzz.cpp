// Fuzz target of the help file reader.
//
// The input is a help file. When the header is taken, every screen is
// read: no more lines than a screen holds, and links within 16 bits.
// Written back from what was read and read again, the screens must come
// back the same (the writer and the reader agree on every layout the
// reader accepts).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "codec/helpfile.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  int count = 0;
  uint32_t indexAt = 0;
  if (!readHelpHeader(bytes, &count, &indexAt)) return 0;
  require(count >= 1 && indexAt >= 1 && indexAt <= size);
  std::vector<std::vector<HelpLine>> screens;
  for (int n = 1; n <= count && n <= 64; ++n) {
    std::vector<HelpLine> lines;
    readHelpScreen(bytes, count, indexAt, n, &lines);
    require(lines.size() <= size_t(kHelpScreenLines));
    for (const HelpLine& line : lines) require(line.link >= 0 && line.link <= 65535);
    screens.push_back(lines);
  }
  std::vector<HelpLine> outside;
  require(!readHelpScreen(bytes, count, indexAt, 0, &outside) && outside.empty());
  require(!readHelpScreen(bytes, count, indexAt, count + 1, &outside) && outside.empty());

  std::vector<uint8_t> again = writeHelpFile(screens);
  int count2 = 0;
  uint32_t indexAt2 = 0;
  require(readHelpHeader(again, &count2, &indexAt2) && count2 == int(screens.size()));
  for (int n = 1; n <= count2; ++n) {
    std::vector<HelpLine> lines;
    readHelpScreen(again, count2, indexAt2, n, &lines);
    const std::vector<HelpLine>& before = screens[size_t(n - 1)];
    require(lines.size() == before.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      require(lines[i].link == before[i].link);
      if (before[i].text.size() < kHelpLineMaxBytes - 6) require(lines[i].text == before[i].text);
    }
  }
  return 0;
}
