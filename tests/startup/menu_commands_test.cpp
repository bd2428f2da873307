// The menu commands of the fifth group run by number as a menu item runs
// them, their prompts answered from a key script: the graph options change
// the current graph record field by field, the global settings change
// theirs, and every number of the group has its handler.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codec/graphrecord.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "macro/keyscript.h"
#include "menus/dialogvars.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "screen/window.h"
#include "store/intl.h"
#include "store/settings.h"
#include "store/store_fixture.h"
#include "store/stylewords.h"

namespace {

// Fixture for commands run by number. StoreFixture is set up first and torn down last, so the run
// record is put back while the store still exists. Tests queue the answers with type() first and
// then call runBuiltInCommand, since the prompts take their keys from that queue.
class MenuCommands : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    saved_ = run;
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    installBuiltInCommands();   // the graph commands forget their choices
    setCurrentGraph(GraphRecord{});
  }
  void TearDown() override {
    scriptKeysClear();
    // The sound switch lives in keyInput, which the saved copy of run does not hold, so it is
    // cleared by hand; a test that stops half-way would otherwise leave it set.
    keyInput.soundOff = false;
    run = saved_;
    StoreFixture::TearDown();
  }
  // Keys are added behind those already queued, not put in their place. A script that does not
  // parse ends only this helper: the test records a failure but goes on without the new keys.
  static void type(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    ASSERT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
  }
  RunState saved_;
};

// One row of the graph table. The numbers run one after another on an empty graph and share a
// single key string, each prompt taking its answer from where the one before stopped.
struct GraphCase {
  const char* what;
  std::vector<int> numbers;   // run in order
  const char* keys;           // answers to their prompts
  int result;                 // of the last
  std::function<bool(const GraphRecord&)> holds;
};

