// The in-memory text screen, the CP437 table and the key script reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

// Writes to the in-memory text screen and reads it back as text, cells and attributes, then checks
// the adapter choice, the code page conversion and the scripted keyboard. The screen is one shared
// state, so the ScreenTest cases begin with a 25-row mode set and rely on it to leave blank rows.
// The remaining tests use no fixture: they set the environment variable or the key script
// themselves before calling the code under test.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screenSetMode(25); }
};

TEST_F(ScreenTest, WriteClipsAtTheRightEdgeAndDumpDropsTrailingBlanks) {
  // Column 76 leaves room for four characters of the 80 columns, so ABCD lands in 76 to 79 and EFG
  // is dropped.
  screenWrite(0, 76, "ABCDEFG", 0x1F);
  // A start two columns left of the screen loses the first two characters, and H lands in column
  // 0.
  screenWrite(1, -2, "xyHello", 0x07);
  screenWrite(30, 0, "off screen", 0x07);  // ignored, not a crash
  EXPECT_EQ(screenRowText(0), std::string(76, ' ') + "ABCD");
  EXPECT_EQ(screenRowText(1), "Hello");
  EXPECT_EQ(screenCell(0, 79), (ScreenCell{'D', 0x1F}));
  EXPECT_EQ(screenRowText(2), "");
}

TEST_F(ScreenTest, BoxDrawingAndSymbolsComeOutAsUtf8) {
  screenWrite(0, 0, "\xC9\xCD\xBB\x01\xB0", 0x07);
  EXPECT_EQ(screenRowText(0), "\u2554\u2550\u2557\u263A\u2591");
}

TEST_F(ScreenTest, ScrollUpAndDownFillTheFreedRows) {
  for (int r = 0; r < 5; ++r) screenWrite(r, 0, std::string(1, static_cast<char>('a' + r)), 0x07);
  // The rectangle is top, left, bottom, right, all inclusive, so rows 0 and 4 stay put; a positive
  // count moves text up.
  screenScroll({1, 0, 3, 79}, 1, 0x70);  // rows b c d -> c d _
  EXPECT_EQ(screenRowText(1), "c");
  EXPECT_EQ(screenRowText(2), "d");
  EXPECT_EQ(screenRowText(3), "");
  EXPECT_EQ(screenCell(3, 0).attr, 0x70);
  EXPECT_EQ(screenRowText(4), "e");
  screenScroll({0, 0, 2, 79}, -2, 0x07);  // rows a c d -> _ _ a
  EXPECT_EQ(screenRowText(2), "a");
  EXPECT_EQ(screenRowText(0), "");
  screenScroll({0, 0, 4, 79}, 9, 0x07);   // more lines than the rectangle: cleared
  EXPECT_EQ(screenText(), std::string(25, '\n'));
}

TEST_F(ScreenTest, AttributeChangeLeavesCharactersAndReadBackIsRowMajor) {
  screenWrite(2, 3, "abc", 0x07);
  screenSetAttributes({2, 3, 3, 4}, 0x4E);
  ScreenCell cells[4];
  // Two rows by two columns give four cells: a and b of row 2, then the blanks of row 3.
  ASSERT_EQ(screenRead({2, 3, 3, 4}, cells), 4);
  EXPECT_EQ(cells[0], (ScreenCell{'a', 0x4E}));
  EXPECT_EQ(cells[1], (ScreenCell{'b', 0x4E}));
  EXPECT_EQ(cells[2], (ScreenCell{' ', 0x4E}));
  EXPECT_EQ(screenCell(2, 5), (ScreenCell{'c', 0x07}));
  EXPECT_EQ(screenRead({-5, -5, -1, -1}, cells), 0);
}

TEST_F(ScreenTest, ModesHave25_43Or50Rows) {
  for (auto [asked, got] : {std::pair{43, 43}, {50, 50}, {25, 25}, {30, 25}}) {
    screenSetMode(asked);
    EXPECT_EQ(screenRows(), got);
  }
  screenSetMode(50);
  screenWrite(49, 0, "last", 0x07);
  EXPECT_EQ(screenRowText(49), "last");
}

TEST(DisplayClass, EnvironmentOverridesTheDetectedAdapter) {
  struct Case { const char* value; DisplayAdapter adapter; bool mono; };
  const Case cases[] = {{"ega", DisplayAdapter::EGA, false}, {"HERCULES", DisplayAdapter::Hercules, false},
                        {"cga,mono", DisplayAdapter::CGA, true}, {"nonsense", DisplayAdapter::VGA, false}};
  for (const auto& c : cases) {
    setenv("TALYX_DISPLAY", c.value, 1);
    DisplayInfo info = displayDetect();
    EXPECT_EQ(info.adapter, c.adapter) << c.value;
    EXPECT_EQ(info.monoMonitor, c.mono) << c.value;
  }
  // The variable belongs to the whole process, so it is removed before other tests can see it.
  unsetenv("TALYX_DISPLAY");
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(one)), one) << b;
  }
  EXPECT_EQ(utf8ToCp437("caf\xC3\xA9 \xE2\x82\xAC"), "caf\x82 ?");  // the euro sign is not in the page
  EXPECT_EQ(utf8ToCp437("\xFF\xC3"), "\xFF\xC3");                    // not UTF-8: kept as bytes
}

TEST(KeyScript, ScriptSourceEndsWhenUsedUp) {
  keyboardUseSource(&kScriptSource);
  // Keys left by an earlier script would be read first.
  scriptKeysClear();
  scriptKeysAppend({kBiosEnter});
  BiosKey key = 0;
  EXPECT_TRUE(keyboardHasKey());
  EXPECT_TRUE(keyboardRead(&key));
  EXPECT_EQ(key, kBiosEnter);
  EXPECT_FALSE(keyboardHasKey());
  EXPECT_FALSE(keyboardRead(&key));
}

}  // namespace
