// The LZW stream coder: exact streams, round trips across code widths and
// dictionary clears, consecutive streams, the two stream endings, and
// damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& data, bool endCode = true) {
  Bytes out;
  auto writer = std::make_unique<LzwWriter>();
  lzwWriterStart(writer.get(), vectorSink(&out));
  writer->endCode = endCode;
  EXPECT_TRUE(lzwWriterPut(writer.get(), data.data(), data.size()));
  EXPECT_TRUE(lzwWriterFinish(writer.get()));
  return out;
}

struct Decoded {
  Bytes bytes;
  bool damaged = false;
  bool finished = false;
};

// Reads n bytes of the stream at the memory's position and finishes it.
Decoded decode(MemorySource* memory, size_t n) {
  auto reader = std::make_unique<LzwReader>();
  lzwReaderStart(reader.get(), memorySource(memory));
  Decoded result;
  result.bytes.resize(n);
  result.bytes.resize(lzwRead(reader.get(), result.bytes.data(), n));
  result.damaged = reader->damaged;
  result.finished = lzwReaderFinish(reader.get());
  return result;
}

Decoded decode(const Bytes& stream, size_t n) {
  MemorySource memory{stream.data(), stream.size(), 0};
  return decode(&memory, n);
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Text-like data over a few letters: strings grow slowly, clears are frequent.
Bytes fewLetters(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>("aeinst "[random() % 7]);
  return out;
}

// A worksheet skeleton: int16 header and int16 row per record, rows rising.
Bytes skeleton(size_t n) {
  Bytes out;
  out.reserve(n + 4);
  for (uint32_t i = 0; out.size() < n; ++i) {
    uint16_t header = static_cast<uint16_t>(0x0100 | (i % 7 == 0 ? 0x40 : 0));
    uint16_t row = static_cast<uint16_t>(1 + i / 5);
    for (uint16_t v : {header, row}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  out.resize(n);
  return out;
}

// A sequence in which no pair of bytes occurs twice (a de Bruijn sequence
// of pairs over 256 symbols): every byte goes out as a code of its own, so
// each code position is known.
Bytes noRepeatedPairs(size_t n) {
  Bytes out;
  for (int a = 0; a < 256 && out.size() < n; ++a) {
    out.push_back(static_cast<uint8_t>(a));
    for (int b = a + 1; b < 256 && out.size() < n; ++b) {
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(static_cast<uint8_t>(b));
    }
  }
  out.resize(n);
  return out;
}

// Packs codes most significant bit first and closes the stream's group.
struct BitPacker {
  Bytes bytes;
  uint32_t pending = 0;
  int count = 0;

  void put(int code, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
      pending = pending << 1 | ((code >> bit) & 1);
      if (++count == 8) {
        bytes.push_back(static_cast<uint8_t>(pending));
        pending = 0;
        count = 0;
      }
    }
  }
  Bytes close() {
    if (count > 0) bytes.push_back(static_cast<uint8_t>(pending << (8 - count)));
    if (bytes.size() % 8 != 0) {
      while (bytes.size() % 8 != 7) bytes.push_back(0x55);
      bytes.push_back(0xFF);
    }
    return bytes;
  }
};

// The stream the writer must make for data without repeated pairs. A code
// goes out at the width set by the strings made before the one its byte
// starts: 9 bits while the next free code is at most 512, 10 up to 1024,
// 11 up to 2048, then 12. With 3276 reached the next string is not made:
// the code and a clear go out instead.
int widthFor(int nextCode) { return nextCode > 2048 ? 12 : nextCode > 1024 ? 11 : nextCode > 512 ? 10 : 9; }

Bytes modelStream(const Bytes& data, bool endCode, std::vector<std::pair<int, int>> extraCodes = {}) {
  BitPacker packer;
  packer.put(256, 9);
  int next = 258;
  for (size_t i = 1; i < data.size(); ++i) {
    if (next == 3276) {
      packer.put(data[i - 1], 12);
      packer.put(256, 12);
      next = 258;
      continue;
    }
    packer.put(data[i - 1], widthFor(next));
    ++next;
  }
  if (!data.empty()) packer.put(data.back(), widthFor(next));
  if (endCode) packer.put(257, widthFor(next));
  for (auto [code, width] : extraCodes) packer.put(code, width);
  return packer.close();
}

// --- Exact streams -------------------------------------------------------

Bytes codesOf9Bits(std::initializer_list<int> codes) {
  BitPacker packer;
  for (int code : codes) packer.put(code, 9);
  return packer.close();
}

TEST(LzwWriter, ShortStreamsAreExact) {
  struct Case {
    const char* what;
    Bytes data;
    bool endCode;
    Bytes stream;
  };
  const Case cases[] = {
      // 256, 'A', 257 in 9 bits, the last bits left-aligned, 0x55 to the
      // seventh byte, 0xFF.
      {"one byte", {0x41}, true, {0x80, 0x10, 0x60, 0x20, 0x55, 0x55, 0x55, 0xFF}},
      {"one byte, no end code", {0x41}, false, {0x80, 0x10, 0x40, 0x55, 0x55, 0x55, 0x55, 0xFF}},
      {"empty", {}, true, {0x80, 0x40, 0x40, 0x55, 0x55, 0x55, 0x55, 0xFF}},
      {"empty, no end code", {}, false, {0x80, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF}},
      // The repeated pair goes out as the string 258.
      {"repeat", {'A', 'B', 'A', 'B'}, true, codesOf9Bits({256, 'A', 'B', 258, 257})},
      {"run", {'A', 'A', 'A', 'A'}, true, codesOf9Bits({256, 'A', 258, 'A', 257})},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.data, c.endCode), c.stream) << c.what;
}

TEST(LzwWriter, CodeWidthsAndClearsFollowTheGrowthRule) {
  // Lengths that end a stream on either side of each widening (next free
  // code 512, 1024, 2048), at the full dictionary (3276) and after one and
  // two clears; 6 and 63 put the end code across a group boundary and the
  // last code on one.
  const size_t lengths[] = {2,    6,    63,   254,  255,  256,  257,  766,  767,  768,  769,  1790,
                            1791, 1792, 1793, 3018, 3019, 3020, 3021, 3274, 3275, 3276, 6037, 6038,
                            6039, 6040, 9059};
  for (size_t n : lengths) {
    Bytes data = noRepeatedPairs(n);
    for (bool endCode : {true, false}) {
      ASSERT_EQ(encode(data, endCode), modelStream(data, endCode)) << n << (endCode ? "" : " without end code");
    }
  }
}

TEST(LzwWriter, PiecesMakeTheSameStreamAsAWhole) {
  Bytes data = fewLetters(40000, 7);
  Bytes whole = encode(data);
  std::mt19937 random(3);
  Bytes pieces;
  auto writer = std::make_unique<LzwWriter>();
  lzwWriterStart(writer.get(), vectorSink(&pieces));
  for (size_t at = 0; at < data.size();) {
    size_t n = std::min<size_t>(random() % 40, data.size() - at);
    ASSERT_TRUE(lzwWriterPut(writer.get(), data.data() + at, n));
    at += n;
  }
  ASSERT_TRUE(lzwWriterFinish(writer.get()));
  EXPECT_EQ(pieces, whole);

  Bytes helper;
  ASSERT_TRUE(lzwWriteStream(vectorSink(&helper), data.data(), data.size()));
  EXPECT_EQ(helper, whole);
}

TEST(LzwWriter, RefusingSinkFailsTheStream) {
  ByteSink refusing{nullptr, [](void*, const uint8_t*, size_t) { return false; }};
  Bytes data = randomBytes(10000, 1);
  EXPECT_FALSE(lzwWriteStream(refusing, data.data(), data.size()));
  EXPECT_FALSE(lzwWriteStream(refusing, nullptr, 0));
}

// --- Round trips ----------------------------------------------------------

TEST(LzwRoundTrip, DataKindsAndSizes) {
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x00}},
      {"random 100 KB (a clear every few KB)", randomBytes(100000, 11)},
      {"few letters 1 MB (many clears)", fewLetters(1 << 20, 5)},
      {"skeleton 1 MB", skeleton(1 << 20)},
      {"all zero 1 MB (strings of a thousand bytes)", Bytes(1 << 20, 0)},
      // Zero strings lengthen by one per code: 6 MB passes the full
      // dictionary once.
      {"all zero 6 MB", Bytes(6 << 20, 0)},
      {"no repeated pairs 64 KB (a clear every 3019 bytes)", noRepeatedPairs(65536)},
  };
  for (const Case& c : cases) {
    for (bool endCode : {true, false}) {
      Bytes stream = encode(c.data, endCode);
      ASSERT_EQ(stream.size() % 8, 0u) << c.what;
      Decoded decoded = decode(stream, c.data.size());
      EXPECT_TRUE(decoded.bytes == c.data) << c.what;
      EXPECT_FALSE(decoded.damaged) << c.what;
      EXPECT_TRUE(decoded.finished) << c.what;
    }
  }
}

