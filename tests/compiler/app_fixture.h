// A fresh engine (resetEngine) for application-file tests: a directory of
// its own, a started virtual memory and empty cell store, a message box
// that only records, and helpers to build, open, load and compare
// applications.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/builder.h"
#include "exchange/wk1.h"
#include "macro/keyscript.h"
#include "platform/keyboard.h"
#include "formula/formulalist.h"
#include "functions/addins.h"
#include "menus/resource.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "codec/appio.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace apptest {

// The list is a local static of an inline function, so all test files that include this header
// share one vector. It outlives a test, which is why SetUp clears it.
inline std::vector<std::string>& shownMessages() {
  static std::vector<std::string> shown;
  return shown;
}
inline void recordBox(const std::string& text) { shownMessages().push_back(text); }

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Truncation matters when a path is written again: the trailer is looked for at the end of the
// file, so bytes left from a longer image would hide it.
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One record of the store as a test compares it.
struct StoredRecord {
  int column;
  uint16_t header;
  int16_t row;
  std::string text;   // labels
  // Stays 0 unless the header says label run.
  int runCount;
  bool operator==(const StoredRecord&) const = default;
};
// googletest prints a record through this when a comparison fails. The header goes out in hex
// because its bits are marks; std::dec then puts the stream back so that the run count reads as
// decimal.
inline std::ostream& operator<<(std::ostream& os, const StoredRecord& r) {
  return os << "{col " << r.column << " row " << r.row << " header 0x" << std::hex << r.header << std::dec
            << " text \"" << r.text << "\" run " << r.runCount << "}";
}

// Every record of store columns 0..798 in store order.
inline std::vector<StoredRecord> storeContents(bool withHelpTables = false) {
  std::vector<StoredRecord> out;
  SlotVisit visit{};
  // The flag is inverted on its way in: the default false passes true to the visit.
  visitSlotsStart(visit, !withHelpTables);
  while (visitSlotsNext(visit)) {
    StoredRecord r{visit.column, visit.record.header, visit.record.row, {}, 0};
    if (isLabel(r.header)) recordText(visit.record, &r.text);
    if (isLabelRun(r.header)) r.runCount = payloadRunCount(visit.record);
    out.push_back(r);
  }
  return out;
}

