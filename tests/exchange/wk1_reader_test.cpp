// The record reader and its checks, over bytes in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "wk1_fixture.h"

namespace {

using namespace wk1test;

// Checks the record reader over byte arrays, then the helpers that classify eight-byte values,
// extract text, derive the password key and judge file names. Most reader tests go through
// readAll, which collects record types until a read gives something other than a record or the EOF
// record arrives. A final kRecord therefore means that EOF was reached. Tests that need a record's
// body or the reader's own state drive the reader call by call.
struct ReadOutcome {
  Wk1Read last;                 // what ended the reading
  std::vector<int> types;       // types of the records read
};

ReadOutcome readAll(const Bytes& bytes, bool unscramble = false, uint8_t key = 0) {
  Wk1MemorySource source{bytes.data(), bytes.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  auto rec = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source), unscramble, key);
  ReadOutcome out{Wk1Read::kRecord, {}};
  for (;;) {
    out.last = wk1ReadRecord(*reader, rec.get());
    if (out.last != Wk1Read::kRecord) return out;
    out.types.push_back(rec->type);
    if (rec->type == kWk1Eof) return out;
  }
}

TEST(Wk1Reader, ReadsRecordsUpToEof) {
  Bytes bytes = file({record(kWk1Range, Bytes(8, 0)), record(99, {1, 2, 3}),
                      record(kWk1Blank, cellBody(0, 0))});
  ReadOutcome r = readAll(bytes);
  EXPECT_EQ(r.last, Wk1Read::kRecord);
  EXPECT_EQ(r.types, (std::vector<int>{kWk1Bof, kWk1Range, 99, kWk1Blank, kWk1Eof}));
}

TEST(Wk1Reader, RefusesHeadersAndFirstRecordsOutsideTheChecks) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes longBody(kWk1MaxBodyLength + 1, 0);
  Case cases[] = {
      {"first record a NUMBER", record(kWk1Number, cellBody(0, 0, doubleBytes(1)))},
      {"BOF of length 3", record(kWk1Bof, {4, 4, 0})},
      {"BOF of length 0", record(kWk1Bof, {})},
      {"type 256 after the BOF", [] {
         // A valid BOF goes first, because otherwise the first-record check would refuse the input
         // before the type check is reached.
         Bytes b = bof();
         Bytes r = record(256, {});
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }()},
      {"length 2149 after the BOF", [&] {
         Bytes b = bof();
         Bytes r = record(kWk1Label, longBody);
         b.insert(b.end(), r.begin(), r.end());
         return b;
       }()},
      {"scrambled marker while not unscrambling", record(kWk1ScrambledBof, Bytes(115, 0))},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.bytes).last, Wk1Read::kInvalid) << c.what;
}

TEST(Wk1Reader, TakesTheLongestBodyAllowed) {
  // The cell prefix counts towards the limit, so the text is shortened by kWk1CellBytes and the
  // whole body comes to exactly kWk1MaxBodyLength.
  Bytes body = cellBody(0, 0, Bytes(kWk1MaxBodyLength - kWk1CellBytes, 'x'));
  ReadOutcome r = readAll(file({record(kWk1Label, body)}));
  EXPECT_EQ(r.last, Wk1Read::kRecord);
  EXPECT_EQ(r.types.size(), 3u);
}

TEST(Wk1Reader, EveryTruncationIsReported) {
  Bytes whole = file({record(kWk1Integer, cellBody(1, 2, {7, 0})),
                      record(kWk1Label, cellBody(0, 0, textBytes("'abc")))});
  // Cuts run from an empty input to one byte short of the whole file. Some fall exactly between
  // two records, where no record is damaged, and these must also give kTruncated because EOF has
  // not been read.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Bytes part(whole.begin(), whole.begin() + long(cut));
    Wk1Read last = readAll(part).last;
    // The very first bytes cannot even make the BOF.
    EXPECT_EQ(last, Wk1Read::kTruncated) << "cut at " << cut;
  }
}

TEST(Wk1Reader, ReadErrorAndFailedReaderStaysFailed) {
  struct Failing {
    int calls = 0;
  } failing;
  Wk1Input input{&failing, [](void* c, uint8_t*, size_t) -> long {
                   ++static_cast<Failing*>(c)->calls;
                   return -1;
                 }};
  auto reader = std::make_unique<Wk1Reader>();
  auto rec = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, input);
  EXPECT_EQ(wk1ReadRecord(*reader, rec.get()), Wk1Read::kReadError);
  // The second call may give any result but a record; the call count then shows that it did not go
  // back to the input.
  EXPECT_NE(wk1ReadRecord(*reader, rec.get()), Wk1Read::kRecord);
  EXPECT_EQ(failing.calls, 1);
}

