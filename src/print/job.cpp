// The print manager's job: the job file, the command line, the program
// run and its result's message.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/boxes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/save.h"
#include "platform/screen.h"
#include "print/print.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/settings_print.h"

namespace {

constexpr int kJobWindow = 1;
constexpr int kMsgProgramNotFound = 364;
constexpr int kMsgJobFailed = 340;
constexpr int kMsgJobDisk = 378;
constexpr int kMsgJobPrinter = 373;
constexpr int kMsgNoMemory = 371;

// The wait box while the program runs: 42 columns and 5 rows at column
// 19, row 10, its two messages centred on its first two inner rows.
constexpr int kWaitBoxColumn = 19, kWaitBoxRow = 10, kWaitBoxWidth = 42, kWaitBoxHeight = 5;
constexpr int kWaitBoxFill = 24, kWaitBoxShadow = 22, kWaitBoxText = 28;
constexpr int kMsgPrintManagerWait = 406;
constexpr int kMsgPrintManagerRunning = 401;

// Gives the box's handle for closeBox, or 0 when openBox gave none. In that case nothing is
// written and the cursor is left alone, and the caller must not close anything.
int openWaitBox() {
  int box = openBox(kWaitBoxColumn, kWaitBoxRow, kWaitBoxWidth, kWaitBoxHeight, colourAttribute(kWaitBoxFill),
                    colourAttribute(kWaitBoxShadow), colourAttribute(kWaitBoxFill));
  if (box == 0) return 0;
  const int inner = kWaitBoxWidth - 2;
  int row = kWaitBoxRow + 1;
  for (int message : {kMsgPrintManagerWait, kMsgPrintManagerRunning}) {
    // The cut to the 40 inner columns keeps the padding below from going negative. A 20-character
    // message starts at column 19 + 1 + (40 - 20) / 2 = 30.
    std::string text = panelMessageText(message).substr(0, size_t(inner));
    screenWrite(row++, kWaitBoxColumn + 1 + (inner - int(text.size())) / 2, text, colourAttribute(kWaitBoxText));
  }
  screenShowCursor(false);
  screenFlush();
  return box;
}

// What the program may have written over the display is drawn over again:
// the display is let go and taken again, which shows the whole text
// screen as it stands.
void reinitialiseScreen() {
  // The backend is read before screenClose so that the same one can be handed back to screenOpen.
  const DisplayBackend* display = screenBackend();
  screenClose();
  screenOpen(display);
}

// Appends the low 16 bits, low byte first: 300 becomes 0x2C, 0x01. Higher bits are dropped.
void putWord(std::vector<uint8_t>& out, int value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}

std::string trimmed(std::string_view text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

// findCell leaves its hit in store.current, and the record is copied out from there. On false,
// *out is unchanged.
bool fetch(int column, int row, CellRecord* out) {
  if (!findCell(column, row) || !store.current) return false;
  *out = *store.current;
  return true;
}

// A plain label carries its alignment in the header; for other records it comes from the view's
// attribute word, so the view must be loaded first.
int labelAlignmentOf(const CellRecord& r, const CellView& view) {
  return isPlainLabel(r.header) ? labelAlignment(r.header) : (view.attrWord & kLabelAlignmentMask);
}

// A row left out of the job: its first cell is a "|" label (but not a
// formula's empty result).
bool rowLeftOut(int firstColumn, int row) {
  // The first column of the range decides even when that column is hidden.
  CellRecord r;
  if (!fetch(firstColumn, row, &r) || !isLabel(r.header)) return false;
  if (labelAlignmentOf(r, loadCellView(&r, kJobWindow)) != kAlignBar) return false;
  std::string text;
  recordText(r, &text);
  return !(text.empty() && (r.header & kFormulaMark) != 0);
}

std::string programName() {
  std::string name = printText(appSettings, PrintText::kPrintManagerProgram);
  return name.empty() ? std::string("kvt") : name;
}

// Only a dot in the name part counts, so a dot in a directory survives: "/a.b/job.kvt" loses its
// last 4 characters and gives "/a.b/job".
std::string withoutExtension(std::string_view path) {
  std::string_view name = pathName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, path.size() - (name.size() - dot)));
}

