// Data and file commands of the store and the files: the handlers and
// their registration table.
#include "macro/datacmds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/recalc.h"
#include "macro/commands.h"
#include "macro/interp.h"
#include "platform/files.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/model.h"
#include "store/settings.h"

namespace {

constexpr int kMaxFileRead = 240;          // bytes of one {READ} or {READLN}
constexpr int kMaxRecalcPasses = 1000;
constexpr const char* kProductName = "TalyxXE";
constexpr const char* kProductVersion = "2.00";

const std::string* g_startDirectory = nullptr;

// ---- helpers ------------------------------------------------------------------------




// The location argument's top-left cell; false when it names none.
bool locationCell(std::string_view text, CellAddress* at) {
  CellRange range{};
  if (!locationArgument(text, &range)) return false;
  CellRange r = orderedRange(range);
  *at = CellAddress{r.firstColumn, r.firstRow};
  return at->column >= 1 && at->row >= 1;
}

bool storeText(CellAddress at, std::string_view text) {
  if (!textToCell(at.column, at.row, text)) return false;
  cellsChanged();
  return true;
}

bool storeNumber(CellAddress at, double value) {
  if (!numberToCell(at.column, at.row, value)) return false;
  cellsChanged();
  return true;
}

// The text of an argument with enclosing quotes removed and doubled quotes
// reduced (the split does this for every argument but {LET}'s value).
std::string unquoted(std::string_view text) { return wholeArgument(text); }

// {LET} and {PUT}: the value text into the cell. ":STRING" stores it
// as it stands; otherwise its formula's value, or, when it does not
// evaluate, with ":VALUE" a failure and without a suffix the text itself.
int assignValue(CellAddress at, const MacroArgument& value, bool quotesKept) {
  bool stored = false;
  if (value.type == ArgumentType::kString) {
    stored = textToCell(at.column, at.row, value.text);
  } else {
    int level = valueStack.level;
    if (evaluateArgument(value.text)) {
      stored = valueToCell(at.column, at.row, stackTop());
      valueStack.level = level;
    } else if (value.type == ArgumentType::kValue) {
      return kCommandFailed;
    } else {
      stored = textToCell(at.column, at.row, quotesKept ? unquoted(value.text) : value.text);
    }
  }
  if (!stored) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

// ---- assignment --------------------------------------------------------------------

// {LET location, value[:suffix]}: the value text kept as written.
int dataLet(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args, true) != 2) return kCommandFailed;
  CellAddress at{};
  if (!locationCell(args.item[0].text, &at)) return kCommandFailed;
  return assignValue(at, args.item[1], true);
}

// {PUT range, column, row, value[:suffix]}: offsets from the range's
// top-left cell, counted from 0.
int dataPut(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 4) return kCommandFailed;
  int column = 0, row = 0;
  CellRange range{};
  if (!numberArgument(args.item[2].text, &row) || !numberArgument(args.item[1].text, &column) ||
      !locationArgument(args.item[0].text, &range))
    return kCommandFailed;
  CellRange r = orderedRange(range);
  if (column < 0 || row < 0 || column > r.lastColumn - r.firstColumn || row > r.lastRow - r.firstRow)
    return kCommandFailed;
  return assignValue(CellAddress{int16_t(r.firstColumn + column), int16_t(r.firstRow + row)}, args.item[3], false);
}

// ---- partial recalculation ------------------------------------------------------------

