// Saving an application back: what a save writes, that a save and a load
// give the application back as it was, and that a failed save leaves the
// old file alone.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app_fixture.h"
#include "platform/save_fixture.h"

namespace apptest {
namespace {

// Everything a save carries, as the engine holds it after a load.
struct LoadedApplication {
  std::vector<StoredRecord> cells;
  std::vector<uint8_t> settings;
  std::vector<uint8_t> layout;
  std::vector<std::string> texts;
  std::vector<std::string> messages;
  std::vector<uint8_t> menuState;
  std::vector<std::vector<uint8_t>> formulas;
  bool operator==(const LoadedApplication&) const = default;
};

// Copies the loaded state out of the engine's globals into one comparable value. It reads whatever
// is loaded at the moment of the call, so a test must take its first snapshot before it saves and
// reloads.
LoadedApplication loadedApplication() {
  LoadedApplication a;
  a.cells = storeContents();
  a.settings = appSettings.bytes;
  // The block is written through a raw pointer, so the vector needs its full size before the call.
  a.layout.resize(kLayoutBlockBytes);
  saveLayoutBlock(a.layout.data(), true);
  for (int i = 0; i < kLayoutTextCount; ++i) a.texts.push_back(layoutText(layoutTexts, i));
  // Without the reset, the texts below could come from an earlier lookup instead of being fetched
  // again for this snapshot.
  resetMessageCache();
  for (int n : {7, 39, 153, 400, 401}) a.messages.push_back(messageText(n));
  a.menuState = menuStateBytes(menuResource);
  for (const auto& f : formulaList.records) {
    // Column and row go in front of the code as one byte each. Column 256 would become 0 here,
    // which does no harm as long as both snapshots are made the same way.
    std::vector<uint8_t> r = {static_cast<uint8_t>(f.column), static_cast<uint8_t>(f.row)};
    r.insert(r.end(), f.code.begin(), f.code.end());
    a.formulas.push_back(r);
  }
  return a;
}

class Save : public AppFileTest {
 protected:
  // Saves, then loads the saved file into a new store.
  void saveAndReload() {
    // A fatal assertion leaves only the function it stands in. If the save fails, the reload is
    // skipped, but the calling test goes on with its next line.
    ASSERT_TRUE(saveApplication()) << lastShown();
    reload();
  }
  void reload() {
    // The path is copied first so that it does not depend on what freshStore() does to the run's
    // state.
    std::string p = run.appPath;
    freshStore();
    ASSERT_EQ(openAndLoad(p), AppResult::kOk) << lastShown();
  }
  // Builds the sample application with the companion SHARED.CMP and loads
  // it from its directory, which becomes the current one.
  std::string loadWithCompanion(bool stateString) {
    ApplicationDescription d = sampleApplication();
    d.companion = true;
    // The name has no directory part, which is why the directory holding the files is made current
    // before the load. The callers remember the previous directory and go back to it themselves.
    d.companionName = "SHARED.CMP";
    d.writeMenuState = stateString;
    freshStore();
    std::string app = build(d);
    std::filesystem::current_path(dir_);
    EXPECT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
    return app;
  }
  // Lists what a save left behind, by the TY that its temporary names begin with. With position 0,
  // rfind can match only at the start of a name. A test that uses this must not give its own files
  // names starting with TY.
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().rfind("TY", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
};

// Checks the last eight bytes: a 32-bit distance and then the magic number. The distance plus 7 is
// the length counted from the base. An application of 1000 bytes stores 993; behind a prefix of
// 3001 bytes the file has 4001 bytes and still stores 993, so the base comes out as 4001 - 993 - 7
// = 3001.
void expectTrailer(const std::vector<uint8_t>& file, long long base) {
  // This must be fatal, because the reads below would start before the buffer if the file were
  // shorter.
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(getUint32(file.data() + file.size() - 4), kApplicationMagic);
  EXPECT_EQ(getInt32(file.data() + file.size() - 8) + 7, static_cast<long long>(file.size()) - base);
}

TEST_F(Save, ASavedApplicationLoadsAsItWasSaved) {
  ApplicationDescription d = sampleApplication();
  load(d);
  LoadedApplication before = loadedApplication();
  saveAndReload();
  LoadedApplication after = loadedApplication();
  // Pointer stops are not saved.
  for (auto& c : before.cells) c.header &= static_cast<uint16_t>(~kPointerStopMark);
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.layout, before.layout);
  EXPECT_EQ(after.texts, before.texts);
  EXPECT_EQ(after.messages, before.messages);
  EXPECT_EQ(after.menuState, before.menuState);
  EXPECT_EQ(after.formulas, before.formulas);
  // The title screen and the add-in table are not part of the snapshot, so they are compared with
  // the sample's known values.
  EXPECT_EQ(titleScreen.lines[0], "{2}  The Sample Application");
  EXPECT_EQ(addInTable[160 - kFirstAddInNumber].name, "@SPREAD");
  EXPECT_TRUE(temporaryFiles().empty());
}

// Compares one save with another, not with the builder's file, so the builder's output may differ
// from a save in its bytes without failing this test.
TEST_F(Save, ASecondSaveWritesTheSameBytes) {
  load(sampleApplication());
  ASSERT_TRUE(saveApplication());
  std::vector<uint8_t> first = readBytes(run.appPath);
  reload();
  ASSERT_TRUE(saveApplication());
  EXPECT_EQ(readBytes(run.appPath), first);
}

TEST_F(Save, TheFileEndsWithATrailerThatFindsTheBase) {
  // The second form puts the base at an odd position, so a base that was rounded to an even
  // address or a block boundary would be noticed.
  const std::pair<const char*, size_t> forms[] = {{"APP.OVR", 0}, {"BOUND.EXE", 3001}};
  for (auto [name, prefix] : forms) {
    ApplicationDescription d = sampleApplication();
    d.executablePrefix.assign(prefix, 0xE9);
    freshStore();
    load(d, name);
    ASSERT_TRUE(saveApplication()) << name;
    std::vector<uint8_t> file = readBytes(run.appPath);
    expectTrailer(file, static_cast<long long>(prefix));
    // The bytes in front of the base do not belong to the application, and a save has to carry
    // them over unchanged. With a prefix of 0 both sides are empty.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(prefix)), d.executablePrefix);
    reload();
    EXPECT_EQ(appFile.base, static_cast<long long>(prefix));
  }
}

TEST_F(Save, ChangesOfTheRunAreSavedAndTheMessagesFollowTheMovedSection) {
  ApplicationDescription d = sampleApplication();
  // The file is built without a menu state, so the nonzero offset checked after the save can only
  // come from the save itself.
  d.writeMenuState = false;
  load(d);
  // A few hundred new cells make the structure grow, so the menu and
  // message section moves further back in the file.
  ASSERT_TRUE(createCells(5, 1, 6, 300, kKindReal | kValueEmpty));
  // findCell makes a cell the current one, and setCellText, setHeader and cellText act on the
  // current cell. Each lookup therefore has to come directly before the call that depends on it.
  ASSERT_TRUE(findCell(1, 4));
  ASSERT_TRUE(setCellText("Grand total"));
  menuResource.items[3].showClass = 3;
  setSettingsPassword(appSettings, "OTHER");
  long long oldTexts = appFile.onFileTextsPosition;
  ASSERT_TRUE(saveApplication()) << lastShown();
  EXPECT_GT(appFile.onFileTextsPosition, oldTexts);
  // The save has updated the texts' position in memory. Dropping the cache forces the next lookups
  // to use that new position; with the old one they would read from the wrong place in the file.
  resetMessageCache();
  EXPECT_EQ(messageText(7), "Help file missing");
  EXPECT_EQ(messageText(400), "Press F1 for help");
  EXPECT_NE(appFile.directory.menuStateOffset, 0) << "a save always writes the menu state";

  reload();
  EXPECT_TRUE(findCell(6, 300));
  ASSERT_TRUE(findCell(1, 4));
  std::string text;
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "Grand total");
  EXPECT_EQ(menuResource.items[3].showClass, 3);
  EXPECT_EQ(settingsPassword(appSettings), "OTHER");
  EXPECT_EQ(messageText(7), "Help file missing");
}

TEST_F(Save, HelpTablesPointerStopsAndRunTimeTextsAreLeftOut) {
  ApplicationDescription d = sampleApplication();
  // These two cells mark a difference checked at the end: in the unsaved table column the record
  // survives but its text does not, while the last column of the moving band keeps both.
  d.cells.push_back(plainLabelCell(kUnsavedTableColumn, 4, "scratch"));
  d.cells.push_back(plainLabelCell(kMovingBandLast, 2, "kept"));
  load(d);
  ASSERT_TRUE(createCells(kHelpIndexColumn, 1, kHelpIndexColumn2, 36, kKindPlainLabel));
  ASSERT_TRUE(findCell(kHelpIndexColumn, 3));
  ASSERT_TRUE(setCellText("help index"));
  ASSERT_TRUE(findCell(formulaCodeColumn(3), 1));
  ASSERT_TRUE(setCellText("code"));
  ASSERT_TRUE(findCell(2, 20));
  ASSERT_TRUE(setHeader(static_cast<CellHeader>(store.currentHeader | kPointerStopMark)));
  saveAndReload();
  // Help index cells vanish together with their records, unlike the code record below, which stays
  // and loses only its text.
  EXPECT_FALSE(findCell(kHelpIndexColumn, 3));
  EXPECT_FALSE(findCell(kHelpIndexColumn2, 36));
  ASSERT_TRUE(findCell(2, 20));
  EXPECT_EQ(store.currentHeader & kPointerStopMark, 0);
  // The starting value shows that cellText really stored an empty string and did not just leave
  // the variable alone.
  std::string text = "?";
  ASSERT_TRUE(findCell(formulaCodeColumn(3), 1)) << "the code record itself is kept";
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(findCell(kUnsavedTableColumn, 4));
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(findCell(kMovingBandLast, 2));
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "kept");
}

