// The menu commands of the fifth group that are not print commands: the
// handlers and their registration table.
#include "startup/menucommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec/graphrecord.h"
#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/fileselect.h"
#include "menus/resource.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "store/cellfunc.h"
#include "platform/files.h"
#include "store/cellentry.h"
#include "store/intl.h"
#include "store/model.h"
#include "store/settings.h"
#include "store/stylewords.h"

namespace {

// Messages of these commands.
constexpr int kMsgDecimals = 170;
constexpr int kMsgRange = 201;
constexpr int kMsgIterations = 62;
constexpr int kMsgColumnWidth = 173;
constexpr int kMsgCurrency = 240;
constexpr int kMsgNameList = 225;
constexpr int kMsgSearchRange = 59;
constexpr int kMsgNoMatch = 50;
constexpr int kSearchTextChars = 60;
constexpr int kReplaceTextChars = 61;
// Find's own number: startSearch runs it directly when there is no dialog, and findOrReplace
// compares against it to tell finding from replacing. It must stay within that handler's span in
// kMenuCommands.
constexpr int kFindCommand = 5096;
constexpr int kMsgCopyFrom = 222;
constexpr int kMsgCopyTo = 223;
constexpr int kMsgTransposeOverlap = 242;
constexpr int kMsgOwnApplication = 393;
constexpr int kMsgImportFile = 200;
constexpr int kMsgBadAddress = 359;
constexpr int kMsgNoNames = 209;
constexpr int kMsgNoneFound = 118;
constexpr int kMsgYes = 125;
constexpr int kMsgNo = 126;
constexpr int kMsgColumnRange = 246;
constexpr int kMsgFileList = 32;
constexpr int kMsgNameToDefine = 202;
constexpr int kMsgNameToDelete = 203;
constexpr int kMsgXRange = 259;
constexpr int kMsgFirstDataRange = 291;     // A..F: 291..296
constexpr int kMsgFirstLabelRange = 297;    // A..F: 297..302
constexpr int kMsgLegend = 260;
constexpr int kMsgLegendRange = 249;
constexpr int kMsgTitle = 269;
constexpr int kMsgSkipFactor = 268;
constexpr int kMsgLabelSetRange = 275;
constexpr int kMsgGraphNameToStore = 263;
constexpr int kMsgGraphNameToUse = 262;
constexpr int kMsgGroupRange = 270;
constexpr int kMsgLowerLimit = 266;
constexpr int kMsgUpperLimit = 267;

// The result of the global-settings branch and of the default-style
// branch, which the menu leaves as the command result before a format.
constexpr int kFromGlobalSettings = 1000;

// A range may be marked from any corner, so columns and rows are sorted separately: column 5, row
// 2 to column 3, row 9 becomes column 3, row 2 to column 5, row 9. Loops that count upwards, and
// overlaps, need this form.
CellRange ordered(const CellRange& r) {
  return CellRange{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow),
                   std::max(r.firstColumn, r.lastColumn), std::max(r.firstRow, r.lastRow)};
}