TEST(LzwRoundTrip, StreamsEndingAtEveryWidthChange) {
  // For each kind of data, the lengths at which the writer's next free code
  // stands just before, on and after each widening and the full dictionary,
  // in the first two dictionaries (zeros fill only one in 4.6 MB): the
  // reader widens one string later than the writer and must still find the
  // last code and the end code at the writer's width.
  const Bytes kinds[] = {randomBytes(7000, 2), fewLetters(20000, 3), skeleton(16000), Bytes(4600000, 0)};
  const int marks[] = {511, 512, 513, 1023, 1024, 1025, 2047, 2048, 2049, 3275, 3276};
  for (const Bytes& data : kinds) {
    std::vector<size_t> lengths;
    auto writer = std::make_unique<LzwWriter>();
    Bytes ignored;
    lzwWriterStart(writer.get(), vectorSink(&ignored));
    int last = writer->nextCode;
    for (size_t i = 0; i < data.size(); ++i) {
      lzwWriterPut(writer.get(), &data[i], 1);
      if (writer->nextCode != last) {
        for (int mark : marks)
          if (writer->nextCode == mark) lengths.push_back(i + 1);
        last = writer->nextCode;
      }
    }
    ASSERT_GE(lengths.size(), std::size(marks));
    for (size_t n : lengths) {
      Bytes prefix(data.begin(), data.begin() + static_cast<long>(n));
      for (bool endCode : {true, false}) {
        Bytes stream = encode(prefix, endCode);
        // A second stream behind the first shows where finishing left off.
        Bytes tail = encode({1, 2, 3});
        stream.insert(stream.end(), tail.begin(), tail.end());
        MemorySource memory{stream.data(), stream.size(), 0};
        Decoded first = decode(&memory, n);
        ASSERT_TRUE(first.bytes == prefix) << n;
        ASSERT_TRUE(first.finished) << n;
        ASSERT_EQ(memory.position, stream.size() - tail.size()) << n << (endCode ? "" : " without end code");
        EXPECT_EQ(decode(&memory, 3).bytes, Bytes({1, 2, 3}));
      }
    }
  }
}

