// The window stack on the headless screen: golden rows of a box with its
// frame and shadow, the screen under boxes restored byte for byte, and the
// limits of sixteen boxes and the 16000-byte pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/boxes.h"
#include "platform/screen.h"

namespace {

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenOpen(&kHeadlessBackend);
    screenSetMode(25);
    resetWindowStack();
    // A screen worth restoring: a letter per column and a colour per row.
    for (int row = 0; row < screenRows(); ++row)
      for (int column = 0; column < kScreenColumns; ++column)
        screenWriteChar(row, column, uint8_t('a' + (row + column) % 26), uint8_t(0x10 + row));
  }
  void TearDown() override {
    resetWindowStack();
    screenSetMode(25);
  }
  static std::vector<ScreenCell> all() {
    std::vector<ScreenCell> cells(size_t(kScreenColumns * screenRows()));
    screenRead(ScreenRect{0, 0, screenRows() - 1, kScreenColumns - 1}, cells.data());
    return cells;
  }
  // The first `n` columns of a row as UTF-8.
  static std::string firstColumns(int r, int n) {
    std::string text = screenRowText(r), out;
    for (size_t i = 0; i < text.size() && n > 0; ++i) {
      out += text[i];
      if (i + 1 == text.size() || (uint8_t(text[i + 1]) & 0xC0) != 0x80) --n;
    }
    return out;
  }
  static std::string cut(int r, int from, int to) {
    std::string text;
    for (int c = from; c <= to; ++c) text += char(screenCell(r, c).ch);
    return text;
  }
};

TEST_F(BoxesTest, ABoxHasItsFrameFillAndShadow) {
  int handle = openBox(2, 1, 6, 3, 0x70, 0x08, 0x71);
  EXPECT_EQ(handle, 1);
  // Rows as UTF-8: the frame in box characters, the fill blank, the
  // characters under the shadow kept.
  EXPECT_EQ(firstColumns(0, 12), "abcdefghijkl");
  EXPECT_EQ(firstColumns(1, 16), "bc┌────┐jklmnopq");
  EXPECT_EQ(firstColumns(2, 12), "cd│    │klmn");
  EXPECT_EQ(firstColumns(3, 12), "de└────┘lmno");
  EXPECT_EQ(firstColumns(4, 12), "efghijklmnop");
  // The attributes: frame, fill, and the shadow right (two columns, from
  // one row down) and below (from two columns in).
  EXPECT_EQ(screenCell(1, 2).attr, 0x71);
  EXPECT_EQ(screenCell(2, 3).attr, 0x70);
  EXPECT_EQ(screenCell(1, 8).attr, 0x11) << "the row of the top edge has no shadow";
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(screenCell(r, 8).attr, 0x08) << r;
    EXPECT_EQ(screenCell(r, 9).attr, 0x08) << r;
    EXPECT_EQ(screenCell(r, 10).attr, 0x10 + r) << r;
  }
  EXPECT_EQ(screenCell(4, 3).attr, 0x14);
  for (int c = 4; c <= 9; ++c) EXPECT_EQ(screenCell(4, c).attr, 0x08) << c;
}

TEST_F(BoxesTest, NoFrameOrShadowWithAttribute255) {
  openBox(0, 0, 3, 2, 0x70, kNoBoxAttribute, kNoBoxAttribute);
  EXPECT_EQ(cut(0, 0, 4), "   de");
  EXPECT_EQ(cut(1, 0, 4), "   ef");
  EXPECT_EQ(cut(2, 0, 4), "cdefg");
  EXPECT_EQ(screenCell(2, 2).attr, 0x12);
  EXPECT_EQ(windowStack.poolUsed, 3 * 2 * 2) << "only the box itself is saved";
}

TEST_F(BoxesTest, AtTheScreenEdgeTheShadowIsCut) {
  // Two columns from the right edge: one shadow column; on the last row:
  // no shadow row.
  openBox(76, 23, 3, 2, 0x70, 0x08, 0x71);
  EXPECT_EQ(screenCell(24, 79).attr, 0x08);
  EXPECT_EQ(windowStack.boxes[0].right, 79);
  EXPECT_EQ(windowStack.boxes[0].bottom, 24);
  EXPECT_EQ(windowStack.poolUsed, 4 * 2 * 2);
}

