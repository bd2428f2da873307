// The graph on the screen: half-block cells and their colours, the sixel
// bytes of a small raster, and the text screen restored after the key.
#include <gtest/gtest.h>

#include <string>

#include "graph/show.h"
#include "graph_fixture.h"
#include "platform/screen.h"

namespace {

TEST(BlockRendering, TwoPixelsACellInTheirColours) {
  // 80 x 4 pixels in 80 x 2 cells: one pixel a half cell.
  Raster r = makeRaster(80, 4);
  setPixel(r, 0, 0, 14);                  // top yellow, bottom black
  setPixel(r, 1, 1, 14);                  // bottom yellow, top black
  setPixel(r, 2, 0, 12), setPixel(r, 2, 1, 12);   // both red: a full block
  setPixel(r, 3, 0, 1), setPixel(r, 3, 1, 14);    // blue over yellow: yellow in front
  setPixel(r, 4, 0, 14), setPixel(r, 4, 1, 12);   // both bright: the lower dimmed behind
  ScreenCell cells[160];
  renderBlocks(r, 2, cells);
  EXPECT_EQ(cells[0], (ScreenCell{223, 0x0E}));
  EXPECT_EQ(cells[1], (ScreenCell{220, 0x0E}));
  EXPECT_EQ(cells[2], (ScreenCell{219, 0x0C}));
  EXPECT_EQ(cells[3], (ScreenCell{220, 0x1E}));
  EXPECT_EQ(cells[4], (ScreenCell{223, 0x4E}));
  EXPECT_EQ(cells[5], (ScreenCell{' ', 0x07}));
  EXPECT_EQ(cells[80], (ScreenCell{' ', 0x07}));
}

TEST(BlockRendering, ThinLinesSurviveTheShrinking) {
  // A one-pixel line in a 640 x 480 raster still shows in 80 x 25 cells.
  Raster r = makeRaster(640, 480);
  drawLine(r, 0, 200, 639, 200, 15);
  ScreenCell cells[80 * 25];
  renderBlocks(r, 25, cells);
  int row = 200 * 50 / 480 / 2;
  for (int c = 0; c < 80; ++c) EXPECT_NE(cells[row * 80 + c].ch, ' ') << c;
}

TEST(SixelEncoding, SmallRasterBytes) {
  Raster r = makeRaster(5, 7);
  for (int x = 0; x < 5; ++x) setPixel(r, x, 0, 15);
  setPixel(r, 0, 6, 14);
  GraphDevice vga{GraphMode::kVga, 4, 6, true};
  // Colours 0, 14, 15 defined; band 1: black below the top row, white on
  // it; band 2: yellow at the first pixel only.
  EXPECT_EQ(encodeSixel(r, vga),
            "\033Pq\"1;1;5;7#0;2;0;0;0#14;2;100;100;33#15;2;100;100;100"
            "#0!5}$#15!5@-#0?!4@$#14@-\033\\");
}

class ShowGraph : public GraphFixture {};

int g_keysRead = 0;
std::string g_shownRow;
int recordKey() {
  ++g_keysRead;
  g_shownRow = screenRowText(12);
  return 'x';
}

TEST_F(ShowGraph, TheTextScreenComesBackAfterTheKey) {
  budgetSheet();
  screenSetMode(25);
  screenWrite(0, 0, "READY text", 0x70);
  screenSetCursor(3, 4);
  TextScreen before = textScreen;
  GraphDevice vga{GraphMode::kVga, 639, 479, true};
  EXPECT_TRUE(showGraph(budgetGraph(kGraphBar), vga, recordKey));
  EXPECT_EQ(g_keysRead, 1);
  EXPECT_NE(g_shownRow.find("\u2588"), std::string::npos);   // bars stood there while it waited
  EXPECT_EQ(textScreen.cells, before.cells);
  EXPECT_EQ(textScreen.cursorRow, 3);
  EXPECT_TRUE(textScreen.cursorVisible);

  GraphRecord none;
  EXPECT_FALSE(showGraph(none, vga, recordKey));
  EXPECT_EQ(g_keysRead, 1);
}

}  // namespace

namespace {

TEST_F(ShowGraph, AHeldGraphStaysUntilReleased) {
  budgetSheet();
  screenSetMode(25);
  screenWrite(2, 0, "text under the graph", 0x07);
  TextScreen before = textScreen;
  GraphDevice vga{GraphMode::kVga, 639, 479, true};
  ASSERT_TRUE(holdGraph(budgetGraph(kGraphBar), vga));
  EXPECT_TRUE(graphHeld());
  EXPECT_NE(screenRowText(2), "text under the graph");
  ASSERT_TRUE(holdGraph(budgetGraph(kGraphLine), vga));   // another graph, the same text below
  releaseGraph();
  EXPECT_FALSE(graphHeld());
  EXPECT_EQ(textScreen.cells, before.cells);
  releaseGraph();   // nothing held: nothing happens
  EXPECT_EQ(textScreen.cells, before.cells);
}

}  // namespace