TEST(LzwRoundTrip, ConsecutiveStreamsInOneBuffer) {
  // Streams of both endings and many lengths back to back; the no-repeat
  // lengths 6 and 63 are the cases where the end code crosses into the next
  // group and where a stream without it fills its last group exactly.
  std::mt19937 random(17);
  std::vector<Bytes> datas;
  std::vector<bool> endCodes;
  for (size_t n : {0, 1, 6, 63, 64, 255, 1000}) {
    for (bool endCode : {true, false}) {
      datas.push_back(noRepeatedPairs(n));
      endCodes.push_back(endCode);
    }
  }
  for (int i = 0; i < 300; ++i) {
    size_t n = random() % 3000;
    datas.push_back(i % 3 == 0 ? randomBytes(n, static_cast<uint32_t>(i)) : i % 3 == 1 ? fewLetters(n, static_cast<uint32_t>(i)) : skeleton(n));
    endCodes.push_back(random() % 2 == 0);
  }
  EXPECT_EQ(encode(noRepeatedPairs(6), true).size(), 16u);
  EXPECT_EQ(encode(noRepeatedPairs(6), false).size(), 8u);
  EXPECT_EQ(encode(noRepeatedPairs(63), false).size(), 72u);  // 64 codes of 9 bits, no padding

  Bytes buffer;
  std::vector<size_t> starts;
  for (size_t i = 0; i < datas.size(); ++i) {
    starts.push_back(buffer.size());
    Bytes stream = encode(datas[i], endCodes[i]);
    buffer.insert(buffer.end(), stream.begin(), stream.end());
  }
  MemorySource memory{buffer.data(), buffer.size(), 0};
  for (size_t i = 0; i < datas.size(); ++i) {
    ASSERT_EQ(memory.position, starts[i]) << "stream " << i;
    Decoded decoded = decode(&memory, datas[i].size());
    ASSERT_TRUE(decoded.bytes == datas[i]) << "stream " << i;
    ASSERT_TRUE(decoded.finished) << "stream " << i;
  }
  EXPECT_EQ(memory.position, buffer.size());
}