// Number 0 shows nothing. A message with a name never goes to the plain showMessage hook; without
// its own hook, the name is joined to the text in the panel's box.
void show(const PrintManagerMessage& m) {
  if (m.number == 0) return;
  if (m.withName && printHooks.showMessageWithName) printHooks.showMessageWithName(m.number, m.name);
  else if (m.withName) panelMessageBox(panelMessageText(m.number) + ": " + m.name);
  else if (printHooks.showMessage) printHooks.showMessage(m.number);
  else showPanelMessage(m.number);
}

}  // namespace

// Layout: a 5-byte tag, four words for the range, one width byte per column, the cell records,
// then seven zero bytes. With three columns the records start at offset 5 + 8 + 3 = 16.
std::vector<uint8_t> printJobBytes() {
  CellRange range = printRangeSetting(appSettings, PrintRangeField::kPrintRange);
  std::vector<uint8_t> out = {'K', 'V', 'T', 'd', 0};
  putWord(out, range.firstRow);
  putWord(out, range.lastRow);
  putWord(out, range.firstColumn);
  putWord(out, range.lastColumn);
  // A hidden column still gets its byte, 0, so the widths stay in step with the column numbers.
  // The width lookup takes the window counted from 0, the cell calls below from 1.
  for (int c = range.firstColumn; c <= range.lastColumn; ++c)
    out.push_back(columnHidden(c) ? 0 : uint8_t(columnWidthIn(kJobWindow - 1, c)));
  // Worked out once per row beforehand, because the cells are walked column by column and would
  // otherwise repeat the test in every column.
  std::vector<bool> leftOut;
  for (int row = range.firstRow; row <= range.lastRow; ++row)
    leftOut.push_back(rowLeftOut(range.firstColumn, row));
  DisplayText shown;
  for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
    if (columnHidden(c)) continue;
    int width = columnWidthIn(kJobWindow - 1, c);
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      if (leftOut[size_t(row - range.firstRow)]) continue;
      CellRecord r;
      if (!fetch(c, row, &r)) continue;
      CellView view = loadCellView(&r, kJobWindow);
      if (view.hidden) continue;
      // An empty value is written only when its placeholder attribute is set; it then takes the
      // branch for values below, not the one for labels.
      if (valueState(r.header) == kValueEmpty && (view.attrWord & kAttrPlaceholderUnderscore) == 0) continue;
      char letter = 'R';
      std::string text;
      if (isLabel(r.header) && valueState(r.header) != kValueEmpty) {
        int alignment = labelAlignmentOf(r, view);
        std::string raw;
        recordText(r, &raw);
        // A label is asked for by its own length, not the column's, so a 30-character label in a
        // 9-wide column gets 32. A repeating label fills the column width instead.
        int at = alignment == kAlignRepeat ? width : int(raw.size()) + 2;
        cellDisplayText(&r, std::min(at, kMaxColumnWidth), kJobWindow, &shown);
        text.assign(shown.view());
        letter = alignment == kAlignRight ? 'R' : alignment == kAlignCentre ? 'C' : alignment == kAlignRepeat ? 'D' : 'L';
        // The bar moves from the text into the letter, so the length written below no longer
        // counts it.
        if (!text.empty() && text[0] == '|') {
          letter = 'B';
          text.erase(0, 1);
        }
      } else {
        // Values get twice the column width, 18 for a column of 9, within the maximum; the padding
        // is then trimmed off.
        cellDisplayText(&r, std::min(2 * width, kMaxColumnWidth), kJobWindow, &shown);
        text = trimmed(shown.view());
      }
      // A record is row, column, letter, text length and text: 7 bytes before the text.
      putWord(out, row);
      putWord(out, c);
      out.push_back(uint8_t(letter));
      putWord(out, int(text.size()));
      out.insert(out.end(), text.begin(), text.end());
    }
  }
  out.insert(out.end(), 7, 0);
  return out;
}