TEST_F(Save, UnknownSettingsAndLayoutBytesSurvive) {
  ApplicationDescription d = sampleApplication();
  // A longer block of a later version, with bytes no accessor names.
  d.settings.bytes.resize(600);
  // The block begins with its own length, so this number has to change together with the size of
  // the vector.
  setInt16(d.settings.bytes.data(), 600);
  // Each marked byte holds the low byte of its own offset: 300 gives 44, 480 gives 224 and 599
  // gives 87. None of them is zero, so a byte that was cleared or moved shows up.
  for (int at : {14, 100, 170, 300, 480, 599}) d.settings.bytes[static_cast<size_t>(at)] = static_cast<uint8_t>(at);
  d.layoutBase.assign(kLayoutBlockBytes, 0);
  for (int at : {3206, 3207, 4800, 5380, 6000, 6176, 6500, 6509})
    d.layoutBase[static_cast<size_t>(at)] = static_cast<uint8_t>(at * 3);
  load(d);
  std::vector<uint8_t> settings = appSettings.bytes;
  std::vector<uint8_t> layout(kLayoutBlockBytes);
  saveLayoutBlock(layout.data(), true);
  saveAndReload();
  EXPECT_EQ(appSettings.bytes, settings);
  std::vector<uint8_t> after(kLayoutBlockBytes);
  saveLayoutBlock(after.data(), true);
  EXPECT_EQ(after, layout);
  // The comparison above would also pass if the load had already lost a byte, since both blocks
  // come from the engine. These offsets are checked against the values put into the description:
  // 3206 * 3 = 9618, whose low byte is 146.
  for (int at : {3206, 4800, 6000, 6509}) EXPECT_EQ(after[static_cast<size_t>(at)], static_cast<uint8_t>(at * 3)) << at;

  // In the file the display class is zero and the password unmasked.
  std::vector<uint8_t> file = readBytes(run.appPath);
  // The directory's settings offset counts from the base, not from the start of the file.
  const uint8_t* block = file.data() + appFile.base + appFile.directory.settingsOffset;
  EXPECT_EQ(getInt16(block), 600);
  for (int i = 2; i < 12; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + kSetPassword), 6), "SECRET");
}