TEST(LzwRoundTrip, ReadingInPiecesGivesTheSameBytes) {
  Bytes data = skeleton(300000);
  Bytes text = fewLetters(100000, 9);
  data.insert(data.end(), text.begin(), text.end());
  Bytes stream = encode(data);
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    MemorySource memory{stream.data(), stream.size(), 0};
    auto reader = std::make_unique<LzwReader>();
    lzwReaderStart(reader.get(), memorySource(&memory));
    Bytes got;
    while (got.size() < data.size()) {
      size_t want = std::min<size_t>(seed == 1 ? 1 : random() % (seed * 3000), data.size() - got.size());
      size_t at = got.size();
      got.resize(at + want);
      ASSERT_EQ(lzwRead(reader.get(), got.data() + at, want), want);
    }
    EXPECT_TRUE(got == data);
    EXPECT_TRUE(lzwReaderFinish(reader.get()));
    EXPECT_EQ(memory.position, stream.size());
  }
}

TEST(LzwRoundTrip, WholeStreamHelpers) {
  Bytes data = fewLetters(5000, 1);
  Bytes stream;
  ASSERT_TRUE(lzwWriteStream(vectorSink(&stream), data.data(), data.size()));
  Bytes back(data.size());
  MemorySource memory{stream.data(), stream.size(), 0};
  EXPECT_TRUE(lzwReadStream(memorySource(&memory), back.data(), back.size()));
  EXPECT_EQ(back, data);
  memory.position = 0;
  Bytes more(data.size() + 1);
  EXPECT_FALSE(lzwReadStream(memorySource(&memory), more.data(), more.size()));
}

// --- Damaged input ---------------------------------------------------------

TEST(LzwReader, CraftedDamageFailsCleanly) {
  Bytes full = noRepeatedPairs(3019);
  struct Case {
    const char* what;
    Bytes stream;
    size_t wanted;
    size_t delivered;
  };
  auto codes = codesOf9Bits;
  const Case cases[] = {
      {"no clear first", codes({'A', 'B', 257}), 2, 0},
      {"string code right after the clear", codes({256, 258, 257}), 2, 0},
      {"code beyond the next free one", codes({256, 'A', 'B', 260}), 4, 2},
      {"end code before the bytes", codes({256, 'A', 257}), 2, 1},
      {"empty source", {}, 1, 0},
      // The dictionary is full after these codes; the writer clears it
      // before another string code.
      {"string code on a full dictionary", modelStream(full, false, {{'A', 12}}), 3020, 3019},
  };
  for (const Case& c : cases) {
    Decoded decoded = decode(c.stream, c.wanted);
    EXPECT_EQ(decoded.bytes.size(), c.delivered) << c.what;
  }
  EXPECT_TRUE(decode(codes({256, 'A', 'B', 260}), 4).damaged);
  EXPECT_FALSE(decode(codes({256, 'A', 'B', 260}), 4).finished);
}

