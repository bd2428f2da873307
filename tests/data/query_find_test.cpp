// The data query's find as the screen shows it: the FIND indicator, the
// found record highlighted across the input range's columns (and not
// beyond), and the window as it was once the find ends. Each presented
// frame is recorded while the find reads its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/query.h"
#include "data/datarun.h"
#include "screen/ready_fixture.h"
#include "store/cellentry.h"

namespace {

using namespace readytest;

// One frame: the mode, and for sheet rows 1 to 4 which of the columns A,
// B and C show in the pointer's colour ("AB." : A and B do, C does not).
struct Frame {
  int mode;
  std::vector<std::string> rows;
};
std::vector<Frame>& frames() {
  static std::vector<Frame> f;
  return f;
}

void present(TextScreen&) {
  // Sheet row r shows on screen row r + 3; columns A, B, C start at 4, 13, 22.
  Frame f{panelState.mode, {}};
  uint8_t highlight = colourAttribute(kColourPointer);
  for (int row = 1; row <= 4; ++row) {
    std::string flags;
    for (int x : {5, 14, 23}) flags += screenCell(row + 3, x).attr == highlight ? "ABC"[(x - 5) / 9] : '.';
    f.rows.push_back(flags);
  }
  frames().push_back(f);
}
constexpr DisplayBackend kRecorder{"recorder", nullptr, nullptr, present, nullptr, nullptr, nullptr, nullptr, nullptr};

class QueryFind : public ReadyTest {
 protected:
  void SetUp() override {
    ReadyTest::SetUp();
    frames().clear();
    readyHooks.findMove = findMove;   // as start-up sets it
    // The table A1..B4 (names, then the amounts 5, 50, 50), the criteria
    // D1..D2 (the amount 50); C holds a value beside the table.
    start({plainLabelCell(1, 1, "Name"), plainLabelCell(2, 1, "Amt"), longCell(2, 2), longCell(2, 3), longCell(2, 4),
           longCell(3, 3), plainLabelCell(4, 1, "Amt"), longCell(4, 2)},
          "F8");
    for (auto [row, value] : {std::pair{2, 5}, {3, 50}, {4, 50}}) storeCellValue(2, row, longEntry(value));
    storeCellValue(4, 2, longEntry(50));
    storeRange(kLayoutQueryInput, range("A1", "B4"));
    storeRange(kLayoutQueryCriteria, range("D1", "D2"));
    screenOpen(&kRecorder);
  }
  void TearDown() override {
    screenOpen(&kHeadlessBackend);
    ReadyTest::TearDown();
  }
  // The highlighted rows of the frames, one "row:columns" word each, a
  // frame like the one before it left out.
  static std::vector<std::string> highlighted() {
    std::vector<std::string> out;
    for (const Frame& f : frames()) {
      std::string shown;
      for (size_t i = 0; i < f.rows.size(); ++i)
        if (f.rows[i] != "...") shown += std::to_string(i + 1) + ":" + f.rows[i];
      if (out.empty() || out.back() != shown) out.push_back(shown);
    }
    return out;
  }
};

TEST_F(QueryFind, TheFoundRecordIsHighlightedAcrossTheTable) {
  // Direction keys typed ahead are taken together and shown once: F9,
  // which beeps, makes each move show on its own.
  type({kKeyDown, kKeyF9, kKeyDown, kKeyF9, kKeyUp, kKeyF9, kKeyEsc});
  EXPECT_EQ(queryCommand(kQueryFind), 2);
  // The names first, then each match; C is never part of it.
  EXPECT_EQ(highlighted(), (std::vector<std::string>{"1:AB.", "3:AB.", "4:AB.", "3:AB."}));
  EXPECT_EQ(beeps(), 3);
  for (const Frame& f : frames()) EXPECT_EQ(f.mode, kModeFind);
  // Esc: the pointer, the window and the mode as before.
  EXPECT_EQ(pointerText(), "F8");
  EXPECT_EQ(panelState.mode, kModeReady);
  EXPECT_EQ(layoutWord(kLayoutLastQueryCommand), kQueryFind);
}

TEST_F(QueryFind, F7EndsOnTheRecordAndClosesTheMenu) {
  type({kKeyEnd, kKeyF7});
  EXPECT_EQ(queryCommand(kQueryFind), 0);
  EXPECT_EQ(pointerText(), "A4");
  EXPECT_EQ(panelState.mode, kModeReady);
  // Outside a find the FIND keys are refused.
  EXPECT_FALSE(findMove(kKeyDown));
}

}  // namespace