// The option rows compare options1 and options2 as whole values, so a stray bit fails them: 5184
// and 5186 together must give exactly 0x06. The options3 rows mask the bits they are about and let
// the others stand.
TEST_F(MenuCommands, GraphOptionsChangeTheCurrentGraph) {
  // A range is held as column, row, column, row, so the typed B1..B3 is {2, 1, 2, 3}.
  const CellRange b1b3{2, 1, 2, 3};
  const GraphCase cases[] = {
      {"type 1..7", {5176}, "", 1, [](const GraphRecord& g) { return g.type == kGraphBar; }},
      {"pie", {5179}, "", 1, [](const GraphRecord& g) { return g.type == kGraphPie; }},
      {"horizontal on", {5183}, "", 1, [](const GraphRecord& g) { return g.options1 == 0x01; }},
      {"horizontal on and off", {5183, 5182}, "", 1, [](const GraphRecord& g) { return g.options1 == 0; }},
      {"stacked and 3-D", {5184, 5186}, "", 1, [](const GraphRecord& g) { return g.options1 == 0x06; }},
      {"edges one by one", {5189, 5192}, "", 1, [](const GraphRecord& g) { return g.options1 == 0x90; }},
      {"all edges then none", {5193, 5188}, "", 1, [](const GraphRecord& g) { return g.options1 == 0; }},
      {"zero lines", {5197}, "", 1, [](const GraphRecord& g) { return g.options2 == 0x06; }},
      {"no margin", {5199}, "", 1, [](const GraphRecord& g) { return g.options2 == 0x01; }},
      {"grid both", {5230}, "", 1, [](const GraphRecord& g) { return (g.options3 & 3) == 3; }},
      {"grid none", {5230, 5231}, "", 1, [](const GraphRecord& g) { return (g.options3 & 3) == 0; }},
      {"colour", {5235}, "", 1, [](const GraphRecord& g) { return (g.options3 & kOptColour) != 0; }},
      {"scale right", {5264}, "", 1, [](const GraphRecord& g) { return (g.options3 & 0x18) == 0x10; }},
      {"scale on no side", {5266}, "", 1, [](const GraphRecord& g) { return (g.options3 & 0x18) == 0; }},
      {"the X range", {5200}, "B1..B3~", 1, [=](const GraphRecord& g) { return g.xRange == b1b3; }},
      {"data range C", {5203}, "B1..B3~", 1, [=](const GraphRecord& g) { return g.data[2] == b1b3; }},
      {"a range prompt cancelled", {5203}, "{ESC}", 2, [](const GraphRecord& g) { return !rangeSet(g.data[2]); }},
      {"series reset", {5203, 5211}, "B1..B3~", 1, [](const GraphRecord& g) { return !rangeSet(g.data[2]); }},
      {"everything reset", {5176, 5201, 5207}, "B1..B3~", 1,
       [](const GraphRecord& g) { return g.type == kGraphLine && !rangeSet(g.data[0]); }},
      {"legend B", {5218}, "Sales~", 1, [](const GraphRecord& g) { return g.legends[1] == "Sales"; }},
      {"legend cut to 20", {5217}, "abcdefghijklmnopqrstuvwxyz~", 1,
       [](const GraphRecord& g) { return g.legends[0] == "abcdefghijklmnopqrst"; }},
      {"legends from cells", {5223}, "A1..A2~", 1,
       [](const GraphRecord& g) { return g.legends[0] == "\\A1" && g.legends[1] == "\\A2" && g.legends[2].empty(); }},
      {"X-axis title", {5226}, "Months~", 1, [](const GraphRecord& g) { return g.xTitle == "Months"; }},
      {"title cancelled", {5224}, "x{ESC}", 2, [](const GraphRecord& g) { return g.firstTitle.empty(); }},
      {"skip factor", {5234}, "4~", 1, [](const GraphRecord& g) { return g.skipFactor == 4; }},
      {"skip factor out of bounds asked again", {5234}, "0~9000~3~", 1,
       [](const GraphRecord& g) { return g.skipFactor == 3; }},
      {"manual X scale and its limits", {5233, 5258, 5259, 5260}, "-5~50~", 1,
       [](const GraphRecord& g) {
         // 5233 picks the X axis, and the limits asked for later go to that axis: -5 answers 5259
         // and 50 answers 5260. The value axis keeping its 0 shows that the choice was remembered
         // between commands.
         return g.manualBits == kManualX && g.xLower == -5 && g.xUpper == 50 && g.valueUpper == 0;
       }},
      {"value scale automatic again", {5232, 5258, 5257}, "", 1, [](const GraphRecord& g) { return g.manualBits == 0; }},
      {"value caption hidden", {5232, 5261, 5262}, "", 1, [](const GraphRecord& g) { return g.valueCaption == 0; }},
      {"X caption shown", {5233, 5261}, "", 1, [](const GraphRecord& g) { return g.xCaption == 1; }},
      {"label range E and its placement", {5241, 5268}, "B1..B3~", 1,
       [=](const GraphRecord& g) {
         // Range E is index 4. Placement 1 is expected there and at index 5, while index 3 keeps
         // its 0.
         return g.dataLabels[4] == b1b3 && g.placements[3] == 0 && g.placements[4] == 1 && g.placements[5] == 1;
       }},
      {"the whole set and its placement", {5243, 5270}, "B1..B3~", 3,
       [=](const GraphRecord& g) { return g.dataLabels[5] == b1b3 && g.placements[0] == 3; }},
      {"the set by columns", {5244}, "B1..C3~", 1,
       [](const GraphRecord& g) {
         // B1..C3 has two columns, so B1..B3 goes to the first label range, C1..C3 to the second,
         // and the third stays unset.
         return g.dataLabels[0] == CellRange{2, 1, 2, 3} && g.dataLabels[1] == CellRange{3, 1, 3, 3} &&
                !rangeSet(g.dataLabels[2]);
       }},
      {"the graph by rows", {5249, 5251}, "A1..C3~", 1,
       [](const GraphRecord& g) {
         // By rows, the first row A1..C1 becomes the X range and the third, A3..C3, data range 1.
         // Three rows reach no further, so data range 2 stays unset.
         return g.xRange == CellRange{1, 1, 3, 1} && g.data[1] == CellRange{1, 3, 3, 3} && !rangeSet(g.data[2]);
       }},
      {"style of the series chosen last", {5202, 5253}, "B1..B3~", 1,
       [](const GraphRecord& g) { return g.styles[1] == 1 && g.styles[0] == 0; }},
      {"area style sets the series' bit", {5202, 5256}, "B1..B3~", 1,
       [](const GraphRecord& g) { return g.styles[1] == 3 && (g.options2 & 0x08) != 0 && seriesIsArea(g, 1); }},
  };
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The commands remember the axis and the series chosen last. Without this step the series
    // picked by 5202 in one row would still be chosen in the next.
    installBuiltInCommands();
    setCurrentGraph(GraphRecord{});
    type(c.keys);
    // No row expects -1, so a row with no numbers fails instead of passing unnoticed.
    int result = -1;
    // Only the last result survives the loop. An earlier command that went wrong shows through the
    // graph's fields or through unused keys.
    for (int number : c.numbers) result = runBuiltInCommand(number);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(c.holds(currentGraph()));
    // A key left over means that a prompt was not asked or ended too early, even if the graph
    // looks right.
    EXPECT_EQ(scriptKeysLeft(), 0u);
    // A failed EXPECT does not leave the loop, so unused keys must go here or they would answer
    // the prompts of the next row.
    scriptKeysClear();
  }
}