TEST_F(Save, WithACompanionBothFilesAreSavedTogether) {
  for (bool stateString : {true, false}) {
    // Taken before loadWithCompanion, which changes the directory for the whole process.
    std::string previous = std::filesystem::current_path();
    std::string app = loadWithCompanion(stateString);
    // The new cells belong in the application file, while the menu and settings changes belong in
    // the companion. Finding all three after the reload shows that both files were written.
    ASSERT_TRUE(createCells(7, 1, 7, 50, kKindLong));
    menuResource.items[1].showClass = 4;
    setQuitConfirmation(appSettings, true);
    ASSERT_TRUE(saveApplication()) << lastShown();

    std::vector<uint8_t> file = readBytes(app);
    expectTrailer(file, 0);
    AppDirectory dir = unpackDirectory(file.data());
    EXPECT_EQ(dir.settingsOffset, 0);
    EXPECT_EQ(dir.menuStateOffset, 0);
    // Where a file without a companion has its last menu item index, this one has the length of
    // the companion's name; SHARED.CMP has 10 characters.
    EXPECT_EQ(getInt16(file.data() + dir.menuOffset), 10);
    std::vector<uint8_t> shared = readBytes(path("SHARED.CMP"));
    EXPECT_EQ(getUint32(shared.data() + shared.size() - 4), kCompanionMagic);
    // This header field must be filled in both rounds, also when the companion was built with
    // writeMenuState off.
    EXPECT_NE(getInt32(shared.data() + 8), 0);

    reload();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(findCell(7, 50)) << stateString;
    EXPECT_EQ(menuResource.items[1].showClass, 4) << stateString;
    EXPECT_TRUE(quitConfirmation(appSettings));
    EXPECT_EQ(messageText(400), "Press F1 for help");
    closeApplication();
  }
}

