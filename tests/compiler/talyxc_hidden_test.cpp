// Hidden columns in the source: their bits in the engine's words after the
// settings block, errors for what is no column, and the dump's round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/dump.h"
#include "compiler/output.h"
#include "store/settings.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

// Hidden columns are compiled into bits of the settings, and the tests read them back, check what
// is refused and run the dump's round trip. Each word holds eight columns, lowest bit first:
// column 8 is bit 7 of the first word, and column 256 is bit 7 of word 31, 62 bytes further on.
bool columnHiddenIn(const ApplicationSettings& s, int column) {
  return (settingsWord(s, kSetHiddenColumns + 2 * ((column - 1) / 8)) >> ((column - 1) % 8)) & 1;
}

TEST(TalyxcHidden, TheListedColumnsAreHiddenAndNoOthers) {
  auto c = compileText("[worksheet]\nhidden = [\"B\", \"h\", \"IV\"]\n[cells]\nA1 = 1\n");
  ASSERT_TRUE(c.ok) << problems(c.errors);
  // Going through the whole sheet also catches a bit set for the wrong column; 8 and 256 sit at
  // the end of their words.
  for (int column = 1; column <= kLastSheetColumn; ++column)
    EXPECT_EQ(columnHiddenIn(c.description.settings, column), column == 2 || column == 8 || column == 256) << column;

  auto plain = compileText("[cells]\nA1 = 1\n");
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(settingsLength(plain.description.settings), kSettingsBlockBytes) << "no hidden columns: the block keeps its length";
}

TEST(TalyxcHidden, WhatIsNoColumnIsAnErrorAtItsPlace) {
  // The cases are spliced in as they stand, so they bring their own quotes. IW would be column
  // 257, one past the last.
  for (const char* bad : {"\"IW\"", "\"A1\"", "\"\"", "7"}) {
    std::string source = std::string("[worksheet]\nhidden = [") + bad + "]\n";
    auto c = compileText(source);
    EXPECT_FALSE(c.ok) << bad;
    ASSERT_FALSE(c.errors.empty()) << bad;
    EXPECT_EQ(c.errors[0].where.line, 2) << bad;
  }
}

class HiddenDump : public talyxctest::FileTest {};

TEST_F(HiddenDump, TheDumpWritesThemBack) {
  std::string text;
  roundTrip("[worksheet]\nhidden = [\"C\", \"AA\"]\n[cells]\nA1 = 1\n", &text);
  EXPECT_NE(text.find("hidden = [\"C\", \"AA\"]"), std::string::npos) << text;
  // The named field must account for the bits, with no raw patch beside it.
  EXPECT_EQ(text.find("raw"), std::string::npos) << text;
}

}  // namespace