// The formula cells of the range in the order of the command: along each
// row, then the next ({RECALC}), or down each column ({RECALCCOL}).
std::vector<CellAddress> formulaCells(const CellRange& range, bool byRows) {
  std::vector<CellAddress> cells;
  CellRange r = orderedRange(range);
  RecordVisit visit{};
  visitRecordsStart(visit, r);
  while (visitRecordsNext(visit)) {
    if (visit.row < r.firstRow || visit.row > r.lastRow) continue;
    if (store.current == nullptr || (store.currentHeader & kFormulaMark) == 0) continue;
    cells.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  }
  // The walk goes column by column already.
  if (byRows)
    std::stable_sort(cells.begin(), cells.end(), [](CellAddress a, CellAddress b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
  return cells;
}

// The condition: true (non-zero) or a formula that does not evaluate
// ends the passes.
bool conditionEnds(std::string_view formula) {
  int level = valueStack.level;
  bool ends = true;
  if (evaluateArgument(formula)) {
    const StackEntry& top = stackTop();
    switch (top.kind) {
      case ValueKind::kInteger: ends = top.integer != 0; break;
      case ValueKind::kLong: ends = top.longValue != 0; break;
      case ValueKind::kReal: ends = top.real != 0; break;
      case ValueKind::kString: ends = false; break;
      default: ends = true; break;
    }
  }
  valueStack.level = level;
  return ends;
}

int partialRecalc(const CommandCall& call, bool byRows) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 3) return kCommandFailed;
  int passes = 1;
  if (count == 3 && (!numberArgument(args.item[2].text, &passes) || passes < 1)) passes = 1;
  passes = std::min(passes, kMaxRecalcPasses);
  std::string condition;
  if (count >= 2) {
    condition = args.item[1].text;
    if (condition.find_first_not_of(' ') == std::string::npos) return kCommandFailed;
  }
  CellRange range{};
  if (!locationArgument(args.item[0].text, &range)) return failBadLocation();
  std::vector<CellAddress> cells = formulaCells(range, byRows);
  int mode = recalcHooks.enterWaitMode ? recalcHooks.enterWaitMode() : 0;
  for (;;) {
    for (CellAddress at : cells) recalcCell(at.column, at.row);
    if (condition.empty()) break;
    if (breaksHonoured() && breakRequest() != kBreakNone) break;
    if (conditionEnds(condition) || --passes <= 0) break;
  }
  if (recalcHooks.restoreMode) recalcHooks.restoreMode(mode);
  return kKeyDone;
}

int dataRecalc(const CommandCall& call) { return partialRecalc(call, true); }
int dataRecalcCol(const CommandCall& call) { return partialRecalc(call, false); }

// ---- appending to a table --------------------------------------------------------------

bool cellIsEmpty(int column, int row) {
  if (!findCell(column, row) || store.current == nullptr) return true;
  return currentCellValue().kind == CellValueKind::kEmpty;
}

// A cell's value as a copy stores it: a plain label keeps its alignment.
EntryValue entryOf(const CellValue& v, CellHeader header) {
  switch (v.kind) {
    case CellValueKind::kReal: return realEntry(v.real);
    case CellValueKind::kLong: return longEntry(v.integer);
    case CellValueKind::kLabel: return resultTextEntry(v.text);
    case CellValueKind::kPlainLabel: return textEntry(v.text, labelAlignment(header));
    case CellValueKind::kErr: return specialEntry(EntryKind::kErr);
    case CellValueKind::kNa: return specialEntry(EntryKind::kNa);
    case CellValueKind::kEmpty: break;
  }
  return specialEntry(EntryKind::kEmpty);
}

// Every range name that ends on the line just before the new area and
// overlaps it across grows to the new area's last row (column).
void extendRangeNames(const CellRange& area, bool below) {
  int count = storeRangeNames.count ? storeRangeNames.count() : 0;
  std::vector<std::pair<std::string, CellRange>> grown;
  for (int row = 1; row <= count; ++row) {
    std::string text, name;
    CellRange stored{};
    if (!rangeNameEntryText(row, &text) || !decodeRangeNameEntry(text, &name, &stored)) continue;
    if (growRangeForAppend(&stored, area, below)) grown.emplace_back(name, stored);
  }
  for (const auto& [name, r] : grown) addRangeName(name, r);
}

