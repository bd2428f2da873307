// The graph setting record: every field at its offset, the round trip of
// whole records, the reset, and the current record's place in the layout
// block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/graphrecord.h"
#include "store/cellfunc.h"
#include "store/store_fixture.h"

namespace {

// Packs a sample GraphRecord into its 466-byte form and checks the bytes at fixed offsets, the way
// back, the cutting of long texts and what a reset keeps. wordAt and realAt read the packed string
// directly, so the layout is checked without relying on unpackGraphRecord. Words are stored low
// byte first: 0x00 followed by 0x20 reads as 8192. The store test then puts the same sample in the
// layout block and in the table of names.
uint16_t wordAt(const std::string& b, int offset) {
  return uint16_t(uint8_t(b[size_t(offset)]) | (uint8_t(b[size_t(offset + 1)]) << 8));
}
double realAt(const std::string& b, int offset) {
  double v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

GraphRecord sample() {
  GraphRecord r;
  r.xRange = {1, 2, 1, 7};
  // Values depend on the series index, so that exchanged series show up: series 5 gets data column
  // 7, label column 15, placement 0 and legend "Series F".
  for (int s = 0; s < kGraphSeries; ++s) {
    r.data[size_t(s)] = {int16_t(2 + s), 2, int16_t(2 + s), 7};
    r.dataLabels[size_t(s)] = {int16_t(10 + s), 3, int16_t(10 + s), 8};
    r.styles[size_t(s)] = int16_t(s % 4);
    r.placements[size_t(s)] = int16_t(5 - s);
    r.legends[size_t(s)] = "Series " + std::string(1, char('A' + s));
  }
  r.type = kGraphStacked;
  r.options3 = 0x1D;
  r.options1 = 0xA5;
  r.options2 = 0x5A;
  r.manualBits = 3;
  r.xLower = -1.5;
  r.xUpper = 2.25;
  r.valueLower = 100;
  r.valueUpper = 1e10;
  r.skipFactor = 8192;
  r.xFormat = {0x80, 0x4102, 0x0800};
  r.valueFormat = {1, 2, 3};
  r.xCaption = 1;
  r.firstTitle = "Budget 1990";
  r.secondTitle = std::string(40, 'x');   // fills its field: no terminator
  r.xTitle = "Months";
  r.valueTitle = "\\B1";
  r.valueCaption = 1;
  return r;
}

TEST(GraphRecordTest, FieldsLieAtTheirOffsets) {
  std::string b = packedGraphRecord(sample());
  ASSERT_EQ(b.size(), 466u);
  EXPECT_EQ(wordAt(b, 0), 1);
  EXPECT_EQ(wordAt(b, 6), 7);
  EXPECT_EQ(wordAt(b, 8), 2);                 // A's first column
  // A range takes four words, 8 bytes. Six data ranges from offset 8 end at 56, where the six
  // label ranges begin, and those end at 104.
  EXPECT_EQ(wordAt(b, 8 + 5 * 8), 7);         // F's first column
  EXPECT_EQ(wordAt(b, 56), 10);               // label range A
  EXPECT_EQ(wordAt(b, 104), kGraphStacked);
  EXPECT_EQ(wordAt(b, 106), 0x1D);
  EXPECT_EQ(uint8_t(b[108]), 0xA5);
  EXPECT_EQ(uint8_t(b[109]), 0x5A);
  EXPECT_EQ(wordAt(b, 110 + 2), 1);           // style B
  EXPECT_EQ(wordAt(b, 122), 5);               // placement A
  EXPECT_EQ(wordAt(b, 134), 3);
  EXPECT_EQ(realAt(b, 136), -1.5);
  EXPECT_EQ(realAt(b, 144), 2.25);
  EXPECT_EQ(realAt(b, 152), 100);
  EXPECT_EQ(realAt(b, 160), 1e10);
  EXPECT_EQ(wordAt(b, 168), 8192);
  EXPECT_EQ(wordAt(b, 170), 0x80);
  EXPECT_EQ(wordAt(b, 174), 0x0800);
  EXPECT_EQ(wordAt(b, 176), 1);
  EXPECT_EQ(wordAt(b, 182), 1);
  EXPECT_EQ(b.substr(184, 12), std::string("Budget 1990") + '\0');
  // The title takes all 40 bytes from 224 to 263, so the next field follows at 264 with no zero
  // byte between them.
  EXPECT_EQ(b.substr(224, 40), std::string(40, 'x'));
  EXPECT_EQ(b.substr(264, 7), std::string("Months") + '\0');
  EXPECT_EQ(b.substr(304, 4), std::string("\\B1") + '\0');
  // Legends are 20 bytes apart, so F starts at 444 and ends just before the last word at 464.
  EXPECT_EQ(b.substr(344 + 5 * 20, 9), std::string("Series F") + '\0');
  EXPECT_EQ(wordAt(b, 464), 1);
}

TEST(GraphRecordTest, RoundTripsByteForByte) {
  GraphRecord r = sample();
  std::string b = packedGraphRecord(r);
  EXPECT_EQ(unpackGraphRecord(reinterpret_cast<const uint8_t*>(b.data())), r);
  // Any bytes that a record carries without trailing garbage come back.
  std::string raw(466, '\0');
  // Only the bytes before the first text, at 184, get a pattern. The texts stay zero, because
  // bytes after a terminator need not survive unpacking.
  for (int i = 0; i < 184; ++i) raw[size_t(i)] = char(i * 7 + 3);
  std::string again = packedGraphRecord(unpackGraphRecord(reinterpret_cast<const uint8_t*>(raw.data())));
  EXPECT_EQ(again, raw);
}

TEST(GraphRecordTest, TextsLongerThanTheirFieldAreCut) {
  GraphRecord r;
  r.legends[0] = std::string(30, 'L');
  std::string b = packedGraphRecord(r);
  EXPECT_EQ(b.substr(344, 20), std::string(20, 'L'));
  // Legend A occupies 344 to 363, so an overlong text that spilled over would show here first.
  EXPECT_EQ(b[364], '\0');   // legend B untouched
}

TEST(GraphRecordTest, ResetKeepsOptionWordsStylesAndCaptions) {
  GraphRecord r = sample();
  resetGraphRecord(&r);
  EXPECT_EQ(r.type, kGraphLine);
  EXPECT_FALSE(rangeSet(r.xRange));
  EXPECT_FALSE(rangeSet(r.data[3]));
  EXPECT_FALSE(rangeSet(r.dataLabels[5]));
  EXPECT_TRUE(r.firstTitle.empty() && r.legends[2].empty());
  // The reset leaves 8 here rather than zero; the sample had 0x1D.
  EXPECT_EQ(r.options3, 8);
  EXPECT_EQ(r.valueFormat.styleWord, 0x4100);
  EXPECT_EQ(r.xFormat.styleWord, 0x4100);
  EXPECT_EQ(r.manualBits, 0);
  EXPECT_EQ(r.valueUpper, 0.0);
  EXPECT_EQ(r.skipFactor, 1);
  // kept
  EXPECT_EQ(r.options1, 0xA5);
  EXPECT_EQ(r.options2, 0x5A);
  EXPECT_EQ(r.styles[1], 1);
  EXPECT_EQ(r.placements[0], 5);
  EXPECT_EQ(r.xCaption, 1);
  EXPECT_EQ(r.valueCaption, 1);
}

TEST(GraphRecordTest, AreaBits) {
  GraphRecord r;
  r.options1 = kOptAreaA;
  // The flag of series A is in options1, those of B and F in options2. C has none set and must
  // report false.
  r.options2 = 0x08 | 0x80;   // B and F
  EXPECT_TRUE(seriesIsArea(r, 0));
  EXPECT_TRUE(seriesIsArea(r, 1));
  EXPECT_FALSE(seriesIsArea(r, 2));
  EXPECT_TRUE(seriesIsArea(r, 5));
}

class GraphStoreTest : public StoreFixture {};

TEST_F(GraphStoreTest, CurrentRecordLivesInTheLayoutBlockAndNamedOnesInTheTable) {
  GraphRecord r = sample();
  setCurrentGraph(r);
  EXPECT_EQ(currentGraph(), r);
  // The store's own fields of the block are not touched.
  EXPECT_EQ(std::memcmp(store.layoutBlock + kLayoutCurrentGraph, packedGraphRecord(r).data(), 466), 0);
  // The record must end before the recalculation field begins and start at least 6 bytes after the
  // window number's offset, or storing a graph would overwrite its neighbours.
  EXPECT_LE(kLayoutCurrentGraph + kGraphRecordSize, int(kLayoutRecalcAutomatic));
  EXPECT_GE(kLayoutCurrentGraph, int(kLayoutWindowDefaultNumber) + 6);

  ASSERT_GT(addGraphName("sales", packedGraphRecord(r)), 0);
  GraphRecord found;
  // Stored as "sales" and found as "SALES": the lookup ignores case.
  EXPECT_TRUE(namedGraph("SALES", &found));
  EXPECT_EQ(found, r);
  EXPECT_FALSE(namedGraph("costs", &found));
}

}  // namespace