// Both windows are marked and the stamp is raised before repaintAll runs, so the request is
// complete when painting starts. Handlers call this once, after their last change.
void repaintEverything() {
  for (WorksheetWindow& w : windows.window) w.marked = true;
  ++windows.stamp;
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

// The letters are taken by the count that columnLetters returns, so the buffer needs no terminator
// of its own.
std::string addressText(int column, int row) {
  char letters[4] = {};
  int n = columnLetters(column, letters);
  return std::string(letters, size_t(n)) + std::to_string(row);
}

// The text of the label at the cell (the cell then current); false for
// any other cell.
bool labelAt(int column, int row, std::string* text) {
  // The order of the tests matters: the header and the text belong to the current cell, which is
  // the wanted one only after findCell has succeeded. Callers may read store.currentHeader after a
  // true result.
  return findCell(column, row) && isLabel(store.currentHeader) && cellText(text);
}

// ---- prompts --------------------------------------------------------------------------

// A number typed at a prompt: the whole answer, blanks around it allowed.
bool numberAnswer(const std::string& answer, double* value) {
  // An empty answer, or one of blanks only, is no number. `value` is written only on success, so
  // the caller's number survives a refused answer.
  size_t start = answer.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  const char* begin = answer.c_str() + start;
  char* end = nullptr;
  double n = std::strtod(begin, &end);
  // strtod also accepts words such as "inf" and gives infinity for a number too large for a
  // double; neither may reach a setting or a cell.
  if (end == begin || !std::isfinite(n)) return false;
  while (*end == ' ') ++end;
  // Anything but blanks after the number refuses the whole answer: "12  " gives 12, "12 kg" fails
  // at the k.
  if (*end != '\0') return false;
  *value = n;
  return true;
}

// A whole number between `low` and `high`; one outside is refused with the
// error beep and asked for again. False for Esc.
bool askWholeNumber(int message, int low, int high, int* value) {
  // Esc is the only way out without a number, and it leaves `value` as it was.
  for (;;) {
    std::string answer;
    if (!askText(message, EditKind::kAnswer, &answer)) return false;
    double n = 0;
    // The limits are tested before the conversion, because turning a double outside the range of
    // int into an int is undefined. The last test refuses fractions: 2.5 becomes 2, which differs
    // from 2.5.
    if (numberAnswer(answer, &n) && n >= low && n <= high && n == double(int(n))) {
      *value = int(n);
      return true;
    }
    errorBeep();
  }
}

// Like askWholeNumber but without limits: any finite number is taken. After Esc `value` is
// unchanged, so a caller can pass a field of a record directly.
bool askReal(int message, double* value) {
  for (;;) {
    std::string answer;
    if (!askText(message, EditKind::kAnswer, &answer)) return false;
    if (numberAnswer(answer, value)) return true;
    errorBeep();
  }
}

// A text of at most `maxLength` characters after `prompt`, starting from
// `initial`. False for Esc.
bool askShortText(std::string_view prompt, int maxLength, std::string_view initial, std::string* text) {
  // `initial` may view the very string that `text` points to, as the currency prompt does; this
  // works because `text` is assigned only after the editing has ended.
  EditRequest request;
  request.kind = EditKind::kAnswer;
  request.prompt = prompt;
  request.initialText = initial;
  request.maxLength = maxLength;
  EditResult r = editLineWith(request);
  // On Esc `text` keeps its old content.
  if (!r.accepted) return false;
  *text = r.text;
  return true;
}

// ---- the styles of a range's cells ---------------------------------------------------------

// Every existing cell of the range: `styled` changes the style triple of a
// cell with a style, `plain` the header of a plain label (either may be
// null: those cells stay). An error while storing stops the loop.
void restyleRange(const CellRange& range, const std::function<void(StyleWords*, CellHeader)>& styled,
                  const std::function<CellHeader(CellHeader)>& plain) {
  // The addresses are gathered first and the cells changed afterwards, so the visit never runs
  // over records that the loop is altering.
  std::vector<CellAddress> cells;
  RecordVisit visit;
  visitRecordsStart(visit, ordered(range));
  while (visitRecordsNext(visit)) cells.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  for (CellAddress at : cells) {
    // This makes the cell current again; the header read next and setHeader both work on the
    // current cell.
    if (!findCell(at.column, at.row)) continue;
    CellHeader h = store.currentHeader;
    // A plain label has no style index; its alignment and mark are bits of the header itself, so
    // it takes the other callback and never reaches the style table.
    if (isPlainLabel(h)) {
      if (plain && !setHeader(plain(h))) break;
      continue;
    }
    if (!styled) continue;
    // The change is made to a copy of the triple. Other cells may share the same style entry, so
    // the entry itself is not edited; internStyle gives the index for the changed triple.
    StyleWords words = styleEntry(styleIndex(h));
    styled(&words, h);
    int style = internStyle(words.attrWord, words.styleWord, words.numberWord);
    if (style < 0) break;   // the store's error was shown
    // The cell is looked up again after interning, so that setHeader is sure to work on this cell
    // and not on whatever is current by then.
    if (!findCell(at.column, at.row)) continue;
    // Only the index bits are replaced; the other header bits, such as the kind of cell, are kept.
    if (!setHeader(CellHeader((store.currentHeader & ~kStyleIndexMask) | style))) break;
  }
  // These run after an early stop too, since the cells before it have already been changed.
  inputCellMarksChanged();
  repaintEverything();
}

// Of the numbers 5000 to 5025 that numberFormat serves, only 5000 to 5003 and 5006 ask for
// decimals; the others go straight on.
bool takesDecimals(int number) { return number <= 5003 || number == 5006; }

// Sets a number format either as the default of the current window or on the cells of a range,
// depending on the command result that the menu left behind. The decimals are asked for first in
// both cases, and Esc at a prompt changes nothing.
int numberFormat(int number) {
  int decimals = 2;
  if (takesDecimals(number) && !askWholeNumber(kMsgDecimals, 0, 15, &decimals)) return kResultStay;
  // Here no range is asked for. The window's default style is edited as a copy and put back only
  // if setFormat accepts it, so a refused format leaves the default as it was.
  if (run.commandResult == kFromGlobalSettings) {
    StyleWords words = windowDefaultStyle(windows.current);
    if (!setFormat(&words, number, decimals, true)) {
      errorBeep();
      return kResultStay;
    }
    setWindowDefaultStyle(windows.current, words);
    repaintEverything();
    return kResultClose;
  }
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  // No callback is given for plain labels, so they keep their headers; cells with a style get the
  // new number word through their style.
  restyleRange(range, [&](StyleWords* w, CellHeader) { setFormat(w, number, decimals); }, nullptr);
  return kResultClose;
}

// 5080 aligns left, 5081 right and 5082 centred. The same bits go to one of two places: the
// attribute word of a styled label or the header of a plain one.
int alignLabels(int number) {
  LabelAlignment a = number == 5080 ? kAlignLeft : number == 5081 ? kAlignRight : kAlignCentre;
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  restyleRange(
      range,
      [&](StyleWords* w, CellHeader h) {
        // Numbers and other cells that are not labels keep their attribute word, although the
        // range may include them.
        if (isLabel(h)) w->attrWord = uint16_t((w->attrWord & ~kAttrAlignmentMask) | a);
      },
      [&](CellHeader h) { return CellHeader((h & ~kLabelAlignmentMask) | a); });
  return kResultClose;
}

// 5098 sets the mark and 5099 clears it. A styled cell carries it in its attribute word, a plain
// label in its header, so both callbacks are needed to cover a mixed range.
int inputMark(int number) {
  bool set = number == 5098;
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  restyleRange(
      range,
      [&](StyleWords* w, CellHeader) {
        w->attrWord = uint16_t(set ? w->attrWord | kAttrInputCell : w->attrWord & ~kAttrInputCell);
      },
      [&](CellHeader h) { return CellHeader(set ? h | kLabelAttributeMark : h & ~kLabelAttributeMark); });
  return kResultClose;
}

int placeholderFill(int number) {
  // Indexed by the number less 5100, and not in order of value: 5102 gives 0x6000 and 5103 gives
  // 0x4000. The table at the end registers just these four numbers, which keeps the index in
  // bounds.
  static constexpr uint16_t kFill[] = {0, 0x2000, 0x6000, 0x4000};
  uint16_t fill = kFill[number - 5100];
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  restyleRange(
      range,
      [&](StyleWords* w, CellHeader h) {
        // Formula cells keep their bits. For other styled cells the old fill is masked out first,
        // so that 5100, whose fill is 0, clears it.
        if ((h & kFormulaMark) == 0) w->attrWord = uint16_t((w->attrWord & ~kAttrPlaceholderMask) | fill);
      },
      nullptr);
  return kResultClose;
}

// ---- global settings --------------------------------------------------------------------

int defaultLabelPrefix(int number) {
  // 5027 gives the apostrophe, 5028 the double quote and 5029 the caret. Only the default changes;
  // no existing label is touched.
  sheet.defaultLabelPrefix = number == 5027 ? '\'' : number == 5028 ? '"' : '^';
  return kResultClose;
}

int iteration(int) {
  int count = recalcState.iterationCount;
  if (!askWholeNumber(kMsgIterations, 1, 50, &count)) return kResultStay;
  setIterationCount(count);
  // A count of 1 means no iteration, so it turns the switch off; 2 to 50 turn it on. The status
  // box shows 1 whenever the switch is off.
  recalcState.iterationSwitch = count > 1;
  return kResultClose;
}

// 5039 turns the sound on and 5040 turns it off.
int sound(int number) {
  keyInput.soundOff = number == 5040;
  return kResultBackTwo;
}

// Changes no state; command 5169 exists for its result alone, which is the same as that of the
// sound commands.
int nothingBackTwo(int) { return kResultBackTwo; }

// ---- international settings -----------------------------------------------------------------

int internationalSetting(int number) {
  // The tests form a ladder, each branch relying on the ones before it. Numbers start at 5042
  // here, because 5041 belongs to writeSettingsBack, so the codes passed on run from 1 (5042) to 8
  // (5049).
  if (number <= 5049) {
    applyPunctuationCode(number - 5041);
  } else if (number == 5050) {
    // The present currency text is offered for editing. A text that setCurrencyText refuses sounds
    // the beep, and the command still ends normally.
    std::string text(currencyText());
    if (!askShortText(panelMessageText(kMsgCurrency), kCurrencyFieldBytes, text, &text)) return kResultStay;
    if (!setCurrencyText(text)) errorBeep();
  } else if (number <= 5052) {
    // 5051 puts the currency text before the number, 5052 clears that flag.
    international.currencyPrefix = number == 5051;
  } else if (number <= 5056) {
    // 5053 to 5056 give the date settings 1 to 4; the next branch maps 5057 to 5060 to the time
    // settings 1 to 4 in the same way.
    international.dateIntl = number - 5052;
  } else if (number <= 5060) {
    international.timeIntl = number - 5056;
  } else {
    // 5061 turns the parentheses on, 5062 turns them off.
    international.negativeParens = number == 5061;
  }
  // These settings affect how cells already on the screen are written, so the whole screen is
  // painted anew.
  repaintEverything();
  return kResultClose;
}

// ---- the settings block ----------------------------------------------------------------------

bool sameCaseless(std::string_view a, std::string_view b) {
  // With the lengths equal, one index serves both texts in the loop. The casts to unsigned char
  // are needed there because toupper is undefined for the negative values a plain char can hold.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The settings go back into the application file (in bound mode, into the
// program that holds it). An application file named as the application
// itself is the one its author builds, and is left alone.
// The current window's default width, the punctuation and the directory
// become the defaults the settings block keeps.
int recordDefaultSettings(int) {
  // Changes the settings block in memory only. Nothing is written to a file here; that is left to
  // writeSettingsBack, which calls saveApplication.
  setSettingsWord(appSettings, kSetDefaultColumnWidth, sheet.defaultColumnWidth[windows.current]);
  setSettingsWord(appSettings, kSetDefaultPunctuation, int16_t(matchingPunctuationCode()));
  setDefaultDirectorySetting(appSettings, currentDirectory());
  return kResultClose;
}

int writeSettingsBack(int) {
  // In bound mode the name is not compared, and saving goes ahead.
  if (!run.boundMode) {
    std::string_view name = pathName(run.appPath);
    std::string_view extension = pathExtension(name);
    // The extension is cut off together with its dot: in PLAN.ABC, 8 characters less 3 less 1
    // leave PLAN. A name without an extension loses nothing, hence the test for empty.
    std::string_view base = name.substr(0, name.size() - extension.size() - (extension.empty() ? 0 : 1));
    if (sameCaseless(base, run.appName)) {
      showMessage(kMsgOwnApplication);
      return kResultClose;
    }
  }
  // The international settings live in their own structure while the program runs, so they must be
  // copied into the block before it is saved.
  internationalToSettings(appSettings);
  if (!saveApplication()) errorBeep();
  return kResultStay;
}

// ---- column widths ---------------------------------------------------------------------------

void setWidths(int firstColumn, int lastColumn, int width) {
  // Columns count from 1 and the array from 0. The loop needs firstColumn not above lastColumn,
  // otherwise no width is set.
  for (int column = firstColumn; column <= lastColumn; ++column) sheet.columnWidth[column - 1] = int16_t(width);
  repaintEverything();
}

// 5063 asks for a width, while 5064 stores 0 without asking. The prompt accepts nothing below 1,
// so a stored 0 cannot come from a typed width.
int currentColumnWidth(int number) {
  int column = currentWindow().pointer.column;
  int width = 0;
  if (number == 5063) {
    width = columnWidthIn(windows.current, column);
    if (!askWholeNumber(kMsgColumnWidth, 1, kMaxColumnWidth, &width)) return kResultStay;
  }
  setWidths(column, column, width);
  return kResultClose;
}

// 5065 asks for the range and then the width; 5066 asks for the range only and stores 0. Widths
// are set after the last prompt, so Esc at either one changes nothing.
int rangeColumnWidth(int number) {
  CellRange range{};
  if (!promptRange(kMsgColumnRange, &range)) return kResultStay;
  int width = 0;
  if (number == 5065 && !askWholeNumber(kMsgColumnWidth, 1, kMaxColumnWidth, &width)) return kResultStay;
  CellRange r = ordered(range);
  setWidths(r.firstColumn, r.lastColumn, width);
  return kResultClose;
}

// ---- windows ---------------------------------------------------------------------------------

int splitAtPointer(int number) {
  // Two windows are the limit, so a second split is refused.
  if (windows.count == 2) {
    errorBeep();
    return kResultClose;
  }
  const WorksheetWindow& w = currentWindow();
  int row = 0, left = 0, width = 0;
  // The split is made at the pointer's place on the screen, so a pointer cell that has no such
  // place cannot be used.
  if (!cellScreenPosition(windows.current, w.pointer.column, w.pointer.row, &row, &left, &width)) {
    errorBeep();
    return kResultClose;
  }
  // 5067 puts the windows one above the other, and the pointer's screen row is the dividing place;
  // 5068 puts them side by side, and the left edge of its column is.
  bool across = number == 5067;
  if (!splitWindows(across ? WindowSplit::kAboveBelow : WindowSplit::kSideBySide, across ? row : left,
                    windows.synchronised))
    errorBeep();
  repaintEverything();
  return kResultClose;
}

// 5069 makes the windows scroll together, 5070 separately. The choice may be made before there are
// two windows, since splitAtPointer hands it to the new split.
int scrolling(int number) {
  windows.synchronised = number == 5069;
  return kResultClose;
}

// With a single window there is no split to clear, and the command only beeps.
int oneWindow(int) {
  if (windows.count == 1) {
    errorBeep();
    return kResultClose;
  }
  clearSplit();
  repaintEverything();
  return kResultClose;
}

// ---- the file lists -------------------------------------------------------------------------

int fileList(int number) {
  // 5076 takes the extension of the application's own data files. The chosen path is dropped and
  // the command stays in the menu, so the list serves for looking only.
  std::string pattern = number == 5073 ? "WK?" : number == 5074 ? "PRN" : number == 5075 ? "PIC" : run.dataFileExtension;
  std::string path;
  selectFile(pattern, "", messageText(kMsgFileList), &path);
  return kResultStay;
}

// ---- text import -------------------------------------------------------------------------

// The parts of one line: quoted texts and numbers, in order; anything
// else separates them.
std::vector<EntryValue> lineParts(const std::string& line) {
  // A part's place in the result is its column offset in importText. Separators add no empty part,
  // so 1,,2 gives two parts that land in neighbouring columns.
  std::vector<EntryValue> parts;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '"') {
      size_t end = line.find('"', i + 1);
      // A quote without a partner takes the rest of the line; `i` then goes past the end and the
      // loop stops.
      if (end == std::string::npos) end = line.size();
      parts.push_back(textEntry(line.substr(i + 1, end - i - 1)));
      i = end + 1;
      continue;
    }
    const char* begin = line.c_str() + i;
    char* end = nullptr;
    // Only a character that can begin a number is given to strtod, which would otherwise skip
    // blanks and accept words such as "inf". For others `end` stays null and the character counts
    // as a separator. A sign ends the number before it: 12-34 gives 12 and -34.
    double n = ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') ? std::strtod(begin, &end) : 0;
    // A lone sign or point makes strtod stop where it began, so it is passed over like any
    // separator.
    if (end != nullptr && end != begin && std::isfinite(n)) {
      parts.push_back(numberEntry(n));
      i += size_t(end - begin);
      continue;
    }
    ++i;
  }
  return parts;
}

