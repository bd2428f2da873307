// DIF export (3000) and import (3001): the prompts, the cells turned into
// tuples and back, and the result codes.
#include "startup/datacommands.h"

#include <string>
#include <vector>

#include "exchange/dif.h"
#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "menus/fileselect.h"
#include "platform/files.h"
#include "platform/save.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/commands.h"
#include "startup/filecommands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/prompt.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/stylewords.h"

namespace {

// Writes a cell range to a DIF file and enters a DIF file's contents at the cell pointer. Both
// directions go through a vector of tuples, and the orientation answer decides whether a tuple is
// a column or a row of the sheet. Both end in finish or finishNaming, which set run.commandResult
// and give the menu its result. Giving up at the file name stays in the menu, while giving up at a
// later question closes it with the done code.
constexpr int kCodeCancelled = 23;
constexpr int kCodeDone = 24;
constexpr int kMsgWriteError = 22;
constexpr int kMsgReadError = 144;
constexpr int kMsgBadDif = 160;
constexpr int kMsgDifFile = 154;
constexpr int kMsgDifRange = 155;
constexpr int kMsgExportOrientation = 156;
constexpr int kMsgImportOrientation = 158;
constexpr int kMsgCannotOpen = 382;
constexpr int kMsgNoSuchFile = 384;
constexpr int kNumberField = 25;

enum class Orientation { kColumns, kRows, kCancelled };

// One key: "R" or Enter: each tuple a column; "C": each tuple a row; Esc
// or Ctrl-Break cancels; any other key beeps and asks again.
Orientation askOrientation(int message) {
  std::string question = panelMessageText(message);
  for (;;) {
    int key = askOneKey(question);
    switch (key) {
      case kKeyEnter:
      case 'r':
      case 'R': return Orientation::kColumns;
      case 'c':
      case 'C': return Orientation::kRows;
      case kKeyEsc:
      case kKeyBreakRequest:
      case kKeyBreak:
      // The end of a script has to count as a cancel, because the default branch would beep and
      // ask again.
      case kKeyScriptEnd: return Orientation::kCancelled;
      default: errorBeep();
    }
  }
}

// Gives one cell as a DIF entry. A missing or empty cell gives the default entry instead of being
// left out, so the values after it keep their places in the tuple.
DifEntry entryOfCell(int column, int row) {
  DifEntry e;
  // findCell leaves the record it found in store.current, which is copied below before it is
  // decoded.
  if (!findCell(column, row) || store.current == nullptr) return e;
  CellRecord record = *store.current;
  if (isLabel(record.header)) {
    e.kind = DifKind::kText;
    recordText(record, &e.text);
    return e;
  }
  switch (valueState(record.header)) {
    case kValueEmpty: return e;
    // NA and ERR go out as number entries whose text is the word itself, not as labels.
    case kValueNa: e.kind = DifKind::kNumber; e.text = "NA"; return e;
    case kValueErr: e.kind = DifKind::kNumber; e.text = "ERR"; return e;
    default: break;
  }
  double value = cellKind(record.header) == kKindLong ? double(payloadLong(record)) : payloadReal(record);
  char buffer[kNumberField + 8];
  int n = formatValue(value, kStyleGeneral, 0, kNumberField, buffer);
  // A negative length from formatValue counts as 0 and gives an empty text. The padding of the
  // 25-wide field is then trimmed, so "   12.5" is written as "12.5".
  std::string_view text(buffer, size_t(n > 0 ? n : 0));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  e.kind = DifKind::kNumber;
  e.text = std::string(text);
  return e;
}

void redraw() {
  repaintAll();
  updateCellLine();
  repaintPanel();
}

// The command layer's side of a code: a message number is shown.
int finish(int code) {
  // Set before the branches, so a cancel is recorded too: 23 stays in the menu silently, 24 closes
  // it silently, and any other code, such as 22, is shown as a message before closing.
  run.commandResult = code;
  if (code == kCodeCancelled) return kResultStay;
  if (code != kCodeDone) showPanelMessage(code);
  return kResultClose;
}

// A message that names the file, then the code's end.
int finishNaming(int message, const std::string& path) {
  showMessageWithName(message, path);
  // The message has already been shown with its name, so the done code is left here and finish is
  // not asked to show it again.
  run.commandResult = kCodeDone;
  return kResultClose;
}

// Asks every question before reading a cell or writing the file, so giving up at any of them
// leaves an existing file as it was.
int exportDif(int) {
  std::string path;
  if (!selectFile("DIF", "", panelMessageText(kMsgDifFile), &path) || path.empty()) return finish(kCodeCancelled);
  std::string found = fileFindCaseless(path);
  if (!found.empty()) path = found;
  SaveOptions options;
  if (fileExists(path)) {
    // The same question as a data file's save: replace, or keep a backup.
    int choice = replaceQuestion(path);
    if (choice == kBackUpOldFile) options.backupPath = backupNameFor(path);
    else if (choice != kReplaceOldFile) return finish(kCodeDone);
  }
  CellRange range{};
  if (!promptRange(kMsgDifRange, &range)) return finish(kCodeDone);
  Orientation o = askOrientation(kMsgExportOrientation);
  if (o == Orientation::kCancelled) return finish(kCodeDone);
  bool columns = o == Orientation::kColumns;
  std::vector<DifTuple> tuples;
  // For B2:D11 taken by columns, outer is 3 tuples and inner is 10 values each; taken by rows, it
  // is 10 tuples of 3.
  int outer = columns ? range.lastColumn - range.firstColumn + 1 : range.lastRow - range.firstRow + 1;
  int inner = columns ? range.lastRow - range.firstRow + 1 : range.lastColumn - range.firstColumn + 1;
  tuples.resize(size_t(outer));
  for (int t = 0; t < outer; ++t)
    for (int v = 0; v < inner; ++v)
      tuples[size_t(t)].push_back(columns ? entryOfCell(range.firstColumn + t, range.firstRow + v)
                                          : entryOfCell(range.firstColumn + v, range.firstRow + t));
  std::string text = difText(tuples, inner);
  SaveResult saved = saveFileWhole(path, text.data(), text.size(), options);
  // The repaint comes before finish, which may put a message on the panel that is repainted here.
  redraw();
  return finish(saved.error == SaveError::None ? kCodeDone : kMsgWriteError);
}

int importDif(int) {
  std::string path;
  if (!selectFile("DIF", "", panelMessageText(kMsgDifFile), &path) || path.empty()) return finish(kCodeCancelled);
  std::string found = fileFindCaseless(path);
  if (!found.empty()) path = found;
  if (!fileExists(path)) return finishNaming(kMsgNoSuchFile, path);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!readInputFile(path, &bytes, &why)) return finishNaming(kMsgCannotOpen, path);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A file with an incomplete header is turned away before the orientation is asked and before any
  // cell changes.
  if (!difHeaderComplete(text)) return finish(kMsgReadError);
  Orientation o = askOrientation(kMsgImportOrientation);
  if (o == Orientation::kCancelled) return finish(kCodeDone);
  std::vector<DifTuple> tuples;
  // The outcome is kept until the end: tuples read before a fault are still entered, and the error
  // is shown afterwards.
  DifRead read = readDif(text, &tuples);
  CellAddress at = currentWindow().pointer;
  bool columns = o == Orientation::kColumns, refused = false;
  for (size_t t = 0; t < tuples.size(); ++t) {
    for (size_t v = 0; v < tuples[t].size(); ++v) {
      // With the pointer at C5, value 2 of tuple 1 (both counted from 0) lands in D7 when tuples
      // are columns and in E6 when they are rows.
      int column = at.column + int(columns ? t : v), row = at.row + int(columns ? v : t);
      // Entries past the sheet's last column or row are dropped silently, and the rest are still
      // entered.
      if (column > kLastSheetColumn || row > kLastSheetRow) continue;
      const DifEntry& e = tuples[t][v];
      EntryValue value = e.kind == DifKind::kNumber ? realEntry(e.number) : textEntry(e.text);
      // A refused cell does not stop the import; however many are refused, there is one beep after
      // the repaint.
      if (!enterCellValue(column, row, value)) refused = true;
    }
  }
  recalcAfterChange();
  redraw();
  if (refused) errorBeep();
  switch (read) {
    case DifRead::kDone: return finish(kCodeDone);
    case DifRead::kShortHeader: return finish(kMsgReadError);
    case DifRead::kBadData: return finish(kMsgBadDif);
  }
  return finish(kCodeDone);
}

}  // namespace

// Any number other than 3000 imports, so a further number given to this handler would need its own
// test.
int difCommand(int number) { return number == 3000 ? exportDif(number) : importDif(number); }
