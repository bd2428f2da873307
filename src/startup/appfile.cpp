// The application file: opening, the companion file, loading, the message
// table and closing. Saving is in appsave.cpp.
//
// The sections are read by codec/sections.h, which checks every count and
// length against the file's size before anything is allocated for it and
// reports by result; here every failure becomes a message: a file that is
// damaged or shorter than its offsets say shows message 375 with its name,
// a failing read or seek message 383 with its name. Loading stops at the
// first failure; the engine then ends (loadApplication).
#include "startup/appfile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/sections.h"
#include "formula/evaluator.h"
#include "formula/formulalist.h"
#include "functions/addins.h"
#include "menus/help.h"
#include "menus/resource.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "startup/init.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/settings.h"

AppFileState appFile;
LayoutTexts layoutTexts;
TitleScreen titleScreen;

namespace {

// A title line's colour: the formula between its braces, evaluated as
// any typed text is, gives an index of the colour table.
bool evaluateTitleColour(std::string_view formula, int* colourEntry) {
  int level = valueStack.level;
  bool read = pushString(formula) && evaluateText();
  bool number = read && valueStack.level == level + 1 && isNumberKind(stackTop().kind);
  int16_t entry = -1;
  if (number) {
    StackEntry value = stackTop();
    makeReal(value);
    number = realToInteger(value.real, &entry);
  }
  while (valueStack.level > level) popValue();
  if (!number) return false;
  *colourEntry = entry;
  return true;
}

TitleColourEvaluator g_titleColour = evaluateTitleColour;

// ---- reporting ----------------------------------------------------------------

// The file's data are not what its offsets and counts promise.
AppResult damaged(const std::string& name) {
  showMessageWithName(kMsgNotValidInput, name);
  return AppResult::kFatal;
}

// A section that did not read: the file failed (message 383), or its data
// are damaged (375). Either ends the engine.
AppResult reported(const SectionResult& result, const std::string& name) {
  if (result) return AppResult::kOk;
  if (result.status == SectionStatus::kReadError) {
    showMessageWithName(kMsgSeekError, name);
    return AppResult::kFatal;
  }
  return damaged(name);
}

// The text ends in a blank and takes the name directly, without ": ".
void showImproperVersion(const std::string& name) {
  showComposedMessage(messageText(kMsgImproperVersion) + name);
}

// ---- the shared file (this one, or the companion) ---------------------------------

FileHandle sharedHandle() { return appFile.usesCompanion ? appFile.companion : appFile.file; }
const std::string& sharedName() { return appFile.usesCompanion ? appFile.companionPath : run.appPath; }
long long sharedSize() { return appFile.usesCompanion ? appFile.companionSize : appFile.fileSize; }
SectionSource sharedSource() { return fileSectionSource(sharedHandle(), sharedSize()); }
SectionSource ownSource() { return fileSectionSource(appFile.file, appFile.fileSize); }

// Opens for reading and writing with deny-write where that is possible;
// read-only and shared otherwise, unless writing is required.
FileHandle openForUse(const std::string& path, bool write) {
  FileHandle f = fileOpen(path, FileAccess::ReadWrite, FileShare::DenyWrite);
  if (f == kNoFile && !write) f = fileOpen(path, FileAccess::Read, FileShare::DenyNone);
  return f;
}

void closeHandle(FileHandle* f) {
  if (*f != kNoFile) fileClose(*f);
  *f = kNoFile;
}

// The companion is looked for in the current directory, then along PATH.
// A name with a directory part is taken as it is.
std::string findCompanion(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    std::string found = fileFindCaseless(name);
    return found.empty() ? std::string() : fullPath(found);
  }
  std::string found = fileFindCaseless(name);
  if (!found.empty()) return fullPath(found);
  std::string path = envValue("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    found = fileFindCaseless(pathJoin(dir, name));
    if (!found.empty()) return fullPath(found);
  }
  return {};
}

