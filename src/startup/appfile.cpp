// The application file: opening, the companion file, loading, the message
// table and closing. Saving is in appsave.cpp.
//
// Every count and length read from the file is checked against the file's
// size (or bounded by its 16-bit width) before anything is allocated for
// it, and every failure ends in a message: a file that is damaged or
// shorter than its offsets say shows message 375 with its name, a failing
// read or seek message 383 with its name. Loading stops at the first
// failure; the engine then ends (loadApplication).
#include "startup/appfile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "formula/evaluator.h"
#include "formula/formulalist.h"
#include "functions/addins.h"
#include "menus/resource.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "codec/appio.h"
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

// A section read that did not complete: the file failed, or it ended early.
AppResult readFailure(ReadOutcome outcome, const std::string& name) {
  if (outcome == ReadOutcome::kError) {
    showMessageWithName(kMsgSeekError, name);
    return AppResult::kFatal;
  }
  return damaged(name);
}

// The text ends in a blank and takes the name directly, without ": ".
void showImproperVersion(const std::string& name) {
  showComposedMessage(messageText(kMsgImproperVersion) + name);
}

AppResult streamFailure(const StreamIn* in, const std::string& name) {
  return readFailure(streamFileFailed(in) ? ReadOutcome::kError : ReadOutcome::kShort, name);
}

// Whether the file's bytes from `start` to `end` can hold a stream that
// gives `bytes` bytes. No stream of this coder gives more than about 1100
// bytes for each byte it takes (a run of one byte, the dictionary cleared
// as rarely as it can be); anything beyond that cannot be in the file.
bool streamCanHold(long long start, long long end, size_t bytes) {
  constexpr long long kMostBytesPerStreamByte = 2048;
  long long room = end - start;
  return room >= kLzwGroupBytes && static_cast<long long>(bytes) <= room * kMostBytesPerStreamByte;
}

// ---- the shared file (this one, or the companion) ---------------------------------

FileHandle sharedHandle() { return appFile.usesCompanion ? appFile.companion : appFile.file; }
const std::string& sharedName() { return appFile.usesCompanion ? appFile.companionPath : run.appPath; }
long long sharedSize() { return appFile.usesCompanion ? appFile.companionSize : appFile.fileSize; }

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

bool offsetInRange(int32_t offset) { return offset >= 0 && offset <= kMaxApplicationOffset; }

