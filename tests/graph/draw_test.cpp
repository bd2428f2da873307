// Drawing rules that a golden picture would hide: the device table and the
// colour mapping, refused graphs, ranges outside the sheet, and where the
// points go.
#include <algorithm>

#include "graph_fixture.h"

namespace {

TEST(GraphDeviceTest, ModesByDisplayClass) {
  struct Case {
    GraphDisplayClass display;
    bool colourGraph;
    bool ok;
    GraphMode mode;
    int maxX, maxY;
    bool colour;
  };
  const Case cases[] = {
      {{true, false, true, false}, true, true, GraphMode::kVga, 639, 479, true},
      {{false, true, true, false}, true, true, GraphMode::kEga, 639, 349, true},
      {{false, false, true, false}, true, true, GraphMode::kCga4, 319, 199, true},
      {{false, false, true, false}, false, true, GraphMode::kCga2, 639, 199, false},
      {{false, false, false, true}, true, true, GraphMode::kHercules, 719, 347, false},
      {{false, false, false, false}, true, false, GraphMode::kVga, 0, 0, false},   // MDA: refused
  };
  for (const Case& c : cases) {
    GraphDevice d;
    ASSERT_EQ(screenGraphDevice(c.display, c.colourGraph, true, &d), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.maxX, c.maxX);
    EXPECT_EQ(d.maxY, c.maxY);
    EXPECT_EQ(d.colour, c.colour);
  }
  // The colour-screen setting off: the foreground colour only.
  GraphDevice d;
  ASSERT_TRUE(screenGraphDevice({true, false, true, false}, true, false, &d));
  EXPECT_FALSE(d.colour);
  GraphDevice picture = pictureGraphDevice(true);
  EXPECT_EQ(picture.maxX, 639);
  EXPECT_EQ(picture.maxY, 349);
}

TEST(GraphDeviceTest, ColourMappingPerMode) {
  GraphDevice four{GraphMode::kCga4, 319, 199, true};
  const int expected[][2] = {{15, 3}, {9, 3}, {13, 1}, {11, 1}, {14, 2}, {12, 2}, {10, 2}, {0, 0}};
  for (auto [logical, shown] : expected) EXPECT_EQ(deviceColour(four, uint8_t(logical)), shown) << logical;
  GraphDevice sixteen{GraphMode::kVga, 639, 479, true};
  EXPECT_EQ(deviceColour(sixteen, 13), 13);
  GraphDevice mono{GraphMode::kVga, 639, 479, false};
  EXPECT_EQ(deviceColour(mono, 13), 15);
}

class DrawTest : public GraphFixture {
 protected:
  GraphDevice vga{GraphMode::kVga, 639, 479, true};
  DrawResult draw(const GraphRecord& r) { return drawGraphPicture(r, vga, &picture); }
  GraphPicture picture;
};

TEST_F(DrawTest, RefusedGraphsDrawNothing) {
  budgetSheet();
  GraphRecord none = budgetGraph(kGraphBar, 0);
  EXPECT_EQ(draw(none), DrawResult::kNoData);
  EXPECT_TRUE(picture.steps.empty());

  GraphRecord empty = budgetGraph(kGraphLine, 1);
  empty.data[0] = column(20, 1, 10);   // cells that do not exist
  EXPECT_EQ(draw(empty), DrawResult::kNoData);

  GraphRecord outside = budgetGraph(kGraphBar, 1);
  outside.data[0] = CellRange{300, 1, 310, 5};   // beyond column IV
  EXPECT_EQ(draw(outside), DrawResult::kNoData);
  outside.data[0] = CellRange{2, -5, 2, 0};      // rows before the first
  EXPECT_EQ(draw(outside), DrawResult::kNoData);

  numbers(8, 1, {0, -5, 0});
  GraphRecord pie = budgetGraph(kGraphPie, 1);
  pie.data[0] = column(8, 1, 3);   // zeros and a negative value: a total of 0
  EXPECT_EQ(draw(pie), DrawResult::kPieTotalZero);
  EXPECT_TRUE(picture.steps.empty());
}

TEST_F(DrawTest, RangesPartlyOutsideTheSheetAreCut) {
  numbers(256, 31999, {4, 5});
  GraphRecord r = budgetGraph(kGraphBar, 1);
  r.xRange = CellRange{};
  r.data[0] = CellRange{256, 31999, 400, 32767};
  EXPECT_EQ(draw(r), DrawResult::kDrawn);
}

TEST_F(DrawTest, OnePointLineGraphSitsOneMarginFromTheLeft) {
  number(2, 1, 10);
  GraphRecord r = budgetGraph(kGraphLine, 1);
  r.xRange = CellRange{};
  r.data[0] = column(2, 1, 1);
  r.styles[0] = kStyleSymbols;
  ASSERT_EQ(draw(r), DrawResult::kDrawn);
  // The plot's left edge: 16, plus the label width (9 characters of the
  // general format, 72 pixels, and 24) = 112; the margin is 20. Series A's
  // symbol is a square of 7 pixels around x = 132.
  bool found = std::any_of(picture.steps.begin(), picture.steps.end(), [](const DrawStep& s) {
    return s.kind == StepKind::kLine && s.colour == 14 && s.a.x == 129 && s.b.x == 135 && s.a.y == s.b.y;
  });
  EXPECT_TRUE(found);
}

TEST_F(DrawTest, TitlesFromCellsAndPercentLabels) {
  budgetSheet();
  label(9, 1, "From a cell");
  GraphRecord r = budgetGraph(kGraphPie, 1);
  r.firstTitle = "\\I1";
  r.secondTitle = "\\ZZZ";   // no address: nothing
  ASSERT_EQ(draw(r), DrawResult::kDrawn);
  std::vector<std::string> texts;
  for (const DrawStep& s : picture.steps)
    if (s.kind == StepKind::kText) texts.push_back(s.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "From a cell"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Jan (14.1%)"), texts.end());
  EXPECT_EQ(std::count_if(picture.steps.begin(), picture.steps.end(),
                          [](const DrawStep& s) { return s.role == TextRole::kSecondTitle; }),
            0);
}

}  // namespace

namespace {

TEST_F(DrawTest, AManualScaleWithoutRangeStillDraws) {
  budgetSheet();
  GraphRecord r = budgetGraph(kGraphLine, 2);
  r.manualBits = kManualValue;
  r.valueLower = r.valueUpper = 50;
  EXPECT_EQ(draw(r), DrawResult::kDrawn);
  r.valueLower = 1e308;
  r.valueUpper = -1e308;
  EXPECT_EQ(draw(r), DrawResult::kDrawn);
}

// Records of random bytes over a small sheet: whatever a damaged file or a
// wrong setting holds is drawn or refused, never a crash or an endless
// drawing, on every device and into a picture file.
TEST_F(DrawTest, RandomRecordsAreDrawnOrRefused) {
  budgetSheet();
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  const GraphDevice devices[] = {{GraphMode::kVga, 639, 479, true}, {GraphMode::kCga4, 319, 199, true},
                                 {GraphMode::kHercules, 719, 347, false}, pictureGraphDevice(true)};
  for (int i = 0; i < 300; ++i) {
    uint8_t bytes[466];
    for (uint8_t& b : bytes) b = next();
    GraphRecord r = unpackGraphRecord(bytes);
    // Mostly ranges near the data, so that the drawing goes deep.
    if (i % 3 != 0) {
      r.xRange = column(1, 2, 7);
      for (int s = 0; s < kGraphSeries; ++s)
        r.data[size_t(s)] = CellRange{int16_t(2 + next() % 5), int16_t(next() % 9), int16_t(2 + next() % 5),
                                      int16_t(next() % 12)};
      r.type = int16_t(1 + next() % 7);
      r.skipFactor = int16_t(next() % 3);
    }
    const GraphDevice& device = devices[size_t(i) % std::size(devices)];
    GraphPicture p;
    DrawResult result = drawGraphPicture(r, device, &p);
    if (result != DrawResult::kDrawn) continue;
    Raster raster = renderPicture(p);
    EXPECT_EQ(raster.width, device.maxX + 1);
  }
}

}  // namespace