// Step 6 of the opening: the shared sections in a companion file.
AppResult openCompanion(bool write) {
  if (appFile.directory.menuOffset == 0) {
    showMessage(kMsgNotValidInput);
    return AppResult::kFatal;
  }
  std::string companion;
  SectionResult named = readCompanionName(ownSource(), appFile.base + appFile.directory.menuOffset, &companion);
  if (named.status == SectionStatus::kReadError) {
    showMessageWithName(kMsgSeekError, run.appPath);
    return AppResult::kFailed;
  }
  if (!named) {
    showMessage(kMsgNotValidInput);
    return AppResult::kFatal;
  }
  appFile.companionName = companion;
  std::string found = findCompanion(companion);
  if (found.empty()) {
    showMessageWithName(kMsgFileNotFound, companion);
    return AppResult::kFailed;
  }
  FileHandle f = openForUse(found, write);
  if (f == kNoFile) {
    showMessageWithName(kMsgCantOpenFile, found);
    return AppResult::kFailed;
  }
  long long size = fileSeek(f, 0, SeekFrom::End);
  AppDirectory shared;
  if (size < 0 || !readCompanionHeader(fileSectionSource(f, size), &shared)) {
    fileClose(f);
    showImproperVersion(found);
    return AppResult::kFailed;
  }
  appFile.companion = f;
  appFile.companionPath = found;
  appFile.companionSize = size;
  appFile.companionDirectory = shared;
  appFile.usesCompanion = true;
  appFile.sharedBase = 0;
  return AppResult::kOk;
}

// ---- loading steps ------------------------------------------------------------------

// The offsets of the shared sections: the companion's own when it is in use.
const AppDirectory& sharedDirectory() {
  return appFile.usesCompanion ? appFile.companionDirectory : appFile.directory;
}

void releaseFarMemory() {
  if (appFile.farMemory != 0) dosFree(appFile.farMemory);
  appFile.farMemory = 0;
}

// Step 1: menus, dialogs and the message table.
AppResult loadMenuSection(StreamIn* in) {
  const std::string& name = sharedName();
  long long at = appFile.sharedBase + sharedDirectory().menuOffset;
  MenuSectionHeader header;
  AppResult r = reported(readMenuSectionHeader(sharedSource(), at, &header), name);
  if (r != AppResult::kOk) return r;
  const size_t records = static_cast<size_t>(header.lastItem) + 1;
  const size_t pool = static_cast<size_t>(header.poolSize);
  const size_t entries = static_cast<size_t>(header.residentCount) + static_cast<size_t>(header.onFileCount);

  // The far memory: records and pool (with the two button texts), index,
  // resident texts and the 40-line message cache.
  size_t farBytes = records * kMenuRecordBytes + pool + 18 + entries * kMessageIndexEntryBytes +
                    static_cast<size_t>(header.residentCount) * kMessageTextBytes + kMessageCacheBytes;
  releaseFarMemory();
  appFile.farMemory = dosAllocate(static_cast<uint32_t>((farBytes + kParagraphBytes - 1) / kParagraphBytes));
  if (appFile.farMemory == 0) {
    showMessage(kMsgOutOfMemory);
    return AppResult::kFatal;
  }

  MenuSection section;
  r = reported(readMenuSection(in, sharedSource(), at, header, &section), name);
  if (r != AppResult::kOk) return r;
  std::string problem;
  MenuResource resource;
  const uint8_t* bytes = section.menuBytes.data();
  if (!resolveMenuResource(&resource, bytes, records, bytes + records * kMenuRecordBytes, pool, &problem))
    return damaged(name);

  appFile.messageIndex = std::move(section.index);
  appFile.residentTexts = std::move(section.residentTexts);
  appFile.lastMenuItem = header.lastItem;
  appFile.textPoolSize = header.poolSize;
  appFile.residentCount = header.residentCount;
  appFile.onFileCount = header.onFileCount;
  appFile.menuSectionStart = at;
  appFile.onFileTextsPosition = section.onFilePosition;
  appFile.menuSectionEnd = section.end;
  menuResource = std::move(resource);
  // A new table: the cache counters start from zero.
  setMessageSource(&applicationMessageSource);
  return AppResult::kOk;
}

// Step 2: the add-in function names.
AppResult loadAddInNames() {
  std::vector<uint8_t> records;
  AppResult r = reported(readAddInList(ownSource(), appFile.directory, appFile.base, &records), run.appPath);
  if (r != AppResult::kOk) return r;
  loadAddIns(records.empty() ? nullptr : records.data(), records.size() / kAddInRecordBytes);
  return AppResult::kOk;
}

// Step 2: the settings block. The machine's display class replaces the
// block's, and the last screen line is limited to what it can show.
AppResult loadSettingsBlock() {
  long long at = appFile.sharedBase + sharedDirectory().settingsOffset;
  ApplicationSettings settings;
  int length = 0;
  AppResult r = reported(readSettingsBlock(sharedSource(), at, &settings, &length), sharedName());
  if (r != AppResult::kOk) return r;
  setDisplayFlags(settings, run.isVga, run.isEga, run.isColour, run.isMono, run.isHercules);
  setScreenLineSetting(settings, limitedScreenLine(screenLineSetting(settings), run.isVga, run.isEga));
  appSettings = std::move(settings);
  internationalFromSettings(appSettings);
  appFile.settingsLengthInFile = length;
  run.dataFileExtension = dataFileExtensionSetting(appSettings);
  return AppResult::kOk;
}