int append(const CommandCall& call, bool below) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 2) return kCommandFailed;
  CellRange target{}, source{};
  if (!locationArgument(args.item[1].text, &source) || !locationArgument(args.item[0].text, &target))
    return kCommandFailed;
  CellRange t = orderedRange(target), s = orderedRange(source);
  int width = s.lastColumn - s.firstColumn + 1, height = s.lastRow - s.firstRow + 1;
  CellRange area = below ? CellRange{t.firstColumn, int16_t(t.lastRow + 1), t.lastColumn, int16_t(t.lastRow + height)}
                         : CellRange{int16_t(t.lastColumn + 1), t.firstRow, int16_t(t.lastColumn + width), t.lastRow};
  if (area.lastColumn > kLastSheetColumn || area.lastRow > kLastSheetRow) return kCommandFailed;
  for (int column = area.firstColumn; column <= area.lastColumn; ++column)
    for (int row = area.firstRow; row <= area.lastRow; ++row)
      if (!cellIsEmpty(column, row)) return kCommandFailed;
  // The source is read whole before the first cell is written: it may
  // overlap the new area's neighbourhood but never the area itself.
  struct Copy {
    int column, row;
    EntryValue value;
    CellHeader header;   // the source's
  };
  std::vector<Copy> copies;
  for (int column = area.firstColumn; column <= area.lastColumn; ++column)
    for (int row = area.firstRow; row <= area.lastRow; ++row) {
      int fromColumn = s.firstColumn + (column - area.firstColumn) % width;
      int fromRow = s.firstRow + (row - area.firstRow) % height;
      if (!findCell(fromColumn, fromRow) || store.current == nullptr) continue;
      CellHeader header = store.currentHeader;
      EntryValue value = entryOf(currentCellValue(), header);
      if (value.kind != EntryKind::kEmpty) copies.push_back(Copy{column, row, std::move(value), header});
    }
  for (const Copy& c : copies) {
    EntryResult result = storeCellValue(c.column, c.row, c.value);
    if (result == EntryResult::kFailed) return kCommandFailed;
    if (result != EntryResult::kStored) continue;
    noteChangedCell(c.column, c.row);
    // The source's style goes with its value, as a copy takes formats.
    if (!isPlainLabel(c.header) && findCell(c.column, c.row) && store.current != nullptr &&
        !isPlainLabel(store.currentHeader) &&
        !setHeader(CellHeader((store.currentHeader & ~kStyleIndexMask) | (c.header & kStyleIndexMask))))
      return kCommandFailed;
  }
  extendRangeNames(area, below);
  if (appendHooks.growStoredRanges) appendHooks.growStoredRanges(area, below);
  cellsChanged();
  return kKeyDone;
}

int dataAppendBelow(const CommandCall& call) { return append(call, true); }
int dataAppendRight(const CommandCall& call) { return append(call, false); }

// ---- the text-file channel -----------------------------------------------------------

struct TextChannel {
  FileHandle handle = kNoFile;
  bool appending = false;   // every write goes to the end
};
TextChannel g_channel;

void closeChannel() {
  if (g_channel.handle != kNoFile) fileClose(g_channel.handle);
  g_channel = TextChannel{};
}

// A file command's outcome: success skips the rest of the macro cell.
int fileOutcome(bool succeeded) {
  if (succeeded) skipRestOfCell();
  return kKeyDone;
}

// The file as named in the user's directory, a backslash standing for the
// directory separator: an existing file of that name, else one whose name
// differs only in case, else the name as given.
std::string channelPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string found = fileFindCaseless(name);
  return found.empty() ? name : found;
}

int fileOpenCommand(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 2) return kCommandFailed;
  std::string mode = stringArgument(args.item[1].text);
  char letter = mode.empty() ? 0 : char(std::toupper(static_cast<unsigned char>(mode[0])));
  if (letter != 'R' && letter != 'W' && letter != 'M' && letter != 'A') return kCommandFailed;
  closeChannel();
  std::string name = stringArgument(args.item[0].text);
  if (name.empty()) return fileOutcome(false);
  std::string path = channelPath(name);
  FileHandle f = kNoFile;
  switch (letter) {
    case 'R': f = fileOpen(path, FileAccess::Read, FileShare::DenyNone); break;
    case 'W': f = fileCreate(path); break;
    case 'M': f = fileOpen(path, FileAccess::ReadWrite, FileShare::DenyWrite); break;
    case 'A':
      f = fileOpen(path, FileAccess::ReadWrite, FileShare::DenyWrite);
      if (f == kNoFile && fileLastError() == kFileNotFound) f = fileCreate(path);
      break;
  }
  if (f == kNoFile) return fileOutcome(false);
  g_channel.handle = f;
  g_channel.appending = letter == 'A';
  return fileOutcome(true);
}

int fileCloseCommand(const CommandCall&) {
  closeChannel();
  return fileOutcome(true);
}