TEST_F(Save, WhenTheTemporaryFileCannotBeMadeNothingChanges) {
  load(sampleApplication());
  std::string original = run.appPath;
  std::vector<uint8_t> before = readBytes(original);
  // The application's directory goes away under it, so nothing can be
  // made there.
  std::string moved = dir_ + "-moved";
  std::filesystem::rename(dir_, moved);
  EXPECT_FALSE(saveApplication());
  // The directory gets its name back before the checks, which read the old file under its original
  // path.
  std::filesystem::rename(moved, dir_);
  EXPECT_EQ(lastShown(), "Can't open file: " + dir_ + "/TYXXXXXX");
  EXPECT_EQ(readBytes(original), before);
}

// EXPECT_EXIT matches its pattern against the child's standard error, so message boxes have to be
// written there to be seen.
void boxToStderr(const std::string& text) { std::fprintf(stderr, "[box] %s\n", text.c_str()); }

// Files may grow no further than `bytes`; a write beyond fails instead of
// ending the process.
void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit is lowered too, and an ordinary process cannot raise it again. Call this only
  // in a process that is about to end.
  struct rlimit small = {bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &small);
}

TEST_F(Save, AWriteFailureKeepsTheOldFile) {
  ApplicationDescription d = sampleApplication();
  // Enough cells that the new file cannot stay below the size limit.
  for (int row = 1; row <= 2000; ++row) d.cells.push_back(realCell(9, row, row % 3));
  load(d);
  std::vector<uint8_t> before = readBytes(run.appPath);
  // The save writes the same cells again, so at half the old size the limit is reached in the
  // middle of writing.
  rlim_t limit = static_cast<rlim_t>(before.size() / 2);
  messageText(153);
  // The statement runs in a child process, so the limit, the ignored signal and the hook never
  // reach the test itself. Exit code 7 means that the save returned false. The files are shared
  // with the child, so the parent can check what it left on disk.
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        limitFileSize(limit);
        std::exit(saveApplication() ? 0 : 7);
      },
      ::testing::ExitedWithCode(7), "\\[box\\] Write error");
  EXPECT_EQ(readBytes(run.appPath), before);
  EXPECT_TRUE(temporaryFiles().empty());
}

// The call numbers rest on the order in which a save handles its files: the application file first
// and the companion second, for flushes as well as renames. If that order changes, the numbers
// must change with it.
TEST_F(Save, WithACompanionAFaultAtEitherFileKeepsBothOldFiles) {
  struct Case {
    const char* name;
    fault::Kind kind;
    int nth;   // from 0, among the calls of that kind
  } cases[] = {
      {"the companion's flush", fault::Kind::Fsync, 1},
      {"the application file's rename", fault::Kind::Rename, 0},
      {"the companion's rename", fault::Kind::Rename, 1},   // the application file is put back
  };
  std::string previous = std::filesystem::current_path();
  std::string app = loadWithCompanion(true);
  // The change makes the new contents differ from the old, so a file that was replaced in spite of
  // the fault cannot pass as unchanged.
  ASSERT_TRUE(createCells(7, 1, 7, 50, kKindLong));
  std::vector<uint8_t> appBefore = readBytes(app), companionBefore = readBytes(path("SHARED.CMP"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fault::Plan plan;
    plan.failKind = c.kind;
    plan.failNth = c.nth;
    plan.err = EIO;
    fault::install(plan);
    EXPECT_FALSE(saveApplication());
    // Puts the real system calls back, so that the fault does not stay in force for the rest of
    // the round or for the final save.
    saveCalls = kSystemSaveCalls;
    EXPECT_EQ(lastShown(), messageText(kMsgWriteFailed));
    EXPECT_EQ(readBytes(app), appBefore);
    EXPECT_EQ(readBytes(path("SHARED.CMP")), companionBefore);
    EXPECT_TRUE(temporaryFiles().empty());
  }
  // Without a fault the same save goes through.
  ASSERT_TRUE(saveApplication()) << lastShown();
  // Shows that the successful save does alter the file, which gives the equal bytes after each
  // fault their meaning.
  EXPECT_NE(readBytes(app), appBefore);
  closeApplication();
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace apptest