// Step 2: the menu state string.
AppResult loadMenuState(StreamIn* in) {
  if (sharedDirectory().menuStateOffset == 0) return AppResult::kOk;
  long long at = appFile.sharedBase + sharedDirectory().menuStateOffset;
  std::string state;
  AppResult r = reported(readMenuState(in, sharedSource(), at, &state), sharedName());
  if (r != AppResult::kOk) return r;
  applyMenuState(menuResource, reinterpret_cast<const uint8_t*>(state.data()), state.size());
  return AppResult::kOk;
}

// Step 3: the title screen and the loading message.
void drawTitleScreen() {
  std::vector<uint8_t> colours = colourSet(appSettings, chosenColourSet(appSettings, run.isMono));
  for (int line = 0; line < kTitleLines && line < screenRows(); ++line) {
    std::string_view text = titleScreen.lines[static_cast<size_t>(line)];
    uint8_t attr = colours[kColourTitleDefault];
    if (!text.empty() && text[0] == '{') {
      size_t close = text.find('}');
      if (close != std::string_view::npos) {
        int entry = -1;
        if (g_titleColour && g_titleColour(text.substr(1, close - 1), &entry) && entry >= 0 &&
            entry < kColourSetBytes)
          attr = colours[static_cast<size_t>(entry)];
        text.remove_prefix(close + 1);
      }
    }
    std::string shown(text.substr(0, kScreenColumns));
    shown.resize(kScreenColumns, ' ');
    screenWrite(line, 0, shown, attr);
  }
  if (loadingPositionValid(appSettings))
    screenWrite(loadingRow(appSettings) - 1, loadingColumn(appSettings) - 1, messageText(kMsgLoading),
                colours[kColourLoadTime]);
  screenFlush();
}

AppResult loadTitleScreen(StreamIn* in) {
  long long at = appFile.base + appFile.directory.titleOffset;
  TitleScreen title;
  long long end = 0;
  AppResult r = reported(readTitleScreen(in, ownSource(), at, &title, &end), run.appPath);
  if (r != AppResult::kOk) return r;
  titleScreen = std::move(title);
  appFile.titleStart = at;
  appFile.titleEnd = end;
  drawTitleScreen();
  return AppResult::kOk;
}

// Step 4, first stream: the store layout block and its seven strings.
AppResult loadLayout(StreamIn* in, long long* after) {
  const std::string& name = run.appPath;
  std::vector<uint8_t> block;
  LayoutTexts texts;
  AppResult r = reported(readLayoutStream(in, ownSource(), appFile.base + appFile.directory.storeOffset,
                                          LayoutTextLength::kWithinLimits, &block, &texts, after),
                         name);
  if (r != AppResult::kOk) return r;
  if (!loadLayoutBlock(block.data())) return damaged(name);
  layoutTexts = std::move(texts);
  // Zeros shown as the label: the label travels with the worksheet.
  if (international.zeroDisplay == kZerosLabel) setZeroLabel(layoutTexts.zeroLabel);
  return AppResult::kOk;
}

// Step 4, second stream: a header and a row for every slot up to the end
// of store column 798, written straight into the store's pages. Pages are
// made as the records arrive, so a short stream never makes more pages
// than its data fill.
AppResult loadSkeleton(StreamIn* in, long long at, long long* after) {
  const std::string& name = run.appPath;
  int32_t first = columnStartSlot(0);
  int32_t end = storeEndSlot();
  if (first < 0 || end < first) return damaged(name);
  startSkeleton(in, ownSource(), at);
  constexpr int32_t kBatch = 1024;
  SkeletonRecord batch[kBatch];
  CellRecord records[kBatch];
  int pagesMade = -1;
  for (int32_t slot = first; slot < end;) {
    int32_t n = std::min(kBatch, end - slot);
    AppResult r = reported(readSkeletonRecords(in, batch, static_cast<size_t>(n)), name);
    if (r != AppResult::kOk) return r;
    int lastPage = slotPageOf(slot + n - 1);
    if (lastPage > pagesMade) {
      if (!storeEnsurePages(lastPage)) return damaged(name);
      pagesMade = lastPage;
    }
    for (int32_t i = 0; i < n; ++i) records[i] = CellRecord{batch[i].header, batch[i].row, {}};
    if (!writeSkeletonRecords(slot, records, n)) return damaged(name);
    slot += n;
  }
  // The next record to be created goes to the page at the end.
  if (slotPageOf(end) > pagesMade && !storeEnsurePages(slotPageOf(end))) return damaged(name);
  return reported(finishSectionStream(in, "the record skeleton is damaged", after), name);
}