// A graph goes through its whole life: made a pie, stored as PIE, fetched as pie and deleted. The
// change of case shows that names are matched without regard to it.
TEST_F(MenuCommands, NamedGraphsAreStoredUsedAndDeleted) {
  runBuiltInCommand(5179);
  type("PIE~");
  EXPECT_EQ(runBuiltInCommand(5246), 1);
  // The reset puts the type back to line, so the pie seen after 5247 can only have come from the
  // stored graph.
  runBuiltInCommand(5207);
  type("pie~");
  EXPECT_EQ(runBuiltInCommand(5247), 1);
  EXPECT_EQ(currentGraph().type, kGraphPie);
  type("PIE~");
  runBuiltInCommand(5248);
  GraphRecord g;
  EXPECT_FALSE(namedGraph("PIE", &g));
}

TEST_F(MenuCommands, GlobalSettingsChange) {
  EXPECT_EQ(runBuiltInCommand(5028), 0);
  EXPECT_EQ(sheet.defaultLabelPrefix, '"');
  runBuiltInCommand(5029);
  EXPECT_EQ(sheet.defaultLabelPrefix, '^');

  type("60~5~");   // 60 is refused and asked again
  EXPECT_EQ(runBuiltInCommand(5030), 0);
  EXPECT_EQ(recalcState.iterationCount, 5);
  EXPECT_TRUE(recalcState.iterationSwitch);
  // The switch follows the count: 5 turned iteration on above, and a count of 1 turns it off.
  type("1~");
  runBuiltInCommand(5030);
  EXPECT_FALSE(recalcState.iterationSwitch);

  EXPECT_EQ(runBuiltInCommand(5040), 3);
  EXPECT_TRUE(keyInput.soundOff);
  EXPECT_EQ(runBuiltInCommand(5039), 3);
  EXPECT_FALSE(keyInput.soundOff);

  EXPECT_EQ(runBuiltInCommand(5169), 3);
}

TEST_F(MenuCommands, AFormatFromTheGlobalSettingsBranchSetsTheWindowDefault) {
  // The branch's item leaves 1000 as the command result; the format then
  // asks for no range.
  StyleWords before = windowDefaultStyle(0);
  // This must be set before 5000 runs, since the command reads it to choose between the window
  // default and a range.
  run.commandResult = 1000;
  type("1~");
  EXPECT_EQ(runBuiltInCommand(5000), 0);
  StyleWords after = windowDefaultStyle(0);
  // The expected words are worked out by applying the same format, with 1 decimal, to the style as
  // it was before. Both style words can then be compared without spelling out their bits.
  StyleWords fixed = before;
  ASSERT_TRUE(setFormat(&fixed, 5000, 1, true));
  EXPECT_EQ(after.styleWord, fixed.styleWord);
  EXPECT_EQ(after.numberWord, fixed.numberWord);
  EXPECT_EQ(scriptKeysLeft(), 0u);

  type("16~{ESC}");   // 16 decimals refused and asked again; Esc keeps the default
  EXPECT_EQ(runBuiltInCommand(5001), 2);
  EXPECT_EQ(windowDefaultStyle(0).numberWord, after.numberWord);
}