TEST(Wk1Reader, ScrambledFileIsUnscrambledAfterItsMarker) {
  const uint8_t key = 0x5A;
  // Built by hand, not with file(), which would put a plain BOF first. The marker stays in the
  // clear and carries the BOF word in its first two bytes, low byte first.
  Bytes marker = record(kWk1ScrambledBof, [] {
    Bytes b(115, 0);
    b[0] = kWk1ScrambledBofBody & 0xFF;
    b[1] = kWk1ScrambledBofBody >> 8;
    return b;
  }());
  Bytes rest = record(kWk1Integer, cellBody(3, 4, {9, 0}));
  Bytes e = eof();
  rest.insert(rest.end(), e.begin(), e.end());
  // The key covers type and length words as well as bodies, so the reader has to unscramble each
  // header before it can use the length. XOR with the same key restores the bytes.
  for (uint8_t& b : rest) b ^= key;
  Bytes bytes = marker;
  bytes.insert(bytes.end(), rest.begin(), rest.end());

  Wk1MemorySource source{bytes.data(), bytes.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  auto rec = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source), true, key);
  ASSERT_EQ(wk1ReadRecord(*reader, rec.get()), Wk1Read::kRecord);
  EXPECT_TRUE(reader->scrambled);
  ASSERT_EQ(wk1ReadRecord(*reader, rec.get()), Wk1Read::kRecord);
  Wk1Cell cell;
  ASSERT_TRUE(wk1CellOf(*rec, &cell));
  EXPECT_EQ(rec->type, kWk1Integer);
  EXPECT_EQ(cell.column, 3);
  EXPECT_EQ(cell.row, 4);
  EXPECT_EQ(rec->body[5], 9);
  ASSERT_EQ(wk1ReadRecord(*reader, rec.get()), Wk1Read::kRecord);
  EXPECT_EQ(rec->type, kWk1Eof);
}

TEST(Wk1Reader, PlainBofTurnsUnscramblingOff) {
  // Unscrambling is asked for, yet the bytes are plain. If the key 0x33 were still applied after
  // the plain BOF, the later types would not match the list.
  ReadOutcome r = readAll(file({record(kWk1Integer, cellBody(0, 0, {1, 0}))}), true, 0x33);
  EXPECT_EQ(r.last, Wk1Read::kRecord);
  EXPECT_EQ(r.types, (std::vector<int>{kWk1Bof, kWk1Integer, kWk1Eof}));
}

TEST(Wk1Values, SpecialValueTable) {
  struct Case {
    Bytes bytes;
    bool formula;
    Wk1Value expected;
  };
  Bytes err(kWk1ErrBytes, kWk1ErrBytes + 8), na(kWk1NaBytes, kWk1NaBytes + 8);
  // The ERR pattern with its first byte set to 1 means that text follows, but only for a formula;
  // for a plain number it is still ERR.
  Bytes textMark = err;
  textMark[0] = 1;
  Bytes naWithLowBytes = na;
  naWithLowBytes[2] = 7;
  Case cases[] = {
      {err, false, Wk1Value::kErr},           {err, true, Wk1Value::kErr},
      {na, false, Wk1Value::kNa},             {na, true, Wk1Value::kNa},
      {naWithLowBytes, true, Wk1Value::kNa},  {textMark, false, Wk1Value::kErr},
      {textMark, true, Wk1Value::kTextFollows}, {doubleBytes(2.5), true, Wk1Value::kReal},
  };
  for (const Case& c : cases) {
    double real = 0;
    EXPECT_EQ(wk1ClassifyValue(c.bytes.data(), c.formula, &real), c.expected);
  }
  double real = 0;
  ASSERT_EQ(wk1ClassifyValue(doubleBytes(-1e300).data(), false, &real), Wk1Value::kReal);
  EXPECT_EQ(real, -1e300);
}

TEST(Wk1Values, TextStopsAtItsZeroOrTheBodyEnd) {
  auto rec = std::make_unique<Wk1Record>();
  Bytes body = cellBody(0, 0, {'a', 'b', 0, 'c'});
  rec->length = uint16_t(body.size());
  std::memcpy(rec->body, body.data(), body.size());
  EXPECT_EQ(wk1TextOf(*rec), "ab");
  rec->length = uint16_t(kWk1CellBytes + 2);   // no terminating zero
  EXPECT_EQ(wk1TextOf(*rec), "ab");
  // The body still has 'a' right behind the cell bytes, so an empty result shows that the length
  // limits the text.
  rec->length = kWk1CellBytes;
  EXPECT_EQ(wk1TextOf(*rec), "");
}

TEST(Wk1Names, ScrambleKeyAndCompressedNames) {
  uint8_t key = 99;
  EXPECT_FALSE(wk1ScrambleKey("", &key));
  ASSERT_TRUE(wk1ScrambleKey("A", &key));
  EXPECT_EQ(key, 0);   // a one-character password changes nothing
  ASSERT_TRUE(wk1ScrambleKey("ABC", &key));
  EXPECT_EQ(key, uint8_t('A' + 'B'));
  ASSERT_TRUE(wk1ScrambleKey(std::string(10, char(0xFF)), &key));
  // Nine of the ten characters count, and the sum keeps its low eight bits: 9 * 255 = 2295, which
  // leaves 247.
  EXPECT_EQ(key, uint8_t(9 * 0xFF));

  EXPECT_FALSE(wk1IsCompressedName("/d/DATA.DAT", false));
  EXPECT_TRUE(wk1IsCompressedName("/d/DATA.DAT", true));
  EXPECT_TRUE(wk1IsCompressedName("/d/DATA", true));
  // With the flag on, a name with one of these extensions, in upper or lower case, is plain.
  // Another extension, or none at all, counts as compressed.
  for (const char* plain : {"/d/A.WK1", "/d/a.wk1", "/d/A.WKS", "/d/A.wrk", "/d/A.Wr1"})
    EXPECT_FALSE(wk1IsCompressedName(plain, true)) << plain;
  EXPECT_TRUE(wk1IsCompressedName("/d/A.WK3", true));
}

}  // namespace
