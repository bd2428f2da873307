// Fuzz target of the LZW stream coder.
//
// The first byte picks the test. Even: the rest is taken as streams back
// to back, and up to three of them are read for lengths and piece sizes
// named by the next bytes; the reader must never deliver more than asked,
// never run past the input, and always leave the source on a group
// boundary or at the input's end. Odd: the rest is data, written as two
// streams (with and without end code) and read back; it must come back
// exactly, with the source at each stream's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/lzw.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void readStreams(const uint8_t* data, size_t size) {
  if (size < 6) return;
  const uint8_t* lengths = data;   // three lengths, three piece sizes
  MemorySource memory{data + 6, size - 6, 0};
  auto reader = std::make_unique<LzwReader>();
  std::vector<uint8_t> out;
  for (int stream = 0; stream < 3; ++stream) {
    size_t wanted = static_cast<size_t>(lengths[stream]) * 97 + lengths[stream] % 7;
    size_t piece = 1 + lengths[3 + stream] % 64 * 31;
    out.assign(wanted + 8, 0xA5);
    lzwReaderStart(reader.get(), memorySource(&memory));
    size_t done = 0;
    while (done < wanted) {
      size_t n = std::min(piece, wanted - done);
      size_t got = lzwRead(reader.get(), out.data() + done, n);
      require(got <= n);
      done += got;
      if (got < n) {
        require(reader->damaged || reader->ended);
        break;
      }
    }
    for (size_t i = wanted; i < out.size(); ++i) require(out[i] == 0xA5);
    bool finished = lzwReaderFinish(reader.get());
    require(memory.position <= memory.size);
    if (!finished) return;
    require(memory.position % kLzwGroupBytes == 0 || memory.position == memory.size);
  }
}

void roundTrip(const uint8_t* data, size_t size) {
  std::vector<uint8_t> streams;
  auto writer = std::make_unique<LzwWriter>();
  size_t firstEnd = 0;
  for (bool endCode : {true, false}) {
    lzwWriterStart(writer.get(), vectorSink(&streams));
    writer->endCode = endCode;
    // In two pieces, so the prefix carried between them is exercised.
    size_t half = size / 2;
    require(lzwWriterPut(writer.get(), data, half));
    require(lzwWriterPut(writer.get(), data + half, size - half));
    require(lzwWriterFinish(writer.get()));
    require(streams.size() % kLzwGroupBytes == 0);
    if (endCode) firstEnd = streams.size();
  }
  MemorySource memory{streams.data(), streams.size(), 0};
  std::vector<uint8_t> back(size);
  for (size_t end : {firstEnd, streams.size()}) {
    require(lzwReadStream(memorySource(&memory), back.data(), size));
    require(size == 0 || std::memcmp(back.data(), data, size) == 0);
    require(memory.position == end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    readStreams(data + 1, size - 1);
  else
    roundTrip(data + 1, size - 1);
  return 0;
}