TEST(LzwReader, FailingSourceFailsCleanly) {
  ByteSource failing{nullptr, [](void*, uint8_t*, size_t) { return -1L; }, nullptr};
  uint8_t out[4];
  EXPECT_FALSE(lzwReadStream(failing, out, sizeof out));
}

TEST(LzwReader, TruncatedStreamsGiveOnlyTrueBytes) {
  Bytes data = fewLetters(3000, 4);
  for (bool endCode : {true, false}) {
    Bytes stream = encode(data, endCode);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      Bytes shorter(stream.begin(), stream.begin() + static_cast<long>(cut));
      Decoded decoded = decode(shorter, data.size());
      ASSERT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), data.begin())) << cut;
      // The last string code lies in the last group, or in the one before
      // when the end code crosses into the last.
      if (cut + (endCode ? 16 : 8) <= stream.size()) {
        ASSERT_LT(decoded.bytes.size(), data.size()) << cut;
        ASSERT_TRUE(decoded.damaged) << cut;
      }
    }
  }
}

TEST(LzwReader, RandomAndFlippedInputNeverOverruns) {
  // Bytes that are not a stream, and a stream with one bit flipped: reading
  // stops with fewer bytes (and the damage flagged) or gives the bytes
  // asked; nothing is read or written out of bounds.
  std::mt19937 random(23);
  auto check = [](const Bytes& input, size_t wanted) {
    MemorySource memory{input.data(), input.size(), 0};
    auto reader = std::make_unique<LzwReader>();
    lzwReaderStart(reader.get(), memorySource(&memory));
    Bytes out(wanted + 16, 0xEE);
    size_t got = lzwRead(reader.get(), out.data(), wanted);
    ASSERT_LE(got, wanted);
    if (got < wanted) {
      ASSERT_TRUE(reader->damaged || reader->ended);
    }
    for (size_t i = wanted; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    lzwReaderFinish(reader.get());
    ASSERT_LE(memory.position, input.size());
  };
  for (int i = 0; i < 200; ++i) {
    Bytes input = randomBytes(random() % 200, static_cast<uint32_t>(i));
    if (i % 2 == 0 && !input.empty()) input[0] = 0x80;  // a clear first, so decoding goes on
    check(input, random() % 500);
  }
  Bytes data = skeleton(2000);
  Bytes stream = encode(data);
  for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
    Bytes flipped = stream;
    flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    check(flipped, data.size());
  }
  Bytes flipped = stream;
  flipped[0] ^= 0x80;
  Decoded decoded = decode(flipped, data.size());
  EXPECT_TRUE(decoded.bytes.empty());
  EXPECT_TRUE(decoded.damaged);
}

TEST(LzwReader, SourceWithoutStepBackCannotFinishAfterLookingAhead) {
  // A stream without end code whose last code fills its last group: the
  // reader has to look into the next group and give it back.
  Bytes stream = encode(noRepeatedPairs(63), false);
  Bytes next = encode({7});
  stream.insert(stream.end(), next.begin(), next.end());
  MemorySource memory{stream.data(), stream.size(), 0};
  ByteSource source = memorySource(&memory);
  source.unread = nullptr;
  auto reader = std::make_unique<LzwReader>();
  lzwReaderStart(reader.get(), source);
  Bytes out(63);
  EXPECT_EQ(lzwRead(reader.get(), out.data(), out.size()), 63u);
  EXPECT_FALSE(lzwReaderFinish(reader.get()));
}

}  // namespace
