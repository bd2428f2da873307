// The print region of the settings block: built-in values without it, a
// whole region from the first change, every field through a file image.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/settings.h"
#include "store/settings_print.h"

namespace {

// Checks that print settings read as built-in values until one of them is set, and that this first
// change puts the whole region into the block. The values then have to come back through
// settingsFileImage and settingsFromFile, and the offsets behind the accessors must keep the
// fields apart. Each test works on its own defaultSettings(), so the order of the tests does not
// matter.
TEST(PrintSettingsTest, ABlockWithoutTheRegionReadsTheBuiltInValues) {
  ApplicationSettings s = defaultSettings();
  EXPECT_FALSE(printRegionPresent(s));
  EXPECT_EQ(printWord(s, PrintWord::kPageLength), 66);
  EXPECT_EQ(printWord(s, PrintWord::kLeftMargin), 4);
  EXPECT_EQ(printWord(s, PrintWord::kRightMargin), 76);
  EXPECT_EQ(printWord(s, PrintWord::kCrLf), 1);
  EXPECT_EQ(printText(s, PrintText::kHeader), "");
  EXPECT_FALSE(printRangeIsSet(printRangeSetting(s, PrintRangeField::kPrintRange)));
  EXPECT_EQ(settingsLength(s), kSettingsBlockBytes);
}

TEST(PrintSettingsTest, TheFirstChangeWritesTheWholeRegion) {
  ApplicationSettings s = defaultSettings();
  setPrintWord(s, PrintWord::kTopMargin, 5);
  EXPECT_TRUE(printRegionPresent(s));
  EXPECT_EQ(printWord(s, PrintWord::kTopMargin), 5);
  // The others keep their built-in values.
  EXPECT_EQ(printWord(s, PrintWord::kPageLength), 66);
  EXPECT_EQ(printWord(s, PrintWord::kDefaultRightMargin), 76);
  EXPECT_GE(settingsLength(s), printTextOffset(PrintText::kPrintManagerProgram) + 80);
}

TEST(PrintSettingsTest, EveryFieldSurvivesTheFileImage) {
  ApplicationSettings s = defaultSettings();
  // Each field of a kind gets a value of its own, so one that is stored at another's offset shows
  // up. Texts are filled to their full capacity, which also tests the last byte of each.
  for (int w = 0; w < int(PrintWord::kCount); ++w) setPrintWord(s, PrintWord(w), 100 + w);
  for (int t = 0; t < int(PrintText::kCount); ++t)
    setPrintText(s, PrintText(t), std::string(size_t(printTextCapacity(PrintText(t))), char('A' + t)));
  for (int r = 0; r < int(PrintRangeField::kCount); ++r)
    setPrintRangeSetting(s, PrintRangeField(r), CellRange{int16_t(r + 1), int16_t(r + 2), int16_t(r + 3), int16_t(r + 4)});
  std::vector<uint8_t> image = settingsFileImage(s);
  ApplicationSettings back;
  // The second block is filled from the image bytes alone, so a field beyond the written length
  // would come back wrong.
  ASSERT_TRUE(settingsFromFile(&back, image.data(), image.size()));
  for (int w = 0; w < int(PrintWord::kCount); ++w) EXPECT_EQ(printWord(back, PrintWord(w)), 100 + w) << w;
  for (int t = 0; t < int(PrintText::kCount); ++t)
    EXPECT_EQ(printText(back, PrintText(t)), std::string(size_t(printTextCapacity(PrintText(t))), char('A' + t))) << t;
  for (int r = 0; r < int(PrintRangeField::kCount); ++r) {
    CellRange got = printRangeSetting(back, PrintRangeField(r));
    EXPECT_EQ(got.firstColumn, r + 1);
    EXPECT_EQ(got.lastRow, r + 4);
  }
  // Nothing outside the region moved.
  EXPECT_EQ(screenColumnsSetting(back), 80);
}

TEST(PrintSettingsTest, TextsAreCutToTheirFieldAndFieldsDoNotOverlap) {
  ApplicationSettings s = defaultSettings();
  // Of the 60 characters 39 remain, and the page start string still reads empty, so the surplus
  // has not spilled into it.
  setPrintText(s, PrintText::kSetupString, std::string(60, 'x'));
  EXPECT_EQ(printText(s, PrintText::kSetupString), std::string(39, 'x'));
  EXPECT_EQ(printText(s, PrintText::kPageStartString), "");
  setPrintText(s, PrintText::kHeader, "short");
  EXPECT_EQ(printText(s, PrintText::kHeader), "short");

  std::set<int> bytes;
  // The insert reports false for a byte that is already in the set, so an overlap fails with the
  // offset of the shared byte.
  auto claim = [&](int at, int n) {
    for (int i = 0; i < n; ++i) EXPECT_TRUE(bytes.insert(at + i).second) << "byte " << at + i;
  };
  claim(kSetPrintRegion, 2);
  for (int r = 0; r < int(PrintRangeField::kCount); ++r) claim(printRangeOffset(PrintRangeField(r)), 8);
  for (int w = 0; w < int(PrintWord::kCount); ++w) claim(printWordOffset(PrintWord(w)), 2);
  // The capacity leaves out the end byte, so a text of 39 characters claims 40 bytes.
  for (int t = 0; t < int(PrintText::kCount); ++t)
    claim(printTextOffset(PrintText(t)), printTextCapacity(PrintText(t)) + 1);
  // The set is ordered, so its first and last elements are the lowest and highest bytes claimed.
  EXPECT_GE(*bytes.begin(), kSetEngineWordsEnd);
  EXPECT_LT(*bytes.rbegin(), kSettingsMaxBytes);
}

}  // namespace