TEST_F(BoxesTest, ClosingPutsBackTheScreenByteForByte) {
  std::vector<ScreenCell> before = all();
  int outer = openBox(5, 3, 30, 10, 0x70, 0x08, 0x71);
  std::vector<ScreenCell> withOuter = all();
  int inner = openBox(20, 8, 30, 10, 0x1F, 0x08, 0x1E);
  ASSERT_EQ(inner, 2);
  closeBox(inner);
  EXPECT_EQ(all(), withOuter);
  inner = openBox(20, 8, 30, 10, 0x1F, 0x08, 0x1E);
  // Closing the outer box closes the inner one first.
  closeBox(outer);
  EXPECT_EQ(all(), before);
  EXPECT_EQ(openBoxCount(), 0);
  EXPECT_EQ(windowStack.poolUsed, 0);
  closeBox(inner);   // gone already: nothing happens
  EXPECT_EQ(all(), before);
}

TEST_F(BoxesTest, TheSeventeenthBoxIsRefusedAndNotShown) {
  for (int i = 1; i <= kMaxBoxes; ++i) EXPECT_EQ(openBox(i, i, 4, 3, 0x70, 0x08, 0x71), i);
  std::vector<ScreenCell> sixteen = all();
  EXPECT_EQ(openBox(40, 10, 4, 3, 0x70, 0x08, 0x71), 0);
  EXPECT_EQ(all(), sixteen);
  EXPECT_EQ(openBoxCount(), kMaxBoxes);
  closeAllBoxes();
  EXPECT_EQ(openBoxCount(), 0);
}

TEST_F(BoxesTest, APoolWithoutRoomRefusesTheBox) {
  // A whole screen takes 80 x 25 x 2 = 4000 bytes: four fill the pool.
  std::vector<ScreenCell> before = all();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(openBox(0, 0, 80, 25, 0x70, 0x08, 0x71), i);
  EXPECT_EQ(windowStack.poolUsed, kBoxPoolBytes);
  std::vector<ScreenCell> full = all();
  EXPECT_EQ(openBox(0, 0, 1, 1, 0x70, kNoBoxAttribute, kNoBoxAttribute), 0);
  EXPECT_EQ(all(), full);
  closeAllBoxes();
  EXPECT_EQ(all(), before);
}

TEST_F(BoxesTest, TheMessageBoxIsCentredOnRowEleven) {
  std::vector<ScreenCell> before = all();
  int handle = messageBox("Invalid input!", 0xCF);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(firstColumns(10, 40).substr(32), "        ") << "row 10 is the box's blank top";
  EXPECT_EQ(cut(11, 32, 47), " Invalid input! ");
  EXPECT_EQ(cut(12, 32, 47), std::string(16, ' '));
  EXPECT_EQ(screenCell(11, 33).attr, 0xCF);
  EXPECT_EQ(cut(11, 30, 31), "pq") << "left of the box the screen stays";
  EXPECT_FALSE(textScreen.cursorVisible);
  closeBox(handle);
  EXPECT_EQ(all(), before);
  // A long text is cut to 72 characters: the box is 74 wide.
  messageBox(std::string(100, 'x'), 0x70);
  EXPECT_EQ(windowStack.boxes[0].x, 3);
  EXPECT_EQ(windowStack.boxes[0].width, 74);
  EXPECT_EQ(cut(11, 3, 5), " xx");
  closeAllBoxes();
  screenShowCursor(true);
}

TEST_F(BoxesTest, AnEmptyOrOffScreenBoxIsRefused) {
  EXPECT_EQ(openBox(3, 3, 0, 5, 0x70, 0x08, 0x71), 0);
  EXPECT_EQ(openBox(90, 3, 5, 5, 0x70, 0x08, 0x71), 0);
  EXPECT_EQ(openBoxCount(), 0);
}

}  // namespace