// Step 6 of the opening: the shared sections in a companion file.
AppResult openCompanion(bool write) {
  const std::string& name = run.appPath;
  if (appFile.directory.menuOffset == 0) {
    showMessage(kMsgNotValidInput);
    return AppResult::kFatal;
  }
  long long at = appFile.base + appFile.directory.menuOffset;
  uint8_t lengthWord[2];
  if (at < 0 || at + 2 > appFile.fileSize - kTrailerBytes ||
      readAt(appFile.file, at, lengthWord, 2) != ReadOutcome::kOk) {
    showMessage(kMsgNotValidInput);
    return AppResult::kFatal;
  }
  int16_t n = getInt16(lengthWord);
  if (n < 0 || n > kMaxCompanionName) {
    showMessage(kMsgNotValidInput);
    return AppResult::kFatal;
  }
  std::string companion(static_cast<size_t>(n), '\0');
  ReadOutcome outcome = at + 2 + n > appFile.fileSize ? ReadOutcome::kShort
                                                       : readAt(appFile.file, at + 2, companion.data(), companion.size());
  if (outcome != ReadOutcome::kOk) {
    // A name cut off by the end of the file is no name.
    if (outcome == ReadOutcome::kError) {
      readFailure(outcome, name);
      return AppResult::kFailed;
    }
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
  uint8_t head[kCompanionHeaderBytes];
  uint8_t tail[4];
  bool valid = size >= kCompanionHeaderBytes + 4 && readAt(f, size - 4, tail, 4) == ReadOutcome::kOk &&
               getUint32(tail) == kCompanionMagic && readAt(f, 0, head, sizeof head) == ReadOutcome::kOk &&
               getInt32(head) != 0;
  if (!valid) {
    fileClose(f);
    showImproperVersion(found);
    return AppResult::kFailed;
  }
  appFile.companion = f;
  appFile.companionPath = found;
  appFile.companionSize = size;
  appFile.companionDirectory = AppDirectory{};
  appFile.companionDirectory.settingsOffset = getInt32(head);
  appFile.companionDirectory.menuOffset = getInt32(head + 4);
  appFile.companionDirectory.menuStateOffset = getInt32(head + 8);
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
  uint8_t header[kMenuSectionHeaderBytes];
  if (at < 0) return damaged(name);
  ReadOutcome outcome = readAt(sharedHandle(), at, header, sizeof header);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  int16_t m = getInt16(header), t = getInt16(header + 2), a = getInt16(header + 4), b = getInt16(header + 6);
  if (m < 0 || t < 0 || a < 0 || b < 0) return damaged(name);
  const size_t records = static_cast<size_t>(m) + 1;
  const size_t pool = static_cast<size_t>(t);
  const size_t entries = static_cast<size_t>(a) + static_cast<size_t>(b);

  // The far memory: records and pool (with the two button texts), index,
  // resident texts and the 40-line message cache.
  size_t farBytes = records * kMenuRecordBytes + pool + 18 + entries * kMessageIndexEntryBytes +
                    static_cast<size_t>(a) * kMessageTextBytes + kMessageCacheBytes;
  releaseFarMemory();
  appFile.farMemory = dosAllocate(static_cast<uint32_t>((farBytes + kParagraphBytes - 1) / kParagraphBytes));
  if (appFile.farMemory == 0) {
    showMessage(kMsgOutOfMemory);
    return AppResult::kFatal;
  }

  std::vector<uint8_t> menuBytes(records * kMenuRecordBytes + pool);
  if (!streamCanHold(at + kMenuSectionHeaderBytes, sharedSize(), menuBytes.size())) return damaged(name);
  streamStart(in, sharedHandle(), at + kMenuSectionHeaderBytes, sharedSize());
  if (!streamRead(in, menuBytes.data(), menuBytes.size())) return streamFailure(in, name);
  long long after = streamFinish(in);
  if (after < 0) return streamFailure(in, name);
  std::string problem;
  MenuResource resource;
  if (!resolveMenuResource(&resource, menuBytes.data(), records, menuBytes.data() + records * kMenuRecordBytes, pool,
                           &problem))
    return damaged(name);

  size_t indexBytes = entries * kMessageIndexEntryBytes;
  size_t residentBytes = static_cast<size_t>(a) * kMessageTextBytes;
  if (after + static_cast<long long>(indexBytes + residentBytes) > sharedSize()) return damaged(name);
  std::vector<uint8_t> index(indexBytes);
  outcome = readAt(sharedHandle(), after, index.data(), index.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  std::vector<uint8_t> resident(residentBytes);
  outcome = readAt(sharedHandle(), after + static_cast<long long>(indexBytes), resident.data(), resident.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);

  appFile.messageIndex.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = index.data() + i * kMessageIndexEntryBytes;
    appFile.messageIndex[i] = MessageIndexEntry{getInt16(e), getInt16(e + 2), getUint16(e + 4)};
  }
  appFile.residentTexts = std::move(resident);
  appFile.lastMenuItem = m;
  appFile.textPoolSize = t;
  appFile.residentCount = a;
  appFile.onFileCount = b;
  appFile.menuSectionStart = at;
  appFile.onFileTextsPosition = after + static_cast<long long>(indexBytes + residentBytes);
  appFile.menuSectionEnd = appFile.onFileTextsPosition + static_cast<long long>(b) * kMessageTextBytes;
  menuResource = std::move(resource);
  // A new table: the cache counters start from zero.
  setMessageSource(&applicationMessageSource);
  return AppResult::kOk;
}

// Step 2: the add-in function names.
AppResult loadAddInNames() {
  const std::string& name = run.appPath;
  long long at = appFile.directory.addInOffset;
  long long formulas = appFile.base + appFile.directory.formulaOffset;
  // Distances compare file positions: the add-in offset is one already,
  // the formula offset counts from B.
  if (formulas - at <= kAddInListMinimum) {
    loadAddIns(nullptr, 0);
    return AppResult::kOk;
  }
  uint8_t countWord[2];
  if (at < 0) return damaged(name);
  ReadOutcome outcome = readAt(appFile.file, at, countWord, 2);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  int16_t count = getInt16(countWord);
  long long bytes = static_cast<long long>(count) * kAddInRecordBytes;
  if (count < 0 || at + kAddInCountBytes + bytes > appFile.fileSize) return damaged(name);
  std::vector<uint8_t> records(static_cast<size_t>(bytes));
  outcome = readAt(appFile.file, at + kAddInCountBytes, records.data(), records.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  loadAddIns(records.data(), static_cast<size_t>(count));
  return AppResult::kOk;
}

// Step 2: the settings block. The machine's display class replaces the
// block's, and the last screen line is limited to what it can show.
AppResult loadSettingsBlock() {
  const std::string& name = sharedName();
  long long at = appFile.sharedBase + sharedDirectory().settingsOffset;
  uint8_t lengthWord[2];
  if (at < 0) return damaged(name);
  ReadOutcome outcome = readAt(sharedHandle(), at, lengthWord, 2);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  int16_t n = getInt16(lengthWord);
  if (n < kSettingsMinBytes || n > kSettingsMaxBytes || at + n > sharedSize()) return damaged(name);
  std::vector<uint8_t> block(static_cast<size_t>(n));
  outcome = readAt(sharedHandle(), at, block.data(), block.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, name);
  ApplicationSettings settings;
  if (!settingsFromFile(&settings, block.data(), block.size())) return damaged(name);
  setDisplayFlags(settings, run.isVga, run.isEga, run.isColour, run.isMono, run.isHercules);
  setScreenLineSetting(settings, limitedScreenLine(screenLineSetting(settings), run.isVga, run.isEga));
  appSettings = std::move(settings);
  internationalFromSettings(appSettings);
  appFile.settingsLengthInFile = n;
  run.dataFileExtension = dataFileExtensionSetting(appSettings);
  return AppResult::kOk;
}

// Step 2: the menu state string.
AppResult loadMenuState(StreamIn* in) {
  if (sharedDirectory().menuStateOffset == 0) return AppResult::kOk;
  const std::string& name = sharedName();
  long long at = appFile.sharedBase + sharedDirectory().menuStateOffset;
  if (at < 0) return damaged(name);
  streamStart(in, sharedHandle(), at, sharedSize());
  std::string state;
  if (!streamString(in, &state) || streamFinish(in) < 0) return streamFailure(in, name);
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
  const std::string& name = run.appPath;
  long long at = appFile.base + appFile.directory.titleOffset;
  streamStart(in, appFile.file, at, appFile.fileSize);
  TitleScreen title;
  for (auto& line : title.lines)
    if (!streamString(in, &line)) return streamFailure(in, name);
  long long end = streamFinish(in);
  if (end < 0) return streamFailure(in, name);
  titleScreen = std::move(title);
  appFile.titleStart = at;
  appFile.titleEnd = end;
  drawTitleScreen();
  return AppResult::kOk;
}

// Step 4, first stream: the store layout block and its seven strings.
AppResult loadLayout(StreamIn* in, long long* after) {
  const std::string& name = run.appPath;
  streamStart(in, appFile.file, appFile.base + appFile.directory.storeOffset, appFile.fileSize);
  std::vector<uint8_t> block(kLayoutBlockBytes);
  if (!streamRead(in, block.data(), block.size())) return streamFailure(in, name);
  LayoutTexts texts;
  for (int i = 0; i < kLayoutTextCount; ++i)
    if (!streamString(in, &layoutText(texts, i), static_cast<size_t>(kLayoutTextLimits[i])))
      return streamFailure(in, name);
  *after = streamFinish(in);
  if (*after < 0) return streamFailure(in, name);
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
  streamStart(in, appFile.file, at, appFile.fileSize);
  constexpr int32_t kBatch = 1024;
  uint8_t batch[kBatch * kSkeletonRecordBytes];
  int pagesMade = -1;
  for (int32_t slot = first; slot < end;) {
    int32_t n = std::min(kBatch, end - slot);
    if (!streamRead(in, batch, static_cast<size_t>(n) * kSkeletonRecordBytes)) return streamFailure(in, name);
    int lastPage = slotPageOf(slot + n - 1);
    if (lastPage > pagesMade) {
      if (!storeEnsurePages(lastPage)) return damaged(name);
      pagesMade = lastPage;
    }
    for (int32_t i = 0; i < n; ++i, ++slot) {
      const uint8_t* r = batch + static_cast<size_t>(i) * kSkeletonRecordBytes;
      if (!writeSkeletonRecord(slot, getUint16(r), getInt16(r + 2))) return damaged(name);
    }
  }
  // The next record to be created goes to the page at the end.
  if (slotPageOf(end) > pagesMade && !storeEnsurePages(slotPageOf(end))) return damaged(name);
  *after = streamFinish(in);
  if (*after < 0) return streamFailure(in, name);
  return AppResult::kOk;
}

// Step 4, third stream: the texts of plain labels, each naming its slot.
// A run's row count comes from here; the skeleton carries none.
AppResult loadLabelTexts(StreamIn* in, long long at) {
  const std::string& name = run.appPath;
  int32_t end = storeEndSlot();
  streamStart(in, appFile.file, at, appFile.fileSize);
  std::string text;
  for (;;) {
    int16_t page = 0, offset = 0;
    if (!streamInt16(in, &page) || !streamInt16(in, &offset)) return streamFailure(in, name);
    if (offset < 0) break;
    if (page < 0 || offset % kSlotBytes != 0 || offset > kLastSlotOffset || slotIndexOf(page, offset) >= end)
      return damaged(name);
    const CellRecord* record = storeSlotPointer(page, offset, false);
    if (record == nullptr) return damaged(name);
    CellHeader header = record->header;
    if (!isLabel(header)) return damaged(name);
    int16_t count = 0;
    if (isLabelRun(header)) {
      if (!streamInt16(in, &count)) return streamFailure(in, name);
      if (count < 1) return damaged(name);
    }
    if (!streamString(in, &text)) return streamFailure(in, name);
    if (!setTextAtSlot(page, offset, text, count)) return damaged(name);
  }
  if (streamFinish(in) < 0) return streamFailure(in, name);
  std::string problem;
  if (!storeCheck(&problem)) return damaged(name);
  return AppResult::kOk;
}

// Step 5: the formula list, kept in file order.
AppResult loadFormulaList(StreamIn* in) {
  const std::string& name = run.appPath;
  streamStart(in, appFile.file, appFile.base + appFile.directory.formulaOffset, appFile.fileSize);
  FormulaList list;
  std::string code;
  for (;;) {
    int16_t column = 0, row = 0;
    if (!streamInt16(in, &column) || !streamInt16(in, &row)) return streamFailure(in, name);
    if (row < 0) break;
    if (column < 1 || column > kLastSheetColumn || row < 1 || row > kLastSheetRow) return damaged(name);
    if (!streamString(in, &code)) return streamFailure(in, name);
    list.records.push_back(FormulaRecord{column, row, std::vector<uint8_t>(code.begin(), code.end())});
  }
  if (streamFinish(in) < 0) return streamFailure(in, name);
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

std::string textOf(const uint8_t* bytes, size_t n) {
  size_t length = 0;
  while (length < n && length < kMessageTextBytes && bytes[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

bool residentMessage(int number, std::string* text) {
  const MessageIndexEntry* e = findMessageEntry(number);
  if (e == nullptr || e->state != kMessageResident) return false;
  size_t at = e->offset;
  if (at >= appFile.residentTexts.size()) {
    text->clear();
    return true;
  }
  *text = textOf(appFile.residentTexts.data() + at, appFile.residentTexts.size() - at);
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
  *text = textOf(bytes, static_cast<size_t>(got));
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
  uint8_t trailer[kTrailerBytes];
  if (size < kTrailerBytes || readAt(appFile.file, size - kTrailerBytes, trailer, sizeof trailer) != ReadOutcome::kOk ||
      getUint32(trailer + 4) != kApplicationMagic) {
    showImproperVersion(name);
    closeApplication();
    return AppResult::kFailed;
  }
  long long base = size - static_cast<long long>(getInt32(trailer)) - 7;
  if (base < 0 || fileSeek(appFile.file, base, SeekFrom::Start) != base) {
    showMessageWithName(kMsgSeekError, name);
    closeApplication();
    return AppResult::kFailed;
  }
  appFile.base = base;
  uint8_t directory[kDirectoryBytes];
  ReadOutcome outcome = base + kDirectoryBytes > size - kTrailerBytes ? ReadOutcome::kShort
                                                                       : readAt(appFile.file, base, directory, sizeof directory);
  if (outcome != ReadOutcome::kOk) {
    readFailure(outcome, name);
    closeApplication();
    return AppResult::kFailed;
  }
  appFile.directory = unpackDirectory(directory);
  const AppDirectory& d = appFile.directory;
  if (!offsetInRange(d.settingsOffset) || !offsetInRange(d.formulaOffset) || !offsetInRange(d.titleOffset) ||
      !offsetInRange(d.storeOffset)) {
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