// {READ count, location}: up to count bytes (outside 0..240: 240).
int fileReadCommand(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 2) return kCommandFailed;
  CellAddress at{};
  if (!locationCell(args.item[1].text, &at)) return failBadLocation();
  int count = 0;
  if (!numberArgument(args.item[0].text, &count)) return kCommandFailed;
  if (count < 0 || count > kMaxFileRead) count = kMaxFileRead;
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  char buffer[kMaxFileRead];
  long got = fileRead(g_channel.handle, buffer, count);
  if (got < 0 || (got == 0 && count > 0)) return fileOutcome(false);
  if (!storeText(at, std::string_view(buffer, size_t(got)))) return failBadLocation();
  return fileOutcome(true);
}

// {READLN location}: up to a line feed, the end of the file or 240 bytes,
// without the CR and LF bytes.
int fileReadLineCommand(const CommandCall& call) {
  CellAddress at{};
  if (!locationCell(wholeArgument(call.argument), &at)) return failBadLocation();
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  long long start = fileSeek(g_channel.handle, 0, SeekFrom::Current);
  char buffer[kMaxFileRead];
  long got = start < 0 ? -1 : fileRead(g_channel.handle, buffer, kMaxFileRead);
  if (got <= 0) return fileOutcome(false);
  long used = got;
  for (long i = 0; i < got; ++i)
    if (buffer[i] == '\n') {
      used = i + 1;
      break;
    }
  if (used < got && fileSeek(g_channel.handle, start + used, SeekFrom::Start) < 0) return fileOutcome(false);
  std::string line;
  for (long i = 0; i < used; ++i)
    if (buffer[i] != '\r' && buffer[i] != '\n') line.push_back(buffer[i]);
  if (!storeText(at, line)) return failBadLocation();
  return fileOutcome(true);
}

int writeText(const CommandCall& call, bool lineEnd) {
  std::string text = stringArgument(call.argument);
  if (lineEnd) text += "\r\n";
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  if (g_channel.appending && fileSeek(g_channel.handle, 0, SeekFrom::End) < 0) return fileOutcome(false);
  // A short write keeps what it wrote: the file is never cut back.
  long written = text.empty() ? 0 : fileWrite(g_channel.handle, text.data(), long(text.size()));
  return fileOutcome(written == long(text.size()));
}

int fileWriteCommand(const CommandCall& call) { return writeText(call, false); }
int fileWriteLineCommand(const CommandCall& call) { return writeText(call, true); }

int fileSetPosCommand(const CommandCall& call) {
  double offset = 0;
  if (!realArgument(call.argument, &offset) || offset != std::floor(offset) || offset > INT32_MAX ||
      offset < INT32_MIN)
    return kCommandFailed;
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  return fileOutcome(fileSeek(g_channel.handle, offset < 0 ? 0 : (long long)offset, SeekFrom::Start) >= 0);
}

int fileGetPosCommand(const CommandCall& call) {
  CellAddress at{};
  if (!locationCell(wholeArgument(call.argument), &at)) return failBadLocation();
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  long long position = fileSeek(g_channel.handle, 0, SeekFrom::Current);
  if (position < 0) return fileOutcome(false);
  if (!storeNumber(at, double(position))) return failBadLocation();
  return fileOutcome(true);
}

int fileSizeCommand(const CommandCall& call) {
  CellAddress at{};
  if (!locationCell(wholeArgument(call.argument), &at)) return failBadLocation();
  if (g_channel.handle == kNoFile) return fileOutcome(false);
  long long position = fileSeek(g_channel.handle, 0, SeekFrom::Current);
  long long size = position < 0 ? -1 : fileSeek(g_channel.handle, 0, SeekFrom::End);
  if (size < 0 || fileSeek(g_channel.handle, position, SeekFrom::Start) < 0) return fileOutcome(false);
  if (!storeNumber(at, double(size))) return failBadLocation();
  return fileOutcome(true);
}

// ---- directories, switches, the product --------------------------------------------

// A directory as the macros see it: ending in the separator.
std::string withSeparator(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory.push_back('/');
  return directory;
}

int labelInto(const CommandCall& call, const std::string& text) {
  CellAddress at{};
  if (!locationCell(wholeArgument(call.argument), &at) || !storeText(at, text)) return kCommandFailed;
  return kKeyDone;
}