// The lines of a text file: line ends CR LF or LF, a last line without
// one kept, a Ctrl-Z ending the text.
bool readTextLines(const std::string& path, std::vector<std::string>* lines) {
  FileHandle f = fileOpen(path, FileAccess::Read, FileShare::DenyWrite);
  if (f == kNoFile) return false;
  std::string text;
  char buffer[4096];
  for (long n; (n = fileRead(f, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  fileClose(f);
  // The text is cut at the first Ctrl-Z before it is split, so nothing after that byte can become
  // a line.
  size_t stop = text.find('\x1A');
  if (stop != std::string::npos) text.resize(stop);
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      // Only a CR directly before the LF belongs to the line end; one elsewhere in the line is
      // kept as text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines->push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // A file that ends with a line end leaves `line` empty here, so no extra blank line appears.
  if (!line.empty()) lines->push_back(line);
  return true;
}

// 5078 stores each line as one label in the pointer's column; 5079 splits it with lineParts and
// spreads the parts to the right. Line i goes i rows below the pointer, and an empty line uses up
// its row without storing anything.
int importText(int number) {
  std::string path;
  if (!selectFile("PRN", "", messageText(kMsgImportFile), &path)) return kResultStay;
  std::vector<std::string> lines;
  if (!readTextLines(path, &lines)) {
    showMessageWithName(kMsgCantOpenFile, path);
    return kResultStay;
  }
  CellAddress at = currentWindow().pointer;
  bool stopped = false;
  for (size_t i = 0; i < lines.size() && !stopped; ++i) {
    int row = at.row + int(i);
    std::vector<EntryValue> parts;
    if (number == 5078) parts.push_back(textEntry(lines[i]));
    else parts = lineParts(lines[i]);
    for (size_t k = 0; k < parts.size(); ++k) {
      // An empty text stores nothing but still counts for the column: for "",5 the number goes
      // into the second column.
      if (parts[k].kind == EntryKind::kText && parts[k].text.empty()) continue;
      int column = at.column + int(k);
      EntryResult r = storeCellValue(column, row, parts[k]);
      // A skipped cell is passed over and the import goes on. Any other failure ends both loops,
      // and what was stored before it stays in the sheet.
      if (r == EntryResult::kStored) {
        noteChangedCell(column, row);
      } else if (r != EntryResult::kSkipped) {
        if (r == EntryResult::kBadAddress) showMessage(kMsgBadAddress);
        stopped = true;
        break;
      }
    }
  }
  // The sheet is recalculated once, after the last cell; during the loops the changed cells are
  // only noted.
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

// ---- copy and move ------------------------------------------------------------------------------

// One cell of a source range as it is carried to its target: where it
// goes relative to the target's corner, its value and its style (a plain
// label has none: its alignment travels with the value).
struct CarriedCell {
  int dColumn, dRow;
  EntryValue value;
  // When false, `style` holds nothing from the source and must not be interned.
  bool styled;
  StyleWords style;
};

// Formula cells travel as the values they hold.
std::vector<CarriedCell> carryRange(const CellRange& r, bool transpose) {
  // Reads the cells of an ordered range into memory without changing the sheet, so copyOrMove can
  // erase and write afterwards. Empty cells are left out.
  std::vector<CarriedCell> out;
  RecordVisit visit;
  std::vector<CellAddress> cells;
  visitRecordsStart(visit, r);
  while (visitRecordsNext(visit)) cells.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  for (CellAddress at : cells) {
    if (!findCell(at.column, at.row)) continue;
    CellHeader h = store.currentHeader;
    CellValue v = currentCellValue();
    // Offsets from the source's first corner: with the corner at column 2, row 3, the cell at
    // column 4, row 4 gets 2 and 1, and transposed 1 and 2.
    CarriedCell c{at.column - r.firstColumn, at.row - r.firstRow, {}, !isPlainLabel(h), {}};
    if (transpose) std::swap(c.dColumn, c.dRow);
    if (c.styled) c.style = styleEntry(styleIndex(h));
    // The two kinds of label keep their alignment in different places: the header for a plain one,
    // the attribute word for a styled one. Hence `style` is filled before this switch.
    switch (v.kind) {
      case CellValueKind::kReal: c.value = realEntry(v.real); break;
      case CellValueKind::kLong: c.value = longEntry(v.integer); break;
      case CellValueKind::kPlainLabel: c.value = textEntry(v.text, labelAlignment(h)); break;
      case CellValueKind::kLabel:
        c.value = textEntry(v.text, LabelAlignment(c.style.attrWord & kAttrAlignmentMask));
        break;
      case CellValueKind::kErr: c.value = specialEntry(EntryKind::kErr); break;
      case CellValueKind::kNa: c.value = specialEntry(EntryKind::kNa); break;
      case CellValueKind::kEmpty: continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Both ranges must be ordered. The ends are inclusive, so two ranges that share a single row and
// column already overlap.
bool overlaps(const CellRange& a, const CellRange& b) {
  return a.firstColumn <= b.lastColumn && b.firstColumn <= a.lastColumn && a.firstRow <= b.lastRow &&
         b.firstRow <= a.lastRow;
}

// 5093 and 5273 copy, 5094 copies transposed, 5274 moves. The cells are
// all read before any is written, so that no source cell is overwritten
// before it is read.
int copyOrMove(int number) {
  bool transpose = number == 5094, move = number == 5274;
  CellRange from{}, to{};
  if (!promptRange(kMsgCopyFrom, &from)) return kResultStay;
  if (!promptRange(kMsgCopyTo, &to)) return kResultStay;
  CellRange source = ordered(from);
  int columns = source.lastColumn - source.firstColumn, rows = source.lastRow - source.firstRow;
  if (transpose) std::swap(columns, rows);
  // Only the first corner of the target answer counts; the size comes from the source. Two columns
  // by three rows give differences of 1 and 2, so a target at column 4, row 5 ends at column 5,
  // row 7, or transposed at column 6, row 6.
  CellRange target{to.firstColumn, to.firstRow, int16_t(to.firstColumn + columns), int16_t(to.firstRow + rows)};
  // Tested before anything is erased, so a target that would leave the sheet changes no cell.
  if (target.lastColumn > kLastSheetColumn || target.lastRow > kLastSheetRow) {
    showMessage(kMsgBadAddress);
    return kResultStay;
  }
  // Only transposing refuses an overlap; a straight copy or move onto part of its own source works
  // from the cells already read.
  if (transpose && overlaps(source, target)) {
    showMessage(kMsgTransposeOverlap);
    return kResultStay;
  }
  // Moving a range onto itself would erase it and store the same values again, so it ends here.
  if (move && source == target) return kResultClose;
  std::vector<CarriedCell> cells = carryRange(source, transpose);
  // Both erasures must come after carryRange, since they may remove the very cells it reads.
  // Erasing the target also makes blank source cells come out blank there.
  if (move) eraseRange(source);
  eraseRange(target);
  for (const CarriedCell& c : cells) {
    int column = target.firstColumn + c.dColumn, row = target.firstRow + c.dRow;
    EntryResult r = storeCellValue(column, row, c.value);
    if (r == EntryResult::kFailed) break;
    if (r != EntryResult::kStored) continue;
    noteChangedCell(column, row);
    // The stored cell may have become a plain label even if the source had a style. It then has no
    // style index to replace, and its alignment has already come with the text entry.
    if (!c.styled || !findCell(column, row) || isPlainLabel(store.currentHeader)) continue;
    int style = internStyle(c.style.attrWord, c.style.styleWord, c.style.numberWord);
    // The cell is looked up again because the header to change is that of the current cell, and
    // interning came in between.
    if (style < 0 || !findCell(column, row)) break;
    setHeader(CellHeader((store.currentHeader & ~kStyleIndexMask) | style));
  }
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

// ---- searching labels ---------------------------------------------------------------------------

struct Search {
  CellRange range{};
  std::string text;   // upper-cased
  // False until startSearch has taken a range and a text; findOrReplace refuses to run before
  // that.
  bool set = false;
};
// Kept between commands: startSearch fills it, and the find and replace commands started later,
// from the dialog for instance, read it.
Search g_search;

// Works byte by byte on its own copy, so the result has the length of the original and a position
// found in it is valid in the original too. The replacing loop depends on this.
std::string upperCased(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The labels of the search range that hold the text, by column and row.
std::vector<CellAddress> searchMatches() {
  std::vector<CellAddress> out;
  RecordVisit visit;
  std::vector<CellAddress> cells;
  visitRecordsStart(visit, g_search.range);
  while (visitRecordsNext(visit)) cells.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  // labelAt makes each cell current in turn, so the visit is finished before the tests begin.
  for (CellAddress at : cells) {
    std::string text;
    if (labelAt(at.column, at.row, &text) && upperCased(text).find(g_search.text) != std::string::npos)
      out.push_back(at);
  }
  return out;
}

// Asks for the range and the text, then offers the search dialog; an
// application without the dialog finds at once.
int startSearch(int) {
  CellRange range{};
  if (!promptRange(kMsgSearchRange, &range)) return kResultStay;
  std::string text;
  // An empty text is treated like Esc. It must not get into g_search: it would be found at every
  // position, and the replacing loop, which advances by its length, would never end.
  if (!askShortText("", kSearchTextChars, "", &text) || text.empty()) return kResultStay;
  g_search = Search{ordered(range), upperCased(text), true};
  int32_t dialog = findResource(menuResource, "RSL");
  // The search data is already set at this point, which the find command needs.
  if (dialog == kNoRecord) return runBuiltInCommand(kFindCommand);
  runMenuOrDialog(dialog);
  return kResultClose;
}

// 5096 puts the pointer on the next label that holds the text (after the
// pointer, else the first); 5097 asks for the replacement and replaces the
// text in every label of the range.
int findOrReplace(int number) {
  if (!g_search.set) {
    errorBeep();
    return kResultClose;
  }
  // The matches are worked out anew at each call, so labels changed since the last find are judged
  // by their present text.
  std::vector<CellAddress> matches = searchMatches();
  if (matches.empty()) {
    showMessage(kMsgNoMatch);
    return kResultClose;
  }
  if (number == kFindCommand) {
    CellAddress at = currentWindow().pointer;
    // The first match is the fallback, so finding starts again at the top when none lies after the
    // pointer.
    CellAddress next = matches.front();
    // Relies on the matches being ordered by column, then row. The pointer's own cell does not
    // count as next, so repeated finds move on: from column 3, row 5, with matches at rows 5 and 7
    // of that column, it goes to row 7.
    for (CellAddress m : matches)
      if (m.column > at.column || (m.column == at.column && m.row > at.row)) {
        next = m;
        break;
      }
    setWindowPointer(windows.current, next);
    repaintEverything();
    return kResultClose;
  }
  std::string replacement;
  // An empty replacement is allowed and deletes the text; only Esc leaves without a change.
  if (!askShortText("", kReplaceTextChars, "", &replacement)) return kResultStay;
  for (CellAddress m : matches) {
    std::string text;
    // Makes the label current again after the previous one was stored; the header read next
    // depends on it.
    if (!labelAt(m.column, m.row, &text)) continue;
    CellHeader h = store.currentHeader;
    LabelAlignment a = isPlainLabel(h) ? labelAlignment(h)
                                       : LabelAlignment(styleEntry(styleIndex(h)).attrWord & kAttrAlignmentMask);
    // Positions come from the upper-cased text and pieces from the original, so the case of the
    // untouched parts is kept. The search goes on behind each match and never looks into the
    // replacement: replacing AA by b in "Aaa" gives "ba".
    std::string upper = upperCased(text), out;
    size_t from = 0;
    for (size_t at; (at = upper.find(g_search.text, from)) != std::string::npos; from = at + g_search.text.size())
      out += text.substr(from, at - from) + replacement;
    out += text.substr(from);
    if (storeCellValue(m.column, m.row, textEntry(out, a)) == EntryResult::kFailed) break;
    noteChangedCell(m.column, m.row);
  }
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

// ---- range names ----------------------------------------------------------------------------

int defineName(int) {
  std::string name;
  if (!askText(kMsgNameToDefine, EditKind::kAnswer, &name) || name.empty()) return kResultStay;
  CellRange range{};
  CellRange previous{};
  // A name that already exists has its present range offered at the prompt; a new one starts
  // without.
  int row = findRangeName(name);
  bool known = row > 0 && rangeNameRange(row, &previous);
  if (!promptRange(kMsgRange, &range, known ? &previous : nullptr)) return kResultStay;
  if (addRangeName(name, ordered(range)) == 0) errorBeep();
  return kResultClose;
}

int deleteName(int) {
  std::string name;
  if (!askText(kMsgNameToDelete, EditKind::kAnswer, &name) || name.empty()) return kResultStay;
  // The name is looked up before it is removed, and an unknown name only beeps.
  if (findRangeName(name) <= 0 || !removeRangeName(name)) errorBeep();
  return kResultClose;
}

// listNames pads names to 16 characters, so a name cut to this length still has a blank before its
// address.
constexpr size_t kNameChars = 15;

// Every label of the range names its neighbour on the side the number
// gives (right, below, left, above), with its first 15 characters.
int namesFromLabels(int number) {
  // Steps in columns and rows, indexed by the number less 5085; the table registers 5085 to 5088,
  // one for each entry.
  static constexpr int kStep[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  CellRange r = ordered(range);
  std::vector<std::pair<CellAddress, std::string>> labels;
  RecordVisit visit;
  visitRecordsStart(visit, r);
  while (visitRecordsNext(visit)) {
    std::string text;
    if (!findCell(visit.column, visit.row) || !isLabel(store.currentHeader) || !cellText(&text) || text.empty())
      continue;
    // Names are only added after the visit has ended, so the records visited are not changed on
    // the way.
    labels.push_back({CellAddress{int16_t(visit.column), int16_t(visit.row)}, text.substr(0, kNameChars)});
  }
  const int* step = kStep[number - 5085];
  for (const auto& [at, name] : labels) {
    int column = at.column + step[0], row = at.row + step[1];
    // A label at the edge may have no neighbour on the chosen side, such as one in column 1 for
    // 5087. It beeps and the remaining labels are still handled.
    if (column < 1 || row < 1 || column > kLastSheetColumn || row > kLastSheetRow) {
      errorBeep();
      continue;
    }
    CellRange target{int16_t(column), int16_t(row), int16_t(column), int16_t(row)};
    // A name that cannot be added ends the loop; those added before it stay.
    if (addRangeName(name, target) == 0) break;
  }
  return kResultClose;
}

int deleteAllNames(int) {
  std::string text, name;
  CellRange range{};
  // Each pass takes entry 1, because removing a name lets the next one move up. The break matters:
  // a name that could not be removed would stay first and be tried without end.
  while (rangeNameEntryText(1, &text) && decodeRangeNameEntry(text, &name, &range))
    if (!removeRangeName(name)) break;
  return kResultClose;
}

// ---- reflowing labels -----------------------------------------------------------------------

// The labels of the range's first column become lines no wider than the
// range's columns together; a one-row range takes the label cells below
// it too. Words move between lines at blanks; a word wider than the lines
// sounds the error beep and nothing changes.
int reflowLabels(int) {
  CellRange range{};
  if (!promptRange(kMsgRange, &range)) return kResultStay;
  CellRange r = ordered(range);
  int width = 0;
  // The widths are those of the current window: three columns of 9 give lines of up to 27
  // characters.
  for (int column = r.firstColumn; column <= r.lastColumn; ++column) width += columnWidthIn(windows.current, column);
  int lastRow = r.lastRow;
  std::string text;
  // The extension ends at the first cell below that is not a label, or at the last row of the
  // sheet.
  if (r.firstRow == r.lastRow)
    while (lastRow < kLastSheetRow && labelAt(r.firstColumn, lastRow + 1, &text)) ++lastRow;
  std::vector<std::string> words;
  for (int row = r.firstRow; row <= lastRow; ++row) {
    if (!labelAt(r.firstColumn, row, &text)) continue;
    size_t i = 0;
    while (i < text.size()) {
      // Runs of blanks are passed over, so no empty word arises and words are later joined by a
      // single blank whatever stood between them.
      size_t start = text.find_first_not_of(' ', i);
      if (start == std::string::npos) break;
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      words.push_back(text.substr(start, end - start));
      i = end;
    }
  }
  std::vector<std::string> lines;
  for (const std::string& word : words) {
    // Lines are only gathered here and nothing has been stored yet, so leaving now keeps the sheet
    // as it was.
    if (int(word.size()) > width) {
      errorBeep();
      return kResultClose;
    }
    // The joining blank counts: at a width of 10, "sales" and "from" take 5 + 1 + 4 and just fit,
    // and the next word starts a new line.
    if (!lines.empty() && int(lines.back().size() + 1 + word.size()) <= width) lines.back() += " " + word;
    else lines.push_back(word);
  }
  // The larger count is used, so rows left over when the text gets shorter are emptied, and a text
  // that gets longer runs on below the old rows.
  int rows = std::max(int(lines.size()), lastRow - r.firstRow + 1);
  for (int i = 0; i < rows && r.firstRow + i <= kLastSheetRow; ++i) {
    int row = r.firstRow + i;
    EntryValue value = size_t(i) < lines.size() ? textEntry(lines[size_t(i)]) : specialEntry(EntryKind::kEmpty);
    // A surplus row without a cell is already empty and needs no entry.
    if (size_t(i) >= lines.size() && !findCell(r.firstColumn, row)) continue;
    EntryResult result = storeCellValue(r.firstColumn, row, value);
    if (result == EntryResult::kStored) noteChangedCell(r.firstColumn, row);
    else if (result != EntryResult::kSkipped) break;
  }
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

int inputRange(int) {
  askInputRange();
  return kResultClose;
}

// ---- boxes of lines ----------------------------------------------------------------------

// Waits for Enter or Esc; other keys are ignored.
void waitForEnterOrEsc() {
  for (;;) {
    int key = nextKey();
    if (key == kKeyEnter || key == kKeyEsc) return;
  }
}

// A box at column `x`, row `y` of `width` by `height` with the texts at
// their places (row, column inside the screen); then a key closes it.
struct BoxText {
  int row, column;
  std::string text;
};
void showBox(int x, int y, int width, int height, const std::vector<BoxText>& texts) {
  uint8_t fill = colourAttribute(kColourWorksheet), frame = colourAttribute(kColourBoxFrame);
  // A box number of 0 means that the box could not be opened, so there is nothing to write into or
  // to close.
  int box = openBox(x, y, width, height, fill, kNoBoxAttribute, frame);
  if (box == 0) {
    errorBeep();
    return;
  }
  // Texts are cut before the right frame: with x 3 and width 58 a text at column 5 has 55
  // characters, the last at column 59, and the frame stands at 60. The maximum with 0 keeps a
  // column beyond the frame from giving a negative length.
  for (const BoxText& t : texts) screenWrite(t.row, t.column, t.text.substr(0, size_t(std::max(0, x + width - 1 - t.column))), fill);
  // The box must be on the screen before the wait for a key begins.
  screenFlush();
  waitForEnterOrEsc();
  closeBox(box);
  screenFlush();
}

// Every range name and its range, two to a line, under message 225.
int listNames(int) {
  std::vector<std::string> entries;
  std::string text, name;
  CellRange range{};
  // The entries count from 1, and the first one that is absent or cannot be decoded ends the list.
  for (int row = 1; rangeNameEntryText(row, &text) && decodeRangeNameEntry(text, &name, &range); ++row) {
    CellRange r = ordered(range);
    std::string at = addressText(r.firstColumn, r.firstRow);
    if (r.lastColumn != r.firstColumn || r.lastRow != r.firstRow) at += ".." + addressText(r.lastColumn, r.lastRow);
    // Pads to 16 characters so that the addresses line up; a longer name is never cut.
    name.resize(std::max<size_t>(name.size(), 16), ' ');
    entries.push_back(name + at);
  }
  if (entries.empty()) {
    showMessage(kMsgNoNames);
    return kResultStay;
  }
  std::vector<BoxText> texts{{2, 5, messageText(kMsgNameList)}};
  constexpr int kLines = 18;
  // Even entries go to the left column, odd ones to the right: entry 5 stands on screen row 5 at
  // column 32. With 18 lines, at most 36 names are shown.
  for (size_t i = 0; i < entries.size() && int(i / 2) < kLines; ++i)
    texts.push_back({3 + int(i / 2), i % 2 == 0 ? 5 : 32, entries[i]});
  // The 4 extra rows are the two frame rows, the heading and a blank row. Five names need (5 + 1)
  // / 2 = 3 lines and so a height of 7.
  showBox(3, 1, 58, 4 + int(std::min<size_t>((entries.size() + 1) / 2, kLines)), texts);
  return kResultClose;
}

// The distinct files the sheet's links read, one to a line; Enter or Esc
// closes the box.
int listLinkedFiles(int) {
  std::vector<std::string> files;
  for (int row = kLinkFirstRow; row <= linkLastRow(); ++row) {
    std::string text;
    LinkEntry entry;
    // Rows that are empty or do not hold a link are passed over; they do not end the list.
    if (!findCell(kFileLinkColumn, row) || !cellText(&text) || !parseLinkEntry(text, &entry)) continue;
    bool known = false;
    // File names are compared without regard to case, so a file linked twice in different
    // spellings is listed once, as first found.
    for (const std::string& f : files) known = known || sameCaseless(f, entry.fileName);
    if (!known && !entry.fileName.empty()) files.push_back(entry.fileName);
  }
  constexpr int kLines = 18;
  std::vector<BoxText> texts;
  int width = 20;
  for (size_t i = 0; i < files.size() && int(i) < kLines; ++i) {
    texts.push_back({3 + int(i), 5, files[i]});
    // The 4 extra columns hold the frame and one blank on either side. The width is later limited
    // to 74, and showBox cuts names that are longer than that allows.
    width = std::max(width, int(files[i].size()) + 4);
  }
  showBox(3, 1, std::min(width, 74), 4 + int(std::min<size_t>(files.size(), kLines)), texts);
  return kResultClose;
}

// The status box: the run's settings, each after its message.
int statusBox(int) {
  // The prefix is a single character, so it is made into a string before it can be joined to its
  // message.
  std::string prefix(1, sheet.defaultLabelPrefix);
  auto yesNo = [](bool yes) { return messageText(yes ? kMsgYes : kMsgNo); };
  // Each entry gives a screen row, a column and a text; captions stand at column 4 or 7 and most
  // answers at column 24. The texts are built once, before the box opens, from the state at that
  // moment.
  std::vector<BoxText> texts = {
      {2, 4, messageText(106)},
      {3, 7, messageText(107)}, {3, 24, messageText(kMsgNoneFound)},
      {4, 7, messageText(108)}, {4, 24, messageText(kMsgNoneFound)},
      {5, 7, messageText(110)},
      {7, 4, messageText(24)}, {7, 24, messageText(kMsgNoneFound)},
      {9, 4, messageText(111)},
      {10, 7, messageText(112)}, {10, 24, messageText(autoRecalcOn() ? 116 : 117)},
      {11, 7, messageText(113) + " N"},
      {12, 7, messageText(115) + " " + std::to_string(recalcState.iterationSwitch ? recalcState.iterationCount : 1)},
      {14, 4, messageText(103)}, {14, 24, messageText(kMsgNoneFound)},
      {16, 4, messageText(131)},
      {17, 7, messageText(132) + " " + prefix},
      {18, 7, messageText(133) + " " + std::to_string(sheet.defaultColumnWidth[windows.current])},
      {19, 7, messageText(134)}, {19, 24, yesNo(international.zeroDisplay != kZerosShown)},
      {20, 7, messageText(135)}, {20, 24, yesNo(panelState.globalProtection)},
  };
  showBox(3, 1, 56, 22, texts);
  return kResultClose;
}

// ---- graph options ---------------------------------------------------------------------------

struct GraphChoices {
  bool valueAxis = true;   // the axis of the scale commands
  int series = 0;          // the series chosen last, 0..5
  bool wholeSet = false;   // the second set was given as one range
  CellRange group{};       // the range for the graph
};
// Carries a choice from one graph command to the next, such as the axis for the scale commands or
// the series for the style. It is no part of the graph record, and registerMenuCommands resets it.
GraphChoices g_graph;

// Changes the current graph record through `change`.
template <typename F>
int withGraph(int result, F change) {
  // The change is made to a copy that is then set as a whole. Commands that must prompt first, and
  // may be left with Esc, do so before calling this or handle the copy themselves.
  GraphRecord g = currentGraph();
  change(g);
  setCurrentGraph(g);
  return result;
}

int graphType(int number) {
  // 5175 gives type 1 and 5181 type 7; 5174 itself belongs to the series-style dialog.
  return withGraph(kResultBack, [&](GraphRecord& g) { g.type = int16_t(number - 5174); });
}

int graphOptionBits(int number) {
  return withGraph(kResultBack, [&](GraphRecord& g) {
    // Sets or clears the given bits of options1 and leaves the others alone.
    auto bit1 = [&](uint8_t bits, bool on) { g.options1 = uint8_t(on ? g.options1 | bits : g.options1 & ~bits); };
    switch (number) {
      case 5182: bit1(0x01, false); break;
      case 5183: bit1(0x01, true); break;
      case 5184: bit1(0x02, true); break;
      case 5185: bit1(0x02, false); break;
      case 5186: bit1(0x04, true); break;
      case 5187: bit1(0x04, false); break;
      case 5188: bit1(0xF0, false); break;
      // One bit of the upper four for each number: 5189 sets 0x10, 5191 sets 0x40. They add up,
      // since no other is cleared; 5188 clears the four together and 5193 sets them.
      case 5189: case 5190: case 5191: case 5192: bit1(uint8_t(0x10 << (number - 5189)), true); break;
      case 5193: bit1(0xF0, true); break;
      case 5194: case 5195: case 5196: case 5197:
        // A two-bit field in bits 1 and 2: 5196 stores 2 shifted to 0x04. Bit 0 is kept for 5198
        // and 5199.
        g.options2 = uint8_t((g.options2 & ~0x06) | ((number - 5194) << 1));
        break;
      case 5198: g.options2 = uint8_t(g.options2 & ~0x01); break;
      case 5199: g.options2 = uint8_t(g.options2 | 0x01); break;
      default: break;
    }
  });
}

// A range for one field of the graph; the field's range is offered.
int graphRange(int message, CellRange* field) {
  CellRange range{};
  // A range that was never set is not offered. After Esc the field is unchanged, so the callers
  // can store their record back whatever the result.
  if (!promptRange(message, &range, rangeSet(*field) ? field : nullptr)) return kResultStay;
  *field = ordered(range);
  return kResultBack;
}

int xRange(int) {
  GraphRecord g = currentGraph();
  int result = graphRange(kMsgXRange, &g.xRange);
  setCurrentGraph(g);
  return result;
}

int dataRange(int number) {
  // 5203 gives series 2, which selects prompt 293 and data[2]. The series is remembered before the
  // prompt, so it counts as chosen even after Esc.
  int s = number - 5201;
  g_graph.series = s;
  g_graph.wholeSet = false;
  GraphRecord g = currentGraph();
  int result = graphRange(kMsgFirstDataRange + s, &g.data[size_t(s)]);
  setCurrentGraph(g);
  return result;
}

int labelRange(int number) {
  // As in dataRange, counted from 5237: 5240 gives series 3 and prompt 300. Clearing wholeSet
  // makes later style and placement commands start from this series.
  int s = number - 5237;
  g_graph.series = s;
  g_graph.wholeSet = false;
  GraphRecord g = currentGraph();
  int result = graphRange(kMsgFirstLabelRange + s, &g.dataLabels[size_t(s)]);
  setCurrentGraph(g);
  return result;
}

int graphReset(int number) {
  return withGraph(kResultBack, [&](GraphRecord& g) {
    // 5207 resets the whole record, 5208 the X range, 5209 to 5214 one data range each, 5215 the X
    // range with the data ranges, and 5216 the label ranges.
    if (number == 5207) resetGraphRecord(&g);
    else if (number == 5208) g.xRange = CellRange{};
    else if (number <= 5214) g.data[size_t(number - 5209)] = CellRange{};
    else if (number == 5215) {
      g.xRange = CellRange{};
      g.data.fill(CellRange{});
    } else {
      g.dataLabels.fill(CellRange{});
    }
  });
}

int legend(int number) {
  // 5217 to 5222 give series 0 to 5, shown in the prompt as A to F. Esc keeps the old legend, but
  // the series stays chosen.
  int s = number - 5217;
  g_graph.series = s;
  GraphRecord g = currentGraph();
  std::string text;
  std::string prompt = panelMessageText(kMsgLegend) + char('A' + s) + ": ";
  if (!askShortText(prompt, kGraphLegendBytes, g.legends[size_t(s)], &text)) return kResultStay;
  g.legends[size_t(s)] = text;
  setCurrentGraph(g);
  return kResultBack;
}

int legendsFromRange(int) {
  CellRange range{};
  if (!promptRange(kMsgLegendRange, &range)) return kResultStay;
  CellRange r = ordered(range);
  return withGraph(kResultBack, [&](GraphRecord& g) {
    // Goes down each column before the next, and stops when the legends are used up. Each legend
    // gets a backslash and a cell address, not the cell's text; a range of four cells fills four
    // legends and the rest stay.
    int s = 0;
    for (int column = r.firstColumn; column <= r.lastColumn && s < kGraphSeries; ++column)
      for (int row = r.firstRow; row <= r.lastRow && s < kGraphSeries; ++row)
        g.legends[size_t(s++)] = "\\" + addressText(column, row);
  });
}

int title(int number) {
  GraphRecord g = currentGraph();
  // The pointer leads into the local copy, so the new title takes effect only when the record is
  // set below.
  std::string* field = number == 5224 ? &g.firstTitle : number == 5225 ? &g.secondTitle
                       : number == 5226 ? &g.xTitle : &g.valueTitle;
  std::string text;
  if (!askShortText(panelMessageText(kMsgTitle), kGraphTitleBytes, *field, &text)) return kResultStay;
  *field = text;
  setCurrentGraph(g);
  return kResultBack;
}

int grid(int number) {
  // Two bits, indexed by the number less 5228: 5230 sets both of them and 5231 clears both.
  static constexpr uint16_t kGrid[] = {1, 2, 3, 0};
  return withGraph(kResultBack,
                   [&](GraphRecord& g) { g.options3 = uint16_t((g.options3 & ~0x03) | kGrid[number - 5228]); });
}

int chooseAxis(int number) {
  // 5232 chooses the value axis, 5233 the X axis. The graph is not changed; scale reads the choice
  // later.
  g_graph.valueAxis = number == 5232;
  return kResultStay;
}

int skipFactor(int) {
  GraphRecord g = currentGraph();
  int n = g.skipFactor;
  // The upper limit keeps the number within the 16-bit field of the record.
  if (!askWholeNumber(kMsgSkipFactor, 1, 8192, &n)) return kResultStay;
  g.skipFactor = int16_t(n);
  setCurrentGraph(g);
  return kResultBack;
}

int colourBit(int number) {
  return withGraph(kResultBack, [&](GraphRecord& g) {
    g.options3 = uint16_t(number == 5235 ? g.options3 | kOptColour : g.options3 & ~kOptColour);
  });
}

int wholeLabelSet(int) {
  GraphRecord g = currentGraph();
  CellRange range{};
  if (!promptRange(kMsgLabelSetRange, &range)) return kResultStay;
  // Every series gets the same whole range here, in contrast to labelSetFromRange, which deals out
  // its lines. wholeSet then makes style and placement commands act on the full set.
  g.dataLabels.fill(ordered(range));
  g_graph.series = 0;
  g_graph.wholeSet = true;
  setCurrentGraph(g);
  return kResultBack;
}

// The columns (rows) of `r` one after another into `fields`, at most
// `count` of them; the fields after those stay.
void fillByLines(const CellRange& r, bool byColumns, CellRange* fields, int count) {
  // Three columns with a count of 7 fill three fields, each one column wide and as high as the
  // range. What the other fields hold is up to the caller: old label ranges stay, while
  // fillFromGroup starts from empty ones.
  for (int i = 0; i < count; ++i) {
    if (byColumns) {
      if (r.firstColumn + i > r.lastColumn) break;
      fields[i] = CellRange{int16_t(r.firstColumn + i), r.firstRow, int16_t(r.firstColumn + i), r.lastRow};
    } else {
      if (r.firstRow + i > r.lastRow) break;
      fields[i] = CellRange{r.firstColumn, int16_t(r.firstRow + i), r.lastColumn, int16_t(r.firstRow + i)};
    }
  }
}

int labelSetFromRange(int number) {
  CellRange range{};
  if (!promptRange(kMsgLabelSetRange, &range)) return kResultStay;
  return withGraph(kResultBack,
                   [&](GraphRecord& g) { fillByLines(ordered(range), number == 5244, g.dataLabels.data(), kGraphSeries); });
}

int storeNamedGraph(int) {
  std::string name;
  if (!askText(kMsgGraphNameToStore, EditKind::kAnswer, &name) || name.empty()) return kResultStay;
  // The length is tested first, so a name of 16 characters or more beeps without reaching the
  // store.
  if (name.size() >= 16 || addGraphName(name, packedGraphRecord(currentGraph())) == 0) errorBeep();
  return kResultBack;
}

int useNamedGraph(int number) {
  std::string name;
  if (!askText(kMsgGraphNameToUse, EditKind::kAnswer, &name) || name.empty()) return kResultStay;
  // 5247 makes the named graph current, 5248 deletes it; an unknown name beeps in both cases.
  if (number == 5247) {
    GraphRecord g;
    if (namedGraph(name, &g)) setCurrentGraph(g);
    else errorBeep();
  } else if (findGraphName(name) <= 0 || !removeGraphName(name)) {
    errorBeep();
  }
  return kResultBack;
}

int groupRange(int) {
  CellRange range{};
  if (!promptRange(kMsgGroupRange, &range)) return kResultStay;
  // Only remembers the range; the graph changes when fillFromGroup runs.
  g_graph.group = ordered(range);
  return kResultBack;
}

int fillFromGroup(int number) {
  // The range is asked for only if none was given before, and it is then kept for later calls.
  if (!rangeSet(g_graph.group)) {
    CellRange range{};
    if (!promptRange(kMsgGroupRange, &range)) return kResultStay;
    g_graph.group = ordered(range);
  }
  return withGraph(kResultBack, [&](GraphRecord& g) {
    // The first line becomes the X range and the following ones the data ranges. The lines start
    // empty, so series beyond the group lose their old range: a group of three columns sets X and
    // two series and clears the rest.
    CellRange lines[1 + kGraphSeries] = {};
    fillByLines(g_graph.group, number == 5250, lines, 1 + kGraphSeries);
    g.xRange = lines[0];
    for (int s = 0; s < kGraphSeries; ++s) g.data[size_t(s)] = lines[s + 1];
  });
}

// The series-style dialog ("GSS") edits a copy of the six styles, an area
// shown as style 4; its validation gives them back to the graph on OK.
int seriesStyleDialog(int) {
  GraphRecord g = currentGraph();
  for (int s = 0; s < kGraphSeries; ++s) {
    int style = g.styles[size_t(s)];
    // The record keeps an area as style 3 with a separate mark, while the dialog needs one number,
    // so the two are joined here.
    setDialogWord(kVariableSeriesStyleA + s, style == 3 && seriesIsArea(g, s) ? kSeriesStyleArea : style);
  }
  if (askNamedResource("GSS") < 0) errorBeep();
  return kResultStay;
}

int seriesStyle(int number) {
  return withGraph(kResultBack, [&](GraphRecord& g) {
    // A label set given as one range makes the style apply to each series; otherwise only the
    // series chosen last gets it.
    int first = g_graph.wholeSet ? 0 : g_graph.series, last = g_graph.wholeSet ? kGraphSeries - 1 : g_graph.series;
    for (int s = first; s <= last; ++s) {
      // 5252 to 5255 store 0 to 3. 5256 also stores 3 but sets the area mark, which the other
      // numbers clear, so 5255 turns an area back into plain style 3.
      g.styles[size_t(s)] = int16_t(number == 5256 ? 3 : number - 5252);
      setSeriesArea(g, s, number == 5256);
    }
  });
}

int scale(int number) {
  GraphRecord g = currentGraph();
  bool value = g_graph.valueAxis;
  // The axis chosen by 5232 or 5233 decides which manual bit and which limits are meant.
  uint16_t manual = value ? kManualValue : kManualX;
  switch (number) {
    case 5257: g.manualBits = uint16_t(g.manualBits & ~manual); break;
    case 5258: g.manualBits = uint16_t(g.manualBits | manual); break;
    case 5259:
      // The number goes into the local copy. Esc returns before the copy is set, so the graph
      // keeps its limits.
      if (!askReal(kMsgLowerLimit, value ? &g.valueLower : &g.xLower)) return kResultStay;
      break;
    case 5260:
      if (!askReal(kMsgUpperLimit, value ? &g.valueUpper : &g.xUpper)) return kResultStay;
      break;
    // 5261 turns the caption of the chosen axis on, 5262 turns it off.
    default: (value ? g.valueCaption : g.xCaption) = int16_t(number == 5261 ? 1 : 0); break;
  }
  setCurrentGraph(g);
  return kResultBack;
}

int scalePlacement(int number) {
  // Indexed by the number less 5263: left, right, both and neither. The old bits are masked out
  // first, so the choices replace each other.
  static constexpr uint16_t kPlace[] = {kOptScaleLeft, kOptScaleRight, kOptScaleLeft | kOptScaleRight, 0};
  return withGraph(kResultBack, [&](GraphRecord& g) {
    g.options3 = uint16_t((g.options3 & ~(kOptScaleLeft | kOptScaleRight)) | kPlace[number - 5263]);
  });
}

int labelPlacement(int number) {
  return withGraph(g_graph.wholeSet ? kResultBackTwo : kResultBack, [&](GraphRecord& g) {
    for (int s = g_graph.wholeSet ? 0 : g_graph.series; s < kGraphSeries; ++s)
      g.placements[size_t(s)] = int16_t(number - 5267);
  });
}

// ---- the family's registration table ---------------------------------------------------

struct Span {
  // Both ends are included. One handler serves the whole span and gets the number, from which it
  // works out which variant is meant.
  int first, last;
  BuiltInCommandHandler handler;
};

// Several handlers use the number less the start of their span as an index into a small table or
// into the series, without testing it. The spans here keep those indexes in bounds, so widening
// one means extending its handler too.
constexpr Span kMenuCommands[] = {
    {5000, 5025, numberFormat},
    {5026, 5026, recordDefaultSettings},
    {5027, 5029, defaultLabelPrefix},
    {5030, 5030, iteration},
    {5039, 5040, sound},
    {5041, 5041, writeSettingsBack},
    {5042, 5062, internationalSetting},
    {5063, 5064, currentColumnWidth},
    {5065, 5066, rangeColumnWidth},
    {5067, 5068, splitAtPointer},
    {5069, 5070, scrolling},
    {5071, 5071, oneWindow},
    {5072, 5072, statusBox},
    {5073, 5076, fileList},
    {5077, 5077, listLinkedFiles},
    {5078, 5079, importText},
    {5080, 5082, alignLabels},
    {5083, 5083, defineName},
    {5084, 5084, deleteName},
    {5085, 5088, namesFromLabels},
    {5089, 5089, deleteAllNames},
    {5090, 5090, listNames},
    {5091, 5091, reflowLabels},
    {5092, 5092, inputRange},
    {5093, 5094, copyOrMove},
    {5095, 5095, startSearch},
    {5096, 5097, findOrReplace},
    {5098, 5099, inputMark},
    {5100, 5103, placeholderFill},
    {5169, 5169, nothingBackTwo},
    {5174, 5174, seriesStyleDialog},
    {5175, 5181, graphType},
    {5182, 5199, graphOptionBits},
    {5200, 5200, xRange},
    {5201, 5206, dataRange},
    {5207, 5216, graphReset},
    {5217, 5222, legend},
    {5223, 5223, legendsFromRange},
    {5224, 5227, title},
    {5228, 5231, grid},
    {5232, 5233, chooseAxis},
    {5234, 5234, skipFactor},
    {5235, 5236, colourBit},
    {5237, 5242, labelRange},
    {5243, 5243, wholeLabelSet},
    {5244, 5245, labelSetFromRange},
    {5246, 5246, storeNamedGraph},
    {5247, 5248, useNamedGraph},
    {5249, 5249, groupRange},
    {5250, 5251, fillFromGroup},
    {5252, 5256, seriesStyle},
    {5257, 5262, scale},
    {5263, 5266, scalePlacement},
    {5267, 5272, labelPlacement},
    {5273, 5274, copyOrMove},
};

}  // namespace

bool registerMenuCommands() {
  // Clears the choices left by earlier graph commands, so the value axis and series 0 are chosen
  // again and no group range is set.
  g_graph = GraphChoices{};
  bool all = true;
  for (const Span& span : kMenuCommands)
    for (int number = span.first; number <= span.last; ++number) {
      BuiltInCommandEntry entry{number, span.handler};
      // The call stands before `all` on purpose: && would otherwise skip it after a first failure,
      // and the remaining commands would not be registered.
      all = registerBuiltInCommands(std::span(&entry, 1)) && all;
    }
  return all;
}
