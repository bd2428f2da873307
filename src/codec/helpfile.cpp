// The help file's format, read and written.
#include "codec/helpfile.h"

#include <algorithm>
#include <string_view>

namespace {

// Parses and builds help files held in memory. readHelpHeader checks the index and yields the
// count and index position that readHelpScreen needs to find a screen's bounds and split it into
// lines. writeHelpFile lays down the screens, then the index, and fills in the header last. Stored
// positions count from 1, so readers subtract 1 before indexing. The word readers check no bounds;
// their callers do that first.
uint32_t word16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t word32(const std::vector<uint8_t>& b, size_t at) { return word16(b, at) | word16(b, at + 2) << 16; }

// The index entry of screen n (a position from 1), 0 when the index
// entry lies outside the file.
uint32_t screenStart(const std::vector<uint8_t>& b, int count, uint32_t indexAt, int n) {
  // With 3 screens and the index at 101, screen 3 is read at byte 100 and screen 1 at byte 108.
  size_t at = size_t(indexAt) - 1 + size_t(count - n) * 4;
  if (at + 4 > b.size()) return 0;
  return word32(b, at);
}

}  // namespace

bool readHelpHeader(const std::vector<uint8_t>& bytes, int* count, uint32_t* indexAt) {
  if (bytes.size() < 6) return false;
  uint32_t n = word16(bytes, 0);
  uint32_t at = word32(bytes, 2);
  if (n == 0 || at == 0 || at > bytes.size()) return false;
  if (size_t(at) - 1 + size_t(n) * 4 > bytes.size()) return false;
  *count = int(n);
  *indexAt = at;
  return true;
}

bool readHelpScreen(const std::vector<uint8_t>& bytes, int count, uint32_t indexAt, int screen,
                    std::vector<HelpLine>* lines) {
  lines->clear();
  if (screen < 1 || screen > count) return false;
  uint32_t start = screenStart(bytes, count, indexAt, screen);
  // The screen ends where the next starts; the last at the index when the
  // index follows it, else at the end of the file.
  uint32_t end = 0;
  if (screen < count) end = screenStart(bytes, count, indexAt, screen + 1);
  else end = indexAt >= start ? indexAt : uint32_t(bytes.size() + 1);
  if (start == 0 || end <= start) return false;
  size_t at = size_t(start) - 1;
  size_t stop = std::min(size_t(end) - 1, bytes.size());
  while (at + 2 <= stop && lines->size() < size_t(kHelpScreenLines)) {
    size_t length = word16(bytes, at);
    at += 2;
    // The loop condition keeps `at` within `stop`, so this subtraction can't wrap.
    if (length > stop - at) break;   // a line cut by the screen's end or the file's
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    std::string_view body(text, length);
    size_t nul = body.find('\0');
    HelpLine line;
    // Without a NUL, `nul` is npos and the whole body becomes text, with link 0.
    line.text = std::string(body.substr(0, nul));
    if (nul != std::string_view::npos) {
      long link = 0;
      for (char c : body.substr(nul + 1)) {
        if (c < '0' || c > '9') break;
        link = link * 10 + (c - '0');
        // Stopping here keeps a long run of digits from overflowing `link`; the line then gets no
        // link.
        if (link > 65535) break;
      }
      line.link = link > 65535 ? 0 : int(link);
    }
    lines->push_back(std::move(line));
    at += length;
  }
  return !lines->empty();
}

std::vector<uint8_t> writeHelpFile(const std::vector<std::vector<HelpLine>>& screens) {
  std::vector<uint8_t> out(6, 0);
  auto put16 = [&out](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  std::vector<uint32_t> starts;
  for (const std::vector<HelpLine>& screen : screens) {
    // An empty screen adds no bytes, so it shares its position with whatever follows, which
    // readHelpScreen reports as false.
    starts.push_back(uint32_t(out.size() + 1));
    for (const HelpLine& line : screen) {
      std::string link = line.link != 0 ? std::to_string(line.link) : std::string();
      // Room is kept for the NUL and digits: link 12 leaves 65535 - 1 - 2 = 65532 text bytes, so
      // the length fits 16 bits.
      std::string body = line.text.substr(0, kHelpLineMaxBytes - 1 - link.size());
      body.push_back('\0');
      body += link;
      put16(uint32_t(body.size()));
      out.insert(out.end(), body.begin(), body.end());
    }
  }
  uint32_t indexAt = uint32_t(out.size() + 1);
  for (size_t i = starts.size(); i-- > 0;) {
    put16(starts[i] & 0xFFFF);
    put16(starts[i] >> 16);
  }
  out[0] = uint8_t(screens.size());
  out[1] = uint8_t(screens.size() >> 8);
  for (int i = 0; i < 4; ++i) out[size_t(2 + i)] = uint8_t(indexAt >> (8 * i));
  return out;
}