// Step 4, third stream: the texts of plain labels, each naming its slot.
// A run's row count comes from here; the skeleton carries none.
AppResult loadLabelTexts(StreamIn* in, long long at) {
  const std::string& name = run.appPath;
  int32_t end = storeEndSlot();
  startLabelTexts(in, ownSource(), at);
  std::string text;
  for (;;) {
    LabelTextSlot slot;
    AppResult r = reported(readLabelTextSlot(in, &slot), name);
    if (r != AppResult::kOk) return r;
    if (slot.end) break;
    if (slot.page < 0 || slot.offset % kSlotBytes != 0 || slot.offset > kLastSlotOffset ||
        slotIndexOf(slot.page, slot.offset) >= end)
      return damaged(name);
    const CellRecord* record = storeSlotPointer(slot.page, slot.offset, false);
    if (record == nullptr) return damaged(name);
    CellHeader header = record->header;
    if (!isLabel(header)) return damaged(name);
    int16_t count = 0;
    r = reported(readLabelTextBody(in, isLabelRun(header), &count, &text), name);
    if (r != AppResult::kOk) return r;
    if (!setTextAtSlot(slot.page, slot.offset, text, count)) return damaged(name);
  }
  AppResult r = reported(finishSectionStream(in, "the label texts are damaged"), name);
  if (r != AppResult::kOk) return r;
  std::string problem;
  if (!storeCheck(&problem)) return damaged(name);
  return AppResult::kOk;
}

// Step 5: the formula list, kept in file order.
AppResult loadFormulaList(StreamIn* in) {
  FormulaList list;
  long long at = appFile.base + appFile.directory.formulaOffset;
  // The title screen's stream follows the list's in the files this
  // system writes, so the distance is the list's stored size; it only
  // sizes the list's buffers.
  long long stored = appFile.directory.titleOffset - appFile.directory.formulaOffset;
  AppResult r = reported(readFormulaList(in, ownSource(), at, &list.records, stored), run.appPath);
  if (r != AppResult::kOk) return r;
  formulaList = std::move(list);
  return AppResult::kOk;
}

// Step 6: a fixed application file is closed; any other is held open
// read-only for the on-file messages and the save.
AppResult settleFiles() {
  closeHandle(&appFile.file);
  closeHandle(&appFile.companion);
  if (applicationFileFixed(appSettings)) {
    appFile.fixedClosed = true;
    return AppResult::kOk;
  }
  appFile.fixedClosed = false;
  appFile.file = fileOpen(run.appPath, FileAccess::Read, FileShare::DenyWrite);
  if (appFile.file == kNoFile) appFile.file = fileOpen(run.appPath, FileAccess::Read, FileShare::DenyNone);
  if (appFile.file == kNoFile) {
    showMessageWithName(kMsgCantOpenFile, run.appPath);
    return AppResult::kFatal;
  }
  if (appFile.usesCompanion) {
    appFile.companion = fileOpen(appFile.companionPath, FileAccess::Read, FileShare::DenyNone);
    if (appFile.companion == kNoFile) {
      showMessageWithName(kMsgCantOpenFile, appFile.companionPath);
      return AppResult::kFatal;
    }
  }
  return AppResult::kOk;
}

// ---- the message table ----------------------------------------------------------------

const MessageIndexEntry* findMessageEntry(int number) {
  for (const auto& e : appFile.messageIndex)
    if (e.number == number) return &e;
  return nullptr;
}

bool residentMessage(int number, std::string* text) {
  const MessageIndexEntry* e = findMessageEntry(number);
  if (e == nullptr || e->state != kMessageResident) return false;
  size_t at = e->offset;
  if (at >= appFile.residentTexts.size()) {
    text->clear();
    return true;
  }
  *text = messageTextOf(appFile.residentTexts.data() + at, appFile.residentTexts.size() - at);
  return true;
}

bool onFileMessage(int number, std::string* text) {
  const MessageIndexEntry* e = findMessageEntry(number);
  if (e == nullptr || e->state != kMessageOnFile) return false;
  FileHandle f = sharedHandle();
  bool brief = f == kNoFile;
  if (brief) {
    f = fileOpen(sharedName(), FileAccess::Read, FileShare::DenyNone);
    if (f == kNoFile) return false;
  }
  uint8_t bytes[kMessageTextBytes];
  long got = -1;
  long long at = appFile.onFileTextsPosition + e->offset;
  if (fileSeek(f, at, SeekFrom::Start) == at) got = fileRead(f, bytes, sizeof bytes);
  if (brief) fileClose(f);
  if (got < 0) return false;
  *text = messageTextOf(bytes, static_cast<size_t>(got));
  return true;
}

}  // namespace