class AppFileTest : public ::testing::Test {
 protected:
  // resetEngine comes first, so the hooks and display flags set below are not undone by it. The
  // display is fixed as VGA colour, and a test that needs another one changes run before it loads.
  void SetUp() override {
    resetEngine();
    std::string pattern = (std::filesystem::temp_directory_path() / "apptestXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer; dir_
    // takes the name only after that.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setStoreErrorHandler(nullptr);
    setMessageBoxHook(recordBox);
    setMessageTrapHook(nullptr);
    shownMessages().clear();
    freshStore();
    run.isVga = true;
    run.isEga = run.isMono = run.isHercules = false;
    run.isColour = true;
  }

  void TearDown() override {
    // The engine is reset before the directory is removed, since the swap directory and the
    // application files lie in it.
    resetEngine();
    emsReset(0);
    dosMemoryReset();
    std::error_code ignored;
    // A test may have taken permissions away from the directory, and remove_all could not empty it
    // then. The error_code overloads keep a failed cleanup from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  // The state of a new run: an empty store on a new virtual memory.
  void freshStore(uint32_t dosKb = 0) {
    // What rests on the memory goes before the memory itself: application, virtual memory and
    // store are given up before the DOS memory is set anew. A test passes a small dosKb, such as
    // 160, to make a later load run out.
    closeApplication();
    vmRelease();
    storeReset();
    dosMemoryReset(dosKb);
    emsReset(0);
    VmSettings settings;
    settings.noEms = true;
    settings.swapDirectory = dir_;
    // The store lives on the virtual memory, so vmStart has to succeed before storeStart. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(vmStart(settings));
    ASSERT_TRUE(storeStart());
    clearStoreError();
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string build(const ApplicationDescription& d, const std::string& name = "APP.OVR") {
    std::string error;
    std::string p = path(name);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // path comes back even when writing failed.
    EXPECT_TRUE(writeApplicationFile(d, p, &error)) << error;
    return p;
  }

  // The opening takes its file from run.appPath, not from an argument. Loading is tried only after
  // a good opening, so the result is that of the first step that failed.
  AppResult openAndLoad(const std::string& p) {
    run.appPath = p;
    AppResult r = openApplicationChecked(false);
    if (r != AppResult::kOk) return r;
    return loadApplicationChecked();
  }

  // Builds, opens and loads; the test fails when any step does.
  void load(const ApplicationDescription& d, const std::string& name = "APP.OVR") {
    std::string p = build(d, name);
    ASSERT_EQ(openAndLoad(p), AppResult::kOk) << lastShown();
  }

  static std::string lastShown() { return shownMessages().empty() ? std::string() : shownMessages().back(); }

  std::string dir_;
};

// An application started as the engine starts it (the hooks of the process
// start installed, then applicationStart), keys typed from a script, and
// messages recorded.
class RunningAppTest : public AppFileTest {
 protected:
  // Data file and typed keys go before the base class resets the engine and deletes the directory.
  // Clearing the script keeps unread keys out of the next test.
  void TearDown() override {
    closeDataFile();
    scriptKeysClear();
    AppFileTest::TearDown();
  }

  void startApplication(const std::string& appPath) {
    run.boundMode = false;
    run.started = true;   // the fixture made the virtual memory and the store
    run.swapPath = dir_;
    run.startDir = currentDirectory();
    run.appPath = appPath;
    run.dataPath.clear();
    installEngine();
    // Set again after installEngine, which installs the hooks of the process start; the recording
    // box has to be the last one set.
    setMessageBoxHook(recordBox);
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    ASSERT_TRUE(openApplication(false));
    applicationStart();
  }

  // The whole script is converted before anything is queued, so a script that does not parse adds
  // no keys. Later calls append to the keys still waiting.
  void type(const std::string& script) {
    std::vector<BiosKey> keys;
    ASSERT_TRUE(keyScriptToBios(script, &keys, nullptr));
    scriptKeysAppend(keys);
  }
};

// A small application with something in every section.
inline ApplicationDescription sampleApplication() {
  ApplicationDescription d;
  // Each style is three words; the first is read back as attrWord and the third as numberWord.
  // Style 0 is part of the list, so these three give a styleCount of 2.
  d.styles = {{0x0400, 0x0012, 0x0003}, {0x0000, 0x0101, 0x0202}, {0x4000, 0, 7}};
  d.cells = {
      realCell(1, 1, 1),
      longCell(1, 2, 2, kProtectedMark),
      styledLabelCell(1, 3, 0, kFormulaMark),
      plainLabelCell(1, 4, "Total", kAlignCentre),
      plainLabelCell(1, 5, "a label longer than fourteen characters", kAlignRight, kLabelHidden | kLabelColourMark),
      labelRunCell(2, 1, 5, "------", kAlignRepeat, kLabelAttributeMark),
      labelRunCell(2, 10, 3, "ab"),
      realCell(2, 20, 0, kValueEmpty | kFormulaMark),
      realCell(3, 1, 0, kValueErr | kPointerStopMark),
      longCell(3, 2, 0, kValueNa),
      plainLabelCell(3, 3, ""),
      plainLabelCell(256, 32000, "IV32000"),
      plainLabelCell(kMovingBandFirst, 7, "band"),
      plainLabelCell(kFileLinkColumn, 100, std::string("link\0entry", 10)),
  };
  // The last row of -1 stands for lastRowInUse, so "ALL" reaches row 500 with the value set below.
  d.rangeNames = {{"sales", CellRange{1, 1, 3, 10}}, {"ALL", CellRange{1, 1, 256, -1}}};
  d.graphNames = {{"pie", std::string(466, '\x07')}};
  d.worksheet.lastColumnInUse = 40;
  d.worksheet.lastRowInUse = 500;
  d.worksheet.columnWidth[0] = 12;
  d.worksheet.defaultColumnWidth[1] = 11;
  d.worksheet.defaultLabelPrefix = '^';
  d.worksheet.recalcAutomatic = 0;
  d.layoutTexts.longText = "long text";
  d.layoutTexts.mediumText[0] = "medium one";
  d.layoutTexts.mediumText[1] = "medium two";
  d.layoutTexts.shortText[0] = "s1";
  d.layoutTexts.shortText[1] = "s2";
  d.layoutTexts.helpFileName = "APP.HLP";
  d.layoutTexts.zeroLabel = "^none";
  d.titleLines[0] = "{2}  The Sample Application";
  d.titleLines[2] = "  (c) nobody";
  setTitleMode(d.settings, 0);
  // Column and row count from 1: 10 and 12 put the loading message at screen row 11, column 9,
  // counted from 0.
  setLoadingPosition(d.settings, 10, 12);
  setDataFileExtensionSetting(d.settings, "DAT");
  setSettingsPassword(d.settings, "SECRET");
  setEditLocks(d.settings, 0x21);
  // The flag marks a text that stays in memory; 400 and 7 are read from the file when asked for.
  d.messages = {{153, "Write error", true}, {400, "Press F1 for help", false}, {7, "Help file missing", false},
                {39, "Press any key", true}};
  // Root, a main menu of two items (one with a child), a dialog with a
  // button; the main menu's container is the last record, so that the
  // items keep the first numbers.
  d.textPool = {0};
  // Appends a text with its ending zero and returns where it starts. Offset 0 is the lone zero the
  // pool begins with, so "&File" lands at 1, "File commands" at 7 and "&Quit" at 21.
  auto text = [&](const char* t) {
    int16_t at = static_cast<int16_t>(d.textPool.size());
    d.textPool.insert(d.textPool.end(), t, t + std::strlen(t) + 1);
    return at;
  };
  MenuRecordFields root;
  root.firstChild = 6;
  MenuRecordFields main;
  main.type = kItemOpensChild;
  main.siblingPos = 1;
  main.firstChild = 1;
  // Sibling lists are rings: the last record links back to the first, and a lone one links to
  // itself. File and Quit link 2 and 1, Save and Options 4 and 3.
  main.next = 6;
  MenuRecordFields file;
  file.type = kItemOpensChild;
  file.siblingPos = 1;
  file.text = text("&File");
  file.text2 = text("File commands");
  file.firstChild = 3;
  file.next = 2;
  file.parent = 6;
  MenuRecordFields quit;
  quit.type = kItemCommandToo;
  quit.siblingPos = 3;
  quit.parent = 6;
  quit.value = 1138;
  quit.text = text("&Quit");
  // Points at the pool's leading zero, an empty text, which the loader turns into kNoText.
  quit.text2 = 0;
  quit.next = 1;
  MenuRecordFields save;
  save.type = kItemCommandToo;
  save.siblingPos = 1;
  save.value = 1020;
  save.showClass = 2;
  save.text = text("&Save");
  save.parent = 1;
  save.next = 4;
  MenuRecordFields dialog;
  dialog.type = 4;
  dialog.siblingPos = 3;
  dialog.text = text("Options");
  dialog.firstChild = 5;
  dialog.parent = 1;
  dialog.next = 3;
  MenuRecordFields button;
  button.type = kDialogButton;
  button.width = 2;
  button.parent = 4;
  // The position here is the record number used by the links above: root 0, File 1, Quit 2, Save
  // 3, Options 4, button 5, main 6. Moving a record means renumbering those links.
  d.menuRecords = {root, file, quit, save, dialog, button, main};
  d.writeMenuState = true;
  d.menuState = {0, 3, 2, 4};
  d.addIns = {{160, "@SPREAD"}, {200, "@RATE(x)"}};
  // Columns 1, 3, 1 are out of order on purpose of the file-order test; the codes cover an empty
  // one and one longer than a single byte can count.
  d.formulas = {{1, 1, {0x01, 0x02, 0x03}}, {3, 1, {}}, {1, 2, std::vector<uint8_t>(300, 0x42)}};
  return d;
}

}  // namespace apptest