// The line must begin with exactly withoutExtension(jobPath), because runPrintManager cuts that
// many characters off to get the options.
std::string printManagerCommandLine(const std::string& jobPath) {
  int options = printWord(appSettings, PrintWord::kPrintManagerOptions);
  // The clamp keeps the index inside kPortNames: a setting of 9 selects entry 7.
  int port = std::clamp(printWord(appSettings, PrintWord::kPort), 0, kPortCount - 1);
  std::string line = withoutExtension(jobPath) + "  /P:" + kPortNames[port];
  if (options & kPmPortrait) line += " /PORT";
  if (options & kPmLandscape) line += " /LAND";
  if (options & kPmNoFormFeed) line += " /NFD";
  // Both bits together give the single option /FIT in place of /HORZ and /VERT.
  if ((options & kPmHorizontal) && (options & kPmVertical)) line += " /FIT";
  else if (options & kPmHorizontal) line += " /HORZ";
  else if (options & kPmVertical) line += " /VERT";
  return line;
}

std::string printJobPath() {
  std::string dir = printHooks.startDirectory ? printHooks.startDirectory() : currentDirectory();
  std::string app = printHooks.applicationPath ? printHooks.applicationPath() : std::string("TALYX");
  return pathJoin(dir, withoutExtension(pathName(app)) + ".kvt");
}

// A result outside these cases leaves number 0, for which show displays nothing.
PrintManagerMessage printManagerMessage(int result, const std::string& jobPath, const std::string& program) {
  PrintManagerMessage m;
  std::string formatFile = withoutExtension(jobPath) + ".FMT";
  switch (result) {
    case kRunNotFound:
      m = {kMsgProgramNotFound, program == "kvt" ? std::string("kvt.EXE") : program, true};
      break;
    case 10: case 53: case 76: m = {kMsgProgramNotFound, formatFile, true}; break;
    case 11: case 12: m = {kMsgJobFailed, formatFile, true}; break;
    case 57: case 68: m = {kMsgJobDisk, formatFile, true}; break;
    case 75: m = {kMsgJobPrinter, formatFile, true}; break;
    case kRunNoSwapRoom: m = {kMsgNoMemory, {}, false}; break;
    default: break;
  }
  return m;
}

// True means that the job was written and the run attempted; a result that has a message still
// returns true.
bool runPrintManager() {
  CellRange range = printRangeSetting(appSettings, PrintRangeField::kPrintRange);
  if (!printRangeIsSet(range)) {
    if (printHooks.showMessage) printHooks.showMessage(kMsgNoPrintRange);
    else showPanelMessage(kMsgNoPrintRange);
    return false;
  }
  // Kept so that both exits after setWait can put the mode back.
  int previousMode = panelState.mode;
  setWait();
  std::string jobPath = printJobPath();
  std::vector<uint8_t> job = printJobBytes();
  if (!saved(saveFileWhole(jobPath, job.data(), job.size()))) {
    setMode(previousMode);
    if (printHooks.showMessage) printHooks.showMessage(kMsgPrintDestination);
    else showPanelMessage(kMsgPrintDestination);
    return false;
  }
  std::string line = printManagerCommandLine(jobPath);
  // The job's name stays one argument whatever it holds; the options follow.
  std::vector<std::string> arguments{withoutExtension(jobPath)};
  // For "/my dir/TALYX.kvt" the first argument is "/my dir/TALYX" with its space, and only the
  // rest, such as "  /P:LPT1: /LAND", is split.
  std::string options = line.substr(arguments[0].size());
  for (std::string& a : splitCommandTail(options)) arguments.push_back(std::move(a));
  int box = openWaitBox();
  std::string program = programName();
  int result = printHooks.runProgram ? printHooks.runProgram(program, arguments)
                                     : runProgramWithArguments(program, arguments);
  // The screen is taken again before the box is closed, so closeBox and the flush work on a
  // display that is open and redrawn.
  reinitialiseScreen();
  if (box != 0) closeBox(box);
  screenFlush();
  // The job file goes whatever the result was; the message below needs only its path.
  fileDelete(jobPath);
  setMode(previousMode);
  show(printManagerMessage(result, jobPath, program));
  return true;
}