const MessageSource applicationMessageSource = {residentMessage, onFileMessage};

void setTitleColourEvaluator(TitleColourEvaluator colourOf) {
  g_titleColour = colourOf ? colourOf : evaluateTitleColour;
}

// ---- opening ----------------------------------------------------------------------------

AppResult openApplicationChecked(bool write) {
  // The loaded records (and `loaded`) stay: the release and hold commands
  // close and reopen the same application without loading it again.
  closeApplication();
  appFile.usesCompanion = false;
  appFile.companionPath.clear();
  appFile.companionName.clear();
  const std::string& name = run.appPath;

  appFile.file = openForUse(name, write);
  if (appFile.file == kNoFile) {
    showMessageWithName(kMsgCantOpenFile, name);
    return AppResult::kFailed;
  }
  long long size = fileSeek(appFile.file, 0, SeekFrom::End);
  if (size < 0) {
    showMessageWithName(kMsgSeekError, name);
    closeApplication();
    return AppResult::kFailed;
  }
  appFile.fileSize = size;
  long long base = 0;
  SectionResult trailer = readTrailer(ownSource(), &base);
  if (trailer.status == SectionStatus::kNotApplication) {
    showImproperVersion(name);
    closeApplication();
    return AppResult::kFailed;
  }
  // A base before the file's start is a place the file cannot seek to.
  if (!trailer || fileSeek(appFile.file, base, SeekFrom::Start) != base) {
    showMessageWithName(kMsgSeekError, name);
    closeApplication();
    return AppResult::kFailed;
  }
  appFile.base = base;
  SectionResult directory = readDirectory(ownSource(), base, &appFile.directory);
  if (!directory) {
    reported(directory, name);
    closeApplication();
    return AppResult::kFailed;
  }
  const AppDirectory& d = appFile.directory;
  if (!directoryOffsetsInRange(d)) {
    showMessage(kMsgNotValidInput);
    closeApplication();
    return AppResult::kFatal;
  }
  if (d.settingsOffset != 0) {
    appFile.sharedBase = base;
  } else {
    AppResult result = openCompanion(write);
    if (result != AppResult::kOk) {
      closeApplication();
      return result;
    }
  }
  fileSeek(appFile.file, base, SeekFrom::Start);
  return AppResult::kOk;
}

bool openApplication(bool write) {
  AppResult result = openApplicationChecked(write);
  if (result == AppResult::kFatal) fatalExit(1);
  return result == AppResult::kOk;
}

bool openApplicationForRun() { return openApplication(false); }

// ---- loading ----------------------------------------------------------------------------

// The application's help file: under its name, beside the application, or
// on PATH.
void openApplicationHelp() {
  std::string name = layoutTexts.helpFileName;
  if (!name.empty() && name.find('/') == std::string::npos && !fileExists(name)) {
    size_t slash = run.appPath.rfind('/');
    if (slash != std::string::npos) {
      std::string beside = run.appPath.substr(0, slash + 1) + name;
      if (fileExists(beside)) name = beside;
    }
  }
  openHelpFile(name);
}

AppResult loadApplicationChecked() {
  appFile.loaded = false;
  if (appFile.file == kNoFile) {
    showMessageWithName(kMsgCantOpenFile, run.appPath);
    return AppResult::kFatal;
  }
  std::unique_ptr<StreamIn> in = newStreamIn();
  AppResult r = loadMenuSection(in.get());
  if (r == AppResult::kOk) r = loadAddInNames();
  if (r == AppResult::kOk) r = loadSettingsBlock();
  if (r == AppResult::kOk) r = loadMenuState(in.get());
  if (r == AppResult::kOk) r = loadTitleScreen(in.get());
  long long skeleton = 0, texts = 0;
  if (r == AppResult::kOk) r = loadLayout(in.get(), &skeleton);
  if (r == AppResult::kOk) r = loadSkeleton(in.get(), skeleton, &texts);
  if (r == AppResult::kOk) r = loadLabelTexts(in.get(), texts);
  if (r == AppResult::kOk) r = loadFormulaList(in.get());
  if (r == AppResult::kOk) r = settleFiles();
  if (r != AppResult::kOk) return AppResult::kFatal;
  appFile.loaded = true;
  return AppResult::kOk;
}

void loadApplication() {
  if (loadApplicationChecked() != AppResult::kOk) fatalExit(1);
}

void closeApplication() {
  closeHandle(&appFile.file);
  closeHandle(&appFile.companion);
}
