// Building an application and loading it: every section arrives where it
// belongs, and the opening checks refuse what they must.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app_fixture.h"
#include "formula/parser.h"
#include "functions/functions.h"
#include "platform/screen.h"
#include "store/intl.h"

namespace apptest {
namespace {

using Load = AppFileTest;

// The records the description asks for in the columns it fills directly.
std::vector<StoredRecord> expectedCells(const ApplicationDescription& d) {
  std::vector<StoredRecord> out;
  for (const CellSpec& c : d.cells) out.push_back({c.storeColumn, c.header, c.row, c.text, c.runCount});
  // The store is visited by column and then row, while a description may list its cells in any
  // order, so the expected list is sorted the same way. The pair compares the row only when the
  // columns are equal.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return std::pair(a.column, a.row) < std::pair(b.column, b.row); });
  return out;
}

// Both ends are included. The store also holds records that the loader makes from other sections,
// such as formula code; the range keeps them out of a comparison with the described cells.
std::vector<StoredRecord> loadedCells(int firstColumn, int lastColumn) {
  std::vector<StoredRecord> out;
  for (const auto& r : storeContents())
    if (r.column >= firstColumn && r.column <= lastColumn) out.push_back(r);
  return out;
}

// The comparison covers column, header, row, text and run count. A StoredRecord has no number in
// it, so the values of real and long cells are not compared here; storeCheck then looks at the
// store as a whole.
TEST_F(Load, EveryCellComesBackWithItsKindMarksAndText) {
  ApplicationDescription d = sampleApplication();
  load(d);
  EXPECT_EQ(loadedCells(1, kFileLinkColumn), expectedCells(d));
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(Load, ARunTakesItsRowCountFromTheTextStream) {
  load(sampleApplication());
  // Column B: a run of rows 1..5 and one of rows 10..12.
  const std::pair<int, bool> rows[] = {{1, true}, {5, true}, {6, false}, {9, false}, {10, true}, {12, true}, {13, false}};
  // One record answers for all the rows of its run. The rows tried are the two ends of each run,
  // both edges of the gap (6 and 9) and the row after the last run.
  for (auto [row, found] : rows) EXPECT_EQ(findCell(2, row), found) << "row " << row;
  // findCell also selects the cell that cellText reads, so it is called again here: the loop ended
  // on row 13, which has none. Row 4 lies inside the run, not at its start.
  ASSERT_TRUE(findCell(2, 4));
  std::string text;
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "------");
}

TEST_F(Load, NamesStylesAndWorksheetValuesReachTheStore) {
  load(sampleApplication());
  EXPECT_EQ(store.rangeNameCount, 2);
  EXPECT_EQ(store.graphNameCount, 1);
  CellRange range{};
  // A found name gives a row above 0, which rangeNameRange then takes to fetch the range.
  int row = findRangeName("sales");
  ASSERT_GT(row, 0);
  ASSERT_TRUE(rangeNameRange(row, &range));
  EXPECT_EQ(range.lastRow, 10);
  ASSERT_TRUE(rangeNameRange(findRangeName("ALL"), &range));
  EXPECT_EQ(range.lastRow, 500) << "a last row of -1 follows lastRowInUse";
  std::string name, graph;
  // The sample's name is "pie"; the lookup ignores case. Its 466 bytes of 0x07 must come back
  // unchanged, though they are no printable text.
  ASSERT_GT(findGraphName("PIE"), 0);
  ASSERT_TRUE(graphNameEntry(findGraphName("PIE"), &name, &graph));
  EXPECT_EQ(graph, std::string(466, '\x07'));

  // The count is the highest style number, not the number of entries: styles 0, 1 and 2 give 2.
  EXPECT_EQ(store.styleCount, 2);
  EXPECT_EQ(store.attrWord[2], 0x4000);
  EXPECT_EQ(store.numberWord[1], 0x0202);
  EXPECT_EQ(sheet.lastColumnInUse, 40);
  EXPECT_EQ(sheet.lastRowInUse, 500);
  EXPECT_EQ(sheet.columnWidth[0], 12);
  EXPECT_EQ(sheet.defaultColumnWidth[1], 11);
  EXPECT_EQ(sheet.defaultLabelPrefix, '^');
  EXPECT_EQ(layoutWord(kLayoutRecalcAutomatic), 0);

  EXPECT_EQ(layoutTexts.longText, "long text");
  EXPECT_EQ(layoutTexts.mediumText[1], "medium two");
  EXPECT_EQ(layoutTexts.shortText[0], "s1");
  EXPECT_EQ(layoutTexts.helpFileName, "APP.HLP");
  EXPECT_EQ(layoutTexts.zeroLabel, "^none");
}

TEST_F(Load, SettingsKeepTheirFieldsAndTakeTheMachinesDisplayClass) {
  ApplicationDescription d = sampleApplication();
  // The block says 0, 1, 0, 1, 1 and the machine 0, 1, 1, 0, 0, so the last three flags tell whose
  // values won. The machine's flags have to be set before load, which writes them into the block.
  setDisplayFlags(d.settings, false, true, false, true, true);
  setScreenLineSetting(d.settings, 49);
  run.isVga = false;
  run.isEga = true;
  load(d);
  EXPECT_EQ(settingsLength(appSettings), kSettingsBlockBytes);
  EXPECT_EQ(settingsPassword(appSettings), "SECRET");
  EXPECT_EQ(dataFileExtensionSetting(appSettings), "DAT");
  EXPECT_EQ(run.dataFileExtension, "DAT");
  EXPECT_EQ(editLocks(appSettings), 0x21);
  // The last argument matters for one lock only: creating cells is forbidden even when it is
  // false, an unstyled change only when it is true.
  EXPECT_TRUE(editLockForbids(appSettings, kLockCreateCells, false));
  EXPECT_TRUE(editLockForbids(appSettings, kLockUnstyledChange, true));
  EXPECT_FALSE(editLockForbids(appSettings, kLockUnstyledChange, false));
  const int16_t machine[] = {0, 1, 1, 0, 0};   // not VGA, EGA, colour, not mono, not Hercules
  for (int i = 0; i < 5; ++i) EXPECT_EQ(displayFlag(appSettings, i), machine[i]) << i;
  // The setting is one less than the number of lines: 49 asks for 50 lines, and the 43 of an EGA
  // bring it down to 42.
  EXPECT_EQ(screenLineSetting(appSettings), 42) << "an EGA shows at most 43 lines";
  // A block of the format's own length leaves the engine's layout words off.
  EXPECT_FALSE(indicatorOnTopSetting(appSettings));
  EXPECT_FALSE(messagesAtBottomSetting(appSettings));
  EXPECT_FALSE(framelessSetting(appSettings));
}

TEST(DefaultSettings, AFreshBlockHasNoPassword) {
  ApplicationSettings fresh = defaultSettings();
  EXPECT_EQ(settingsPassword(fresh), "");
  std::vector<uint8_t> image = settingsFileImage(fresh);
  for (int i = 0; i < kPasswordBytes; ++i) EXPECT_EQ(image[size_t(kSetPassword + i)], 0) << i;
  // A short block grown over the field has none either.
  ApplicationSettings grown;
  setSettingsWord(grown, kSetDataExtension, 0);
  // Writing the word just past the password makes the block grow over the whole field, so the
  // password bytes come from the growth and not from a write.
  setSettingsWord(grown, kSetPassword + kPasswordBytes, 0);
  EXPECT_EQ(settingsPassword(grown), "");
}

TEST_F(Load, TheEnginesOwnLayoutWordsFollowTheBlock) {
  ApplicationDescription d = sampleApplication();
  setIndicatorOnTopSetting(d.settings, true);
  setFramelessSetting(d.settings, true);
  load(d);
  // Three words of two bytes each follow the block. Only the first and third were set, but the
  // third cannot be there without the second, which therefore reads as off.
  EXPECT_EQ(settingsLength(appSettings), kSettingsBlockBytes + 6);
  EXPECT_TRUE(indicatorOnTopSetting(appSettings));
  EXPECT_FALSE(messagesAtBottomSetting(appSettings));
  EXPECT_TRUE(framelessSetting(appSettings));
  EXPECT_EQ(settingsPassword(appSettings), "SECRET") << "the fields before them are untouched";
}

TEST_F(Load, TheInternationalSettingsComeWithTheApplication) {
  ApplicationDescription d = sampleApplication();
  setSettingsWord(d.settings, kSetPunctuation, 4);   // "," decimal, ";" arguments, "." thousands
  const char currency[] = "EUR";
  // Four bytes for three letters: the last one copied is the ending zero of the text.
  for (int i = 0; i < 4; ++i) setSettingsByte(d.settings, kSetCurrency + i, uint8_t(currency[i]));
  setSettingsWord(d.settings, kSetCurrencyPrefix, 1);
  setSettingsWord(d.settings, kSetDateIntl, 3);
  setSettingsWord(d.settings, kSetZeroDisplay, 3);
  d.layoutTexts.zeroLabel = "nil";
  load(d);
  EXPECT_EQ(international.decimalChar, ',');
  EXPECT_EQ(international.argumentSeparator, ';');
  EXPECT_EQ(international.thousandsChar, '.');
  EXPECT_EQ(currencyText(), "EUR");
  EXPECT_TRUE(international.currencyPrefix);
  EXPECT_FALSE(international.negativeParens) << "a field left at 0 keeps the built-in value";
  EXPECT_EQ(international.dateIntl, 3);
  EXPECT_EQ(international.timeIntl, 1);
  EXPECT_EQ(international.zeroDisplay, kZerosLabel);
  // The label travels with the layout texts, apart from the settings block that selects it with
  // display mode 3.
  EXPECT_EQ(international.zeroLabel, "nil");

  // And back into a block, field for field.
  ApplicationSettings written = defaultSettings();
  internationalToSettings(written);
  InternationalSettings loaded = international;
  // The loaded values are kept aside and the live ones reset before the block is read back.
  // Without the reset the comparisons would pass on values that had simply stayed in place.
  resetInternationalSettings();
  internationalFromSettings(written);
  EXPECT_EQ(international.punctuationCode, loaded.punctuationCode);
  EXPECT_EQ(currencyText(), "EUR");
  EXPECT_EQ(international.currencyPrefix, loaded.currencyPrefix);
  EXPECT_EQ(international.dateIntl, loaded.dateIntl);
  EXPECT_EQ(international.zeroDisplay, loaded.zeroDisplay);
  // The international settings are global, so they go back to the built-in ones before the test
  // ends.
  resetInternationalSettings();
}

TEST_F(Load, MenusAreResolvedNumberedAndTakeTheirStates) {
  load(sampleApplication());
  ASSERT_EQ(menuResource.items.size(), 7u);
  const MenuItem& file = menuResource.items[1];
  // Record 6 is the main menu because the root's first child is 6; the first item, 1, is in turn
  // the first child of record 6.
  EXPECT_EQ(mainMenuRecord(menuResource), 6);
  EXPECT_EQ(topMenuFirstItem(menuResource), 1);
  EXPECT_EQ(menuText(menuResource, file.text), "&File");
  EXPECT_EQ(menuText(menuResource, file.text2), "File commands");
  EXPECT_EQ(file.firstChild, 3);
  EXPECT_EQ(menuResource.items[2].text2, kNoText) << "an empty second text is none";
  // The sample gives the button neither a child nor a sibling, and both links load as kNoRecord
  // rather than as a link to the root, record 0.
  EXPECT_EQ(menuResource.items[5].firstChild, kNoRecord);
  EXPECT_EQ(menuResource.items[5].next, kNoRecord);
  // Types 0 and 1 are numbered in file order; the others are not, and
  // the commands of type 10 keep their numbers.
  const int32_t numbers[] = {1, 2, 0, 0, 0, 0, 3};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(menuResource.items[i].itemNumber, numbers[i]) << i;
  // An item that opens a child takes its number as its value, here 2 for File. Quit is not
  // numbered and keeps the 1138 from the file.
  EXPECT_EQ(file.value, 2);
  EXPECT_EQ(menuResource.items[2].value, 1138);
  // The sample has no text for these two buttons; they are supplied in loading.
  EXPECT_EQ(menuText(menuResource, menuResource.okText), "   OK   ");
  EXPECT_EQ(menuText(menuResource, menuResource.cancelText), " CANCEL ");
  // The state {0, 3, 2, 4} along the walk File, Save, Options, Quit.
  EXPECT_EQ(menuResource.items[1].showClass, 0);
  // The walk goes down before it goes on, so Save and Options come before Quit although Quit has
  // the lower record number. The button under Options takes no state: the fourth one goes to Quit.
  EXPECT_EQ(menuResource.items[3].showClass, 3);
  EXPECT_EQ(menuResource.items[4].showClass, 2);
  EXPECT_EQ(menuResource.items[2].showClass, 4);
}

TEST_F(Load, AStateOfOneIsStoredAsZero) {
  ApplicationDescription d = sampleApplication();
  // Two states for a walk of four items: File and Save get one, Options and Quit do not. Save is
  // the telling case, because its record says class 2 and the stored 0 must replace it.
  d.menuState = {1, 1};
  load(d);
  EXPECT_EQ(menuResource.items[1].showClass, 0);
  EXPECT_EQ(menuResource.items[3].showClass, 0);
  EXPECT_EQ(menuResource.items[2].showClass, 0) << "beyond the state string the class stays";
}

TEST_F(Load, AddInNamesFillTheirSlots) {
  load(sampleApplication());
  // A slot is the add-in's number less kFirstAddInNumber, so numbers need not be consecutive, and
  // slots the file does not name stay empty.
  EXPECT_EQ(addInTable[160 - kFirstAddInNumber].name, "@SPREAD");
  EXPECT_EQ(addInTable[200 - kFirstAddInNumber].name, "@RATE") << "a \"(\" ends the name";
  EXPECT_EQ(addInTable[200 - kFirstAddInNumber].number, 200);
  // The lookup ignores case and returns the number, not the slot.
  EXPECT_EQ(findAddInFunction("@spread"), 160);
  EXPECT_TRUE(addInTable[0].name.empty());
}

TEST_F(Load, TheFormulaListKeepsFileOrderAndCodeRecordsAreKept) {
  ApplicationDescription d = sampleApplication();
  load(d);
  // The sample's formulas stand in columns 1, 3, 1, so a list sorted by cell would fail the
  // comparison below.
  ASSERT_EQ(formulaList.records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(formulaList.records[i].column, d.formulas[i].column);
    EXPECT_EQ(formulaList.records[i].row, d.formulas[i].row);
    EXPECT_EQ(formulaList.records[i].code, d.formulas[i].code);
  }
  // Each formula also has a record in the code column that belongs to its own column, at the same
  // row. The formula at column 3, row 1 has one too, although its code is empty.
  EXPECT_TRUE(findCell(formulaCodeColumn(1), 1));
  EXPECT_TRUE(findCell(formulaCodeColumn(1), 2));
  EXPECT_TRUE(findCell(formulaCodeColumn(3), 1));
}

TEST_F(Load, ASkeletonWithoutCodeRecordsGetsNone) {
  ApplicationDescription d = sampleApplication();
  d.formulaCodeRecords = false;
  load(d);
  // The list is filled from the formula section and does not depend on code records in the store.
  EXPECT_EQ(formulaList.records.size(), 3u);
  EXPECT_TRUE(loadedCells(kFormulaCodeColumnFirst, kFormulaCodeColumnLast).empty());
}

TEST_F(Load, AnEmptyFormulaListLeavesNoFormulas) {
  ApplicationDescription d = sampleApplication();
  d.formulas.clear();
  // The leftover is pushed by hand so that the loader has something to remove: with no formulas in
  // the file, the list must still be emptied.
  formulaList.records.push_back({1, 1, {}});   // left from an earlier application
  load(d);
  EXPECT_TRUE(formulaList.records.empty());
}

TEST_F(Load, AnEmptyApplicationLoads) {
  load(ApplicationDescription{});
  EXPECT_TRUE(storeContents().empty());
  // The one item is the root, and it has no main menu below it.
  EXPECT_EQ(menuResource.items.size(), 1u);
  EXPECT_EQ(mainMenuRecord(menuResource), kNoRecord);
}

TEST_F(Load, ABoundProgramCarriesTheSameApplicationBehindItsImage) {
  ApplicationDescription d = sampleApplication();
  load(d);
  // The plain file's records are kept as the reference, and the store is made anew before the
  // second load so that nothing of the first can pass for the second.
  std::vector<StoredRecord> runtime = storeContents();
  freshStore();
  // The prefix stands in for a program image of 5000 bytes with varied contents. The directory's
  // offsets count from the base, so the same sections must be found 5000 bytes further on.
  for (size_t i = 0; i < 5000; ++i) d.executablePrefix.push_back(static_cast<uint8_t>(i * 7 + 1));
  load(d, "BOUND.EXE");
  EXPECT_EQ(appFile.base, 5000);
  EXPECT_EQ(storeContents(), runtime);
  EXPECT_EQ(addInTable[160 - kFirstAddInNumber].name, "@SPREAD");
  // Message 400 is not held in memory, so reading it shows that the base also counts for reads
  // made after loading.
  EXPECT_EQ(messageText(400), "Press F1 for help");
}

TEST_F(Load, TheTitleScreenIsDrawnWithTheLoadingMessage) {
  // The first line's colour is the formula "2" between its braces.
  registerAllFunctions();
  installParser();
  ApplicationDescription d = sampleApplication();
  load(d);
  std::vector<uint8_t> colours = colourSet(appSettings, ColourSet::kNormal);
  EXPECT_EQ(screenRowText(0), "  The Sample Application");
  EXPECT_EQ(screenCell(0, 0).attr, colours[2]);
  EXPECT_EQ(screenRowText(2), "  (c) nobody");
  EXPECT_EQ(screenCell(2, 0).attr, colours[kColourTitleDefault]);
  EXPECT_EQ(screenRowText(11).substr(9), " Loading. Please Wait...");
  EXPECT_EQ(screenCell(11, 9).attr, colours[kColourLoadTime]);

  // A colour that does not evaluate keeps the default attribute.
  freshStore();
  // This evaluator refuses whatever it is given. The braces must still be cut from the text, with
  // only the colour falling back.
  setTitleColourEvaluator([](std::string_view, int*) { return false; });
  load(d);
  // The evaluator is global; it is taken out again before the checks.
  setTitleColourEvaluator(nullptr);
  EXPECT_EQ(screenRowText(0), "  The Sample Application");
  EXPECT_EQ(screenCell(0, 0).attr, colours[kColourTitleDefault]);
}

TEST_F(Load, MessagesComeFromMemoryOrThroughTheCacheFromTheFile) {
  load(sampleApplication());
  EXPECT_EQ(messageText(153), "Write error");
  EXPECT_EQ(messageText(400), "Press F1 for help");
  EXPECT_EQ(messageText(7), "Help file missing");
  EXPECT_EQ(messageText(999), "") << "a number the table lacks";
  EXPECT_EQ(messageText(105), "Found Improper Version of ") << "built in when the table lacks it";
  int cached = 0;
  // The cache is inspected after the texts were asked for, since asking is what fills it. Of the
  // five numbers, 400 and 7 are the ones read from the file, and each must sit in exactly one
  // slot.
  for (int i = 0; i < kMessageCacheSlots; ++i) {
    int n = messageCacheSlot(i).number;
    EXPECT_NE(n, 153) << "resident texts are never cached";
    cached += n == 400 || n == 7;
  }
  EXPECT_EQ(cached, 2);
}

TEST_F(Load, AFixedApplicationIsClosedAndItsMessagesAreReadByOpeningItBriefly) {
  ApplicationDescription d = sampleApplication();
  setApplicationFileFixed(d.settings, true);
  load(d);
  EXPECT_EQ(appFile.file, kNoFile);
  // The count is taken with the application already closed. The same count after two reads shows
  // that each opening was matched by a closing.
  int open = fileOpenCount();
  EXPECT_EQ(messageText(7), "Help file missing");
  EXPECT_EQ(messageText(400), "Press F1 for help");
  EXPECT_EQ(fileOpenCount(), open);
  EXPECT_TRUE(saveApplication()) << "a fixed application is never rewritten";
}

// ---- opening checks -------------------------------------------------------------

void patchInt32(std::vector<uint8_t>& file, size_t at, int32_t value) { setInt32(file.data() + at, value); }

struct OpenCase {
  const char* what;
  // A plain function pointer is enough because the lambdas capture nothing; each one edits a copy
  // of the good image in place.
  void (*patch)(std::vector<uint8_t>& file);
  AppResult result;
  const char* message;   // "" for none
  bool withName;         // the file's name follows the message
};

TEST_F(Load, TheOpeningChecksGiveTheirMessages) {
  // The word eight bytes before the end fixes the base: one more than the size without the trailer
  // means base 0. Writing the full file size there is 7 too many and puts the base at -7. An
  // offset of 1,000,000,000 is the largest the opening accepts, even far past the end of the file,
  // since only the range is checked at this stage.
  const OpenCase cases[] = {
      {"wrong magic", [](auto& f) { f.back() ^= 1; }, AppResult::kFailed, "Found Improper Version of ", true},
      {"too short for a trailer", [](auto& f) { f.resize(5); }, AppResult::kFailed, "Found Improper Version of ", true},
      {"base before the start",
       [](auto& f) { patchInt32(f, f.size() - 8, static_cast<int32_t>(f.size())); }, AppResult::kFailed,
       "File seek error: ", true},
      {"formula offset 1,000,000,000", [](auto& f) { patchInt32(f, 12, 1000000000); }, AppResult::kOk, "", false},
      {"formula offset 1,000,000,001", [](auto& f) { patchInt32(f, 12, 1000000001); }, AppResult::kFatal,
       "Not a valid input file", false},
      {"negative settings offset", [](auto& f) { patchInt32(f, 0, -1); }, AppResult::kFatal, "Not a valid input file", false},
      {"title offset too large", [](auto& f) { patchInt32(f, 16, 1000000001); }, AppResult::kFatal,
       "Not a valid input file", false},
      {"store offset negative", [](auto& f) { patchInt32(f, 20, -5); }, AppResult::kFatal, "Not a valid input file", false},
      {"no companion name", [](auto& f) { patchInt32(f, 0, 0), patchInt32(f, 4, 0); }, AppResult::kFatal,
       "Not a valid input file", false},
  };
  std::vector<uint8_t> good;
  {
    BuiltApplication built;
    std::string error;
    ASSERT_TRUE(buildApplication(sampleApplication(), &built, &error)) << error;
    good = built.file;
  }
  for (const auto& c : cases) {
    std::vector<uint8_t> file = good;
    c.patch(file);
    std::string p = path("CASE.OVR");
    writeBytes(p, file);
    shownMessages().clear();
    run.appPath = p;
    EXPECT_EQ(openApplicationChecked(false), c.result) << c.what;
    std::string expected = std::string(c.message) + (c.withName ? p : "");
    // An expected text of "" means that no box may appear at all, which lastShown alone could not
    // tell from an empty message.
    if (expected.empty()) {
      EXPECT_TRUE(shownMessages().empty()) << c.what << ": " << lastShown();
    } else {
      EXPECT_EQ(lastShown(), expected) << c.what;
    }
    // The accepted case leaves the file open, and the next round writes the same path again.
    closeApplication();
  }
}

TEST_F(Load, AMissingFileCannotBeOpened) {
  run.appPath = path("MISSING.OVR");
  EXPECT_EQ(openApplicationChecked(false), AppResult::kFailed);
  EXPECT_EQ(lastShown(), "Can't open file: " + run.appPath);
}

// ---- the companion file -----------------------------------------------------------

class Companion : public AppFileTest {
 protected:
  void SetUp() override {
    // The base class comes first because path() needs the directory it makes.
    AppFileTest::SetUp();
    // The value is copied, as the pointer from getenv may not outlive the setenv calls in the
    // tests. An unset PATH is remembered as empty.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    oldDir_ = std::filesystem::current_path();
    std::filesystem::create_directories(path("lib"));
    std::filesystem::create_directories(path("work"));
    // The tests run in "work", beside the application and not with it, so a companion is found
    // only where a test puts it.
    std::filesystem::current_path(path("work"));
  }
  void TearDown() override {
    // The working directory is left before the base class deletes it.
    std::filesystem::current_path(oldDir_);
    setenv("PATH", oldPath_.c_str(), 1);
    AppFileTest::TearDown();
  }
  // Building this writes two files, the application and SHARED.CMP next to it; the tests then
  // move, copy, damage or remove the second.
  ApplicationDescription shared() {
    ApplicationDescription d = sampleApplication();
    d.companion = true;
    d.companionName = "SHARED.CMP";
    return d;
  }
  std::string oldPath_;
  std::filesystem::path oldDir_;
};

TEST_F(Companion, OneInAPathDirectoryLoads) {
  std::string app = build(shared());
  std::filesystem::rename(path("SHARED.CMP"), path("lib/SHARED.CMP"));
  // The first PATH entry does not exist, so the search has to go on to the next one.
  setenv("PATH", ("/nonexistent-dir:" + path("lib")).c_str(), 1);
  ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
  EXPECT_TRUE(appFile.usesCompanion);
  EXPECT_EQ(appFile.companionPath, path("lib/SHARED.CMP"));
  EXPECT_EQ(settingsPassword(appSettings), "SECRET");
  EXPECT_EQ(messageText(400), "Press F1 for help");
  EXPECT_EQ(menuResource.items[3].showClass, 3);
  EXPECT_EQ(formulaList.records.size(), 3u);
}

TEST_F(Companion, OneInTheCurrentDirectoryIsFoundFirst) {
  std::string app = build(shared());
  // The copy has a lower-case name, so finding it also shows that the name is matched without
  // regard to case. The other one stays reachable through PATH, and the path recorded tells which
  // was taken.
  std::filesystem::copy_file(path("SHARED.CMP"), path("work/shared.cmp"));
  std::filesystem::rename(path("SHARED.CMP"), path("lib/SHARED.CMP"));
  setenv("PATH", path("lib").c_str(), 1);
  ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
  EXPECT_EQ(appFile.companionPath, path("work/shared.cmp"));
}

TEST_F(Companion, WithoutItTheOpeningFailsWithFileNotFound) {
  std::string app = build(shared());
  std::filesystem::remove(path("SHARED.CMP"));
  setenv("PATH", path("lib").c_str(), 1);
  run.appPath = app;
  EXPECT_EQ(openApplicationChecked(false), AppResult::kFailed);
  EXPECT_EQ(lastShown(), "File not found: SHARED.CMP");
}

TEST_F(Companion, AWrongCompanionIsAnImproperVersion) {
  std::string app = build(shared());
  std::vector<uint8_t> bytes = readBytes(path("SHARED.CMP"));
  std::filesystem::remove(path("SHARED.CMP"));
  setenv("PATH", path("lib").c_str(), 1);
  // The last byte belongs to the magic number that ends the trailer; position 0 stands for the
  // whole first word, which is set to zero instead of having one bit changed.
  const std::pair<size_t, const char*> cases[] = {{bytes.size() - 1, "magic"}, {0, "first word"}};
  for (auto [at, what] : cases) {
    std::vector<uint8_t> bad = bytes;
    if (at == 0) patchInt32(bad, 0, 0);
    else bad[at] ^= 0x40;
    writeBytes(path("lib/SHARED.CMP"), bad);
    run.appPath = app;
    EXPECT_EQ(openApplicationChecked(false), AppResult::kFailed) << what;
    EXPECT_EQ(lastShown(), "Found Improper Version of " + path("lib/SHARED.CMP")) << what;
  }
}

TEST_F(Companion, ANameOf144CharactersIsRefused) {
  ApplicationDescription d = shared();
  std::string app = build(d);
  std::vector<uint8_t> file = readBytes(app);
  AppDirectory dir = unpackDirectory(file.data());
  // With a companion in use, the application's menu offset leads to the length of the companion's
  // name. Only that length is changed, so the refusal comes from the 144 and not from the name,
  // and it is fatal where a missing companion merely fails.
  setInt16(file.data() + dir.menuOffset, 144);
  writeBytes(app, file);
  run.appPath = app;
  EXPECT_EQ(openApplicationChecked(false), AppResult::kFatal);
  EXPECT_EQ(lastShown(), "Not a valid input file");
}

}  // namespace
}  // namespace apptest