// In the currency rows Esc does not end the prompt: what is typed after it becomes the whole text.
// The longer row types 17 letters, a to q, and keeps the first 15, a to o.
TEST_F(MenuCommands, InternationalSettingsChange) {
  struct Case {
    int number;
    const char* keys;
    std::function<bool()> holds;
  } cases[] = {
      {5043, "", [] { return international.punctuationCode == 2 && international.decimalChar == ','; }},
      {5049, "", [] { return international.punctuationCode == 8 && international.thousandsChar == ' '; }},
      {5050, "{ESC}EUR~", [] { return currencyText() == "EUR"; }},
      {5050, "{ESC}abcdefghijklmnopq~", [] { return currencyText() == "abcdefghijklmno"; }},
      {5051, "", [] { return international.currencyPrefix; }},
      {5055, "", [] { return international.dateIntl == 3; }},
      {5060, "", [] { return international.timeIntl == 4; }},
      {5061, "", [] { return international.negativeParens; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    resetInternationalSettings();
    type(c.keys);
    EXPECT_EQ(runBuiltInCommand(c.number), 0);
    EXPECT_TRUE(c.holds());
    scriptKeysClear();
  }
  // The loop resets before each row and not after it, so the last row's settings are still in
  // force here.
  resetInternationalSettings();
}

// The data group (3000..3089) and the worksheet, print and graph group
// (5000..5283) have a handler for every number.
TEST_F(MenuCommands, EveryNumberOfTheGroupsHasItsHandler) {
  for (auto [first, last] : {std::pair{3000, 3089}, std::pair{5000, 5283}}) {
    // Both ends of a range count, which makes 90 and 284 numbers. The gaps are gathered so that
    // one failure stands for a whole range.
    std::vector<int> missing;
    for (int number = first; number <= last; ++number)
      if (!builtInCommandExists(number)) missing.push_back(number);
    // The message after << is built only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(missing.empty()) << "first without a handler: " << missing.front();
  }
}

// The series-style dialog edits a copy: an area series shows as style 4,
// and only the dialog's validation gives the choices back.
TEST_F(MenuCommands, SeriesStylesGoToTheDialogAndBack) {
  // Series 1 and 5 are area series and series 2 is not, though all three hold style 3. The area
  // mark alone therefore decides whether the dialog shows 4 or 3.
  GraphRecord g{};
  g.styles = {1, 3, 3, 0, 2, 3};
  setSeriesArea(g, 1, true);
  setSeriesArea(g, 5, true);
  setCurrentGraph(g);
  runBuiltInCommand(5174);   // the application has no such dialog: it beeps
  const int shown[kGraphSeries] = {1, 4, 3, 0, 2, 4};
  for (int s = 0; s < kGraphSeries; ++s) EXPECT_EQ(dialogWord(kVariableSeriesStyleA + s), shown[s]) << s;
  EXPECT_EQ(currentGraph().styles, g.styles);

  // Choice 4 comes back as style 3 with the area mark set. Another valid choice clears the mark,
  // as for series 1 and 5, and the refused 9 leaves series 4 at its style 2.
  const int chosen[kGraphSeries] = {4, 0, 3, 1, 9, 2};   // 9 is no style: series E stays
  for (int s = 0; s < kGraphSeries; ++s) setDialogWord(kVariableSeriesStyleA + s, chosen[s]);
  EXPECT_NE(runValidation(35, 0), 0);
  GraphRecord after = currentGraph();
  const int16_t styles[kGraphSeries] = {3, 0, 3, 1, 2, 2};
  const bool areas[kGraphSeries] = {true, false, false, false, false, false};
  for (int s = 0; s < kGraphSeries; ++s) {
    EXPECT_EQ(after.styles[size_t(s)], styles[s]) << s;
    EXPECT_EQ(seriesIsArea(after, s), areas[s]) << s;
  }
  // The dialog variables are global and the fixture does not restore them.
  resetDialogVariables();
}

TEST_F(MenuCommands, TheSettingsCommandRecordsTheDefaults) {
  // The command writes into the global settings, so a copy is kept and put back at the end. Only
  // EXPECT checks lie between, so a failed one still reaches the restore.
  const ApplicationSettings kept = appSettings;
  // The width is set for the current window, as that is the one the command records.
  sheet.defaultColumnWidth[windows.current] = 12;
  applyPunctuationCode(3);
  EXPECT_EQ(runBuiltInCommand(5026), 0);
  EXPECT_EQ(settingsWord(appSettings, kSetDefaultColumnWidth), 12);
  EXPECT_EQ(settingsWord(appSettings, kSetDefaultPunctuation), 3);
  EXPECT_EQ(defaultDirectorySetting(appSettings), currentDirectory());
  resetInternationalSettings();
  appSettings = kept;
}

}  // namespace