int dirStart(const CommandCall& call) {
  std::string start = g_startDirectory && !g_startDirectory->empty() ? *g_startDirectory : currentDirectory();
  return labelInto(call, withSeparator(start));
}
int dirCurrent(const CommandCall& call) { return labelInto(call, withSeparator(currentDirectory())); }
int productName(const CommandCall& call) { return labelInto(call, kProductName); }
int productVersion(const CommandCall& call) { return labelInto(call, kProductVersion); }

void setSavingSwitch(int bit, bool on) {
  int switches = savingSwitches(appSettings);
  setSavingSwitches(appSettings, on ? switches | bit : switches & ~bit);
}

int plainSaving(const CommandCall&) {
  setSavingSwitch(kSaveCompressed, false);
  return kKeyDone;
}
int compressedSaving(const CommandCall&) {
  setSavingSwitch(kSaveCompressed, true);
  return kKeyDone;
}
int scrambledSaving(const CommandCall&) {
  setSavingSwitch(kSaveScrambled, true);
  return kKeyDone;
}
int unscrambledSaving(const CommandCall&) {
  setSavingSwitch(kSaveScrambled, false);
  return kKeyDone;
}

// ---- the family's registration table ---------------------------------------------------

constexpr MacroCommandEntry kDataCommands[] = {
    {286, "LET", dataLet},                     // a value into a cell
    {287, "PUT", dataPut},                     // a value into a cell of a range
    {288, "RECALC", dataRecalc},               // a range, row by row
    {289, "RECALCCOL", dataRecalcCol},         // a range, column by column
    {290, "CLOSE", fileCloseCommand},          // the text file
    {291, "FILESIZE", fileSizeCommand},        // the text file's size into a cell
    {292, "GETPOS", fileGetPosCommand},        // the text file's position into a cell
    {293, "OPEN", fileOpenCommand},            // a text file
    {294, "READ", fileReadCommand},            // bytes of the text file into a cell
    {295, "READLN", fileReadLineCommand},      // a line of the text file into a cell
    {296, "SETPOS", fileSetPosCommand},        // the text file's position
    {297, "WRITE", fileWriteCommand},          // text into the text file
    {298, "WRITELN", fileWriteLineCommand},    // a line into the text file
    {934, "WKTCOMPATIBLEON", plainSaving},     // data files saved uncompressed
    {935, "WKTCOMPATIBLEOFF", compressedSaving},  // data files saved compressed
    {949, "GETDEFDIR", dirCurrent},            // the current directory into a cell
    {953, "GETDIR", dirStart},                 // the start directory into a cell
    {979, "ENCRYPTOFF", unscrambledSaving},    // data files saved plain
    {980, "ENCRYPTON", scrambledSaving},       // data files saved scrambled
    {986, "PRODUCT", productName},             // the product's name into a cell
    {988, "VERSION", productVersion},          // the version into a cell
    {989, "APPENDBELOW", dataAppendBelow},     // a range below another
    {990, "APPENDRIGHT", dataAppendRight},     // a range right of another
};

}  // namespace

AppendHooks appendHooks;

// A range that row deletion invalidated or that runs to the last row in
// use stays as it is.
bool growRangeForAppend(CellRange* range, const CellRange& area, bool below) {
  if (range->firstRow == 0 || range->lastRow == -1) return false;
  CellRange r = orderedRange(*range);
  bool ends = below ? r.lastRow == area.firstRow - 1 && r.firstColumn <= area.lastColumn &&
                          r.lastColumn >= area.firstColumn
                    : r.lastColumn == area.firstColumn - 1 && r.firstRow <= area.lastRow &&
                          r.lastRow >= area.firstRow;
  if (!ends) return false;
  if (below) r.lastRow = area.lastRow;
  else r.lastColumn = area.lastColumn;
  *range = r;
  return true;
}

bool registerDataCommands(const std::string* startDirectory) {
  g_startDirectory = startDirectory;
  return registerMacroCommands(kDataCommands);
}

void closeMacroTextFile() { closeChannel(); }
bool macroTextFileOpen() { return g_channel.handle != kNoFile; }
