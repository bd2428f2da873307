// The page engine: destinations, line ends, setup strings, the page frame
// and the lines of a range built as the screen shows its cells.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "print/print.h"
#include "screen/format.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/settings_print.h"

PrintState printState;
PrintHooks printHooks;

const char* const kPortNames[kPortCount] = {"LPT1:", "COM1:", "LPT2:", "COM2:", "LPT1", "LPT2", "LPT3", "LPT4"};

namespace {

constexpr int kPrintWindow = 1;   // cells print as the first window shows them

// The spooler job of a parallel printer: open while one print command runs.
PrinterPort parallelJob;

// A damaged block cannot put a line outside its bounds: the numbers are
// kept to the ranges the prompts allow.
int setting(PrintWord field) {
  int v = printWord(appSettings, field);
  switch (field) {
    case PrintWord::kLeftMargin:
    case PrintWord::kRightMargin:
    case PrintWord::kColumnGap: return std::clamp(v, 0, 240);
    case PrintWord::kTopMargin:
    case PrintWord::kBottomMargin: return std::clamp(v, 0, 32);
    case PrintWord::kPageLength: return std::clamp(v, 1, 100);
    default: return v;
  }
}
std::string textSetting(PrintText field) { return printText(appSettings, field); }
CellRange rangeSetting(PrintRangeField field) { return printRangeSetting(appSettings, field); }
bool formatted() { return setting(PrintWord::kUnformatted) == 0; }

void message(int number) {
  if (printHooks.showMessage) printHooks.showMessage(number);
  else showPanelMessage(number);
}

void forgetDestination() {
  if (printState.destination == PrintDestination::kFile) printState.printFileName.clear();
  printState.destination = PrintDestination::kNone;
}

// Message 29 once; the command sends nothing more, and a destination that
// failed is given up (a print file's old contents stay).
void destinationFailed() {
  if (printState.stopped) return;
  printState.stopped = true;
  message(kMsgPrintDestination);
  printerAbandon(&parallelJob);
  if (printState.destination != PrintDestination::kParallel) {
    printerAbandon(&printState.port);
    forgetDestination();
  }
}

PrinterPort* activePort() {
  return printState.destination == PrintDestination::kParallel ? &parallelJob : &printState.port;
}

// Bytes wait here and go out in blocks: at this size, and at the end of
// every print command.
constexpr size_t kSendBlock = 16384;
std::string pending;

void flushPending() {
  if (pending.empty()) return;
  if (!printState.stopped && !printerWrite(activePort(), pending.data(), pending.size())) destinationFailed();
  pending.clear();
}

void emit(std::string_view bytes) {
  if (printState.stopped || bytes.empty()) return;
  if (printHooks.capture) printHooks.capture->append(bytes);
  if (printHooks.captureOnly) return;
  pending.append(bytes);
  // A serial line gets each line at once: its flow control works per line.
  if (pending.size() >= kSendBlock || printState.destination == PrintDestination::kSerial) flushPending();
}

// Ctrl-Break ends the work at the next line and is then cleared.
bool breakRequested() {
  if (printState.breakSeen || breakFlag() == 0) return printState.breakSeen;
  setBreakFlag(0);
  printState.breakSeen = true;
  printState.stopped = true;
  return true;
}

bool workStopped() { return printState.stopped || breakRequested(); }

// Starts a print command: the page number, the destination (the printer
// of the port setting when none was chosen) and a parallel printer's job.
bool beginWork() {
  printState.stopped = false;
  printState.breakSeen = false;
  if (printState.pageNumber == 0) printState.pageNumber = 1;
  if (printHooks.captureOnly) {
    if (printState.destination == PrintDestination::kNone) printState.destination = PrintDestination::kDevice;
    return true;
  }
  if (printState.destination == PrintDestination::kNone && !choosePrinter()) return false;
  if (printState.destination == PrintDestination::kParallel && !printerOpen(parallelJob)) {
    if (!spoolerOpen(&parallelJob, spoolerQueue(printState.parallelPort + 1))) {
      message(kMsgPrintDestination);
      return false;
    }
  }
  return true;
}

// Ends it: a parallel printer's job goes to the spooler, which must take it.
bool endWork() {
  flushPending();
  if (printerOpen(parallelJob) && !printerClose(&parallelJob) && !printState.stopped) {
    printState.stopped = true;
    message(kMsgPrintDestination);
  }
  return !printState.stopped;
}

std::string blanks(int n) { return std::string(size_t(std::max(n, 0)), ' '); }

// The header or footer line: expanded to the width between the margins
// and sent after the left margin.
void sendTitleLine(PrintText field) {
  int left = setting(PrintWord::kLeftMargin), right = setting(PrintWord::kRightMargin);
  panelState.pageNumber = printState.pageNumber;
  std::string text = expandText(textSetting(field), right - left);
  sendLine(text.empty() ? std::string() : blanks(left) + text, true);
}

void blankLines(int count) {
  for (int i = 0; i < count && !printState.stopped; ++i) sendLine({}, true);
}

void topOfPage() {
  blankLines(setting(PrintWord::kTopMargin));
  sendSetup(textSetting(PrintText::kPageStartString));
  sendTitleLine(PrintText::kHeader);
  sendSetup(textSetting(PrintText::kAfterHeaderString));
  blankLines(2);
}

int lastRowLine() {
  return setting(PrintWord::kPageLength) - setting(PrintWord::kBottomMargin) - 3;
}

void endOfPage() {
  int pageLength = setting(PrintWord::kPageLength);
  if (!formatted()) {
    if (printState.lineNumber != 1 && pageLength != 1)
      while (printState.lineNumber != 1 && !printState.stopped) sendLine({}, true);
    return;
  }
  int footerLine = pageLength - setting(PrintWord::kBottomMargin);
  while (printState.lineNumber < footerLine && !printState.stopped) sendLine({}, true);
  sendSetup(textSetting(PrintText::kPageEndString));
  sendTitleLine(PrintText::kFooter);
  ++printState.pageNumber;
  while (printState.lineNumber != 1 && !printState.stopped) sendLine({}, true);
  printState.lineNumber = 1;
  if (setting(PrintWord::kPausePerPage) != 0 && !printState.stopped) {
    if (printHooks.pauseForPage) printHooks.pauseForPage();
    else message(kMsgPageWait);
  }
}

// ---------------------------------------------------------------------------
// Lines of a range

struct Slot {
  int column;
  int left;    // position in the line, from 0
  int width;
};

struct Strip {
  std::vector<Slot> columns;
};

struct LineLayout {
  std::vector<Slot> border;
  int stripLeft = 0;
  std::vector<Strip> strips;
};

int columnWidth(int column) { return columnWidthIn(kPrintWindow - 1, column); }

LineLayout layOutColumns(const CellRange& range) {
  LineLayout out;
  int right = setting(PrintWord::kRightMargin), gap = setting(PrintWord::kColumnGap);
  int pos = setting(PrintWord::kLeftMargin);
  CellRange border = rangeSetting(PrintRangeField::kBorderColumns);
  if (printRangeIsSet(border)) {
    for (int c = border.firstColumn; c <= border.lastColumn; ++c) {
      if (columnHidden(c)) continue;
      int w = columnWidth(c);
      if (pos + w + gap > right) break;
      out.border.push_back({c, pos, w});
      pos += w + gap;
    }
  }
  out.stripLeft = pos;
  for (int c = range.firstColumn; c <= range.lastColumn;) {
    Strip strip;
    int at = out.stripLeft;
    for (; c <= range.lastColumn; ++c) {
      if (columnHidden(c)) continue;
      int w = columnWidth(c);
      if (!strip.columns.empty() && at + w + gap > right) break;
      strip.columns.push_back({c, at, w});
      at += w + gap;
    }
    if (!strip.columns.empty()) out.strips.push_back(std::move(strip));
  }
  return out;
}

bool fetchCell(int column, int row, CellRecord* out) {
  if (!findCell(column, row) || !store.current) return false;
  *out = *store.current;
  return true;
}

// Empty: no value, and no placeholder fill to show.
bool printsNothing(const CellRecord& r, const CellView& view) {
  return valueState(r.header) == kValueEmpty && (view.attrWord & kAttrPlaceholderUnderscore) == 0;
}

DisplayText displayText;   // reused for every cell

struct Run {
  int slot, from, to;
};

// Writes the cells of `slots` into `line` from right to left: a label runs
// on over empty cells to its right and is cut where the next printed cell
// begins (or at `segmentEnd`). `spillFrom` > 0: the columns left of the
// segment, from there down to `spillStop`, may run into it.
void renderSegment(std::string& line, int* used, const std::vector<Slot>& slots, int row, int segmentEnd,
                   int spillFrom, int spillStop, std::vector<Run>* runs) {
  if (slots.empty()) return;
  int boundary = segmentEnd;
  for (int i = int(slots.size()) - 1; i >= 0; --i) {
    const Slot& s = slots[size_t(i)];
    CellRecord r;
    if (!fetchCell(s.column, row, &r)) continue;
    CellView view = loadCellView(&r, kPrintWindow);
    if (printsNothing(r, view)) continue;
    int room = boundary - s.left;
    if (room <= 0) continue;
    cellDisplayText(&r, s.width, kPrintWindow, &displayText);
    int n = std::min(displayText.length, room);
    line.replace(size_t(s.left), size_t(n), displayText.text, size_t(n));
    *used = std::max(*used, s.left + n);
    if (view.unprotected) runs->push_back({i, s.left, s.left + std::min(std::max(n, s.width), room)});
    boundary = s.left;
  }
  int segmentLeft = slots.front().left;
  int gap = setting(PrintWord::kColumnGap);
  int distance = 0;
  for (int c = spillFrom; c >= spillStop && c >= 1 && boundary > segmentLeft; --c) {
    if (columnHidden(c)) continue;
    distance += columnWidth(c) + gap;
    CellRecord r;
    if (!fetchCell(c, row, &r)) continue;
    CellView view = loadCellView(&r, kPrintWindow);
    if (printsNothing(r, view)) continue;
    if (isLabel(r.header)) {
      cellDisplayText(&r, columnWidth(c), kPrintWindow, &displayText);
      if (displayText.length > distance) {
        int n = std::min(displayText.length - distance, boundary - segmentLeft);
        line.replace(size_t(segmentLeft), size_t(n), displayText.text + distance, size_t(n));
        *used = std::max(*used, segmentLeft + n);
      }
    }
    break;
  }
}

// Inserts the highlight strings around each run of adjacent unprotected
// cells (none for a print file).
std::string withHighlights(const std::string& line, std::vector<Run> runs) {
  if (runs.empty() || printState.destination == PrintDestination::kFile) return line;
  std::string on = expandSetupString(textSetting(PrintText::kHighlightOn));
  std::string off = expandSetupString(textSetting(PrintText::kHighlightOff));
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.from < b.from; });
  std::vector<Run> merged;
  for (const Run& r : runs) {
    if (!merged.empty() && r.slot == merged.back().slot + 1 && r.from <= merged.back().to + setting(PrintWord::kColumnGap))
      merged.back() = {r.slot, merged.back().from, r.to};
    else merged.push_back(r);
  }
  std::string out;
  size_t at = 0;
  for (const Run& r : merged) {
    size_t from = std::min(size_t(r.from), line.size()), to = std::min(size_t(r.to), line.size());
    if (from < at) continue;
    out.append(line, at, from - at);
    out += on;
    out.append(line, from, to - from);
    out += off;
    at = to;
  }
  out.append(line, at, std::string::npos);
  return out;
}

std::string buildLine(const LineLayout& layout, const Strip& strip, int row) {
  int right = setting(PrintWord::kRightMargin);
  std::string line(size_t(std::max(right, 0)), ' ');
  int used = 0;
  std::vector<Run> runs, borderRuns;
  if (!layout.border.empty()) {
    const Slot& last = layout.border.back();
    renderSegment(line, &used, layout.border, row, last.left + last.width, 0, 1, &borderRuns);
    used = std::max(used, last.left + last.width);
  }
  const Slot& first = strip.columns.front();
  const Slot& last = strip.columns.back();
  CellRange border = rangeSetting(PrintRangeField::kBorderColumns);
  int spillStop = layout.border.empty() ? 1 : border.lastColumn + 1;
  renderSegment(line, &used, strip.columns, row, right, first.column - 1, spillStop, &runs);
  for (Run& r : runs) r.slot += int(layout.border.size()) + 1;
  runs.insert(runs.end(), borderRuns.begin(), borderRuns.end());
  used = std::max(used, last.left + last.width);
  line.resize(size_t(std::min(std::max(used, 0), right)));
  return withHighlights(line, runs);
}

// A row's special meaning: its cell in the range's first column is a
// label with the "|" alignment.
enum class RowKind : uint8_t { kPrinted, kPageEnd, kSetup, kSilent };

RowKind rowKind(int firstColumn, int row, std::string* setup) {
  CellRecord r;
  if (!fetchCell(firstColumn, row, &r) || !isLabel(r.header)) return RowKind::kPrinted;
  int alignment = isPlainLabel(r.header) ? labelAlignment(r.header)
                                         : (loadCellView(&r, kPrintWindow).attrWord & kLabelAlignmentMask);
  if (alignment != kAlignBar) return RowKind::kPrinted;
  std::string text;
  recordText(r, &text);
  if (text.empty() && (r.header & kFormulaMark) != 0) return RowKind::kPrinted;
  if (text == "::") return RowKind::kPageEnd;
  if (!text.empty() && text[0] == '|') {
    *setup = text.substr(1);
    return RowKind::kSetup;
  }
  return RowKind::kSilent;
}

// Makes room for one more printed row: ends a full page and begins a new
// one with its frame and border rows.
void printRowLine(const LineLayout& layout, const Strip& strip, int row);

void beforeRow(const LineLayout& layout, const Strip& strip, bool withBorderRows) {
  if (!formatted()) return;
  if (printState.lineNumber > lastRowLine()) endOfPage();
  if (printState.lineNumber != 1 || printState.stopped) return;
  topOfPage();
  CellRange borderRows = rangeSetting(PrintRangeField::kBorderRows);
  if (!withBorderRows || !printRangeIsSet(borderRows)) return;
  for (int r = borderRows.firstRow; r <= borderRows.lastRow && !workStopped(); ++r) {
    if (printState.lineNumber > lastRowLine()) break;
    sendLine(buildLine(layout, strip, r));
  }
}

void printRowLine(const LineLayout& layout, const Strip& strip, int row) {
  beforeRow(layout, strip, true);
  if (!printState.stopped) sendLine(buildLine(layout, strip, row));
}

bool marginsRefused() {
  return formatted() && setting(PrintWord::kTopMargin) + setting(PrintWord::kBottomMargin) + 6 >=
                            setting(PrintWord::kPageLength);
}

}  // namespace

// ---------------------------------------------------------------------------

void sendLine(std::string_view text, bool frame) {
  if (printState.stopped) return;
  std::string out(text);
  out += '\r';
  bool lineFeed = setting(PrintWord::kCrLf) != 0;
  if (lineFeed) out += '\n';
  bool doubled = !frame && setting(PrintWord::kDoubleSpacing) != 0;
  if (doubled) out += '\n';
  emit(out);
  int pageLength = setting(PrintWord::kPageLength);
  printState.lineNumber += doubled ? 2 : 1;
  while (printState.lineNumber > pageLength) printState.lineNumber -= pageLength;
}

std::string expandSetupString(std::string_view text) {
  std::string out;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 3 >= text.size()) break;   // among the last three: the rest as it stands
    if (std::isdigit(uint8_t(text[i + 1])) && std::isdigit(uint8_t(text[i + 2])) && std::isdigit(uint8_t(text[i + 3]))) {
      out += char((text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += '\\';
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

void sendSetup(std::string_view text, bool always) {
  if (text.empty()) return;
  if (!always && printState.destination == PrintDestination::kFile) return;
  emit(expandSetupString(text));
}

bool printGo() {
  if (setting(PrintWord::kUsePrintManager) != 0) return runPrintManager();
  CellRange range = rangeSetting(PrintRangeField::kPrintRange);
  if (!printRangeIsSet(range)) {
    message(kMsgNoPrintRange);
    return false;
  }
  if (marginsRefused()) {
    message(kMsgMarginsTooLarge);
    return false;
  }
  if (!beginWork()) return false;
  sendSetup(textSetting(PrintText::kSetupString));
  LineLayout layout = layOutColumns(range);
  for (size_t s = 0; s < layout.strips.size() && !workStopped(); ++s) {
    const Strip& strip = layout.strips[s];
    if (s > 0 && printState.lineNumber != 1) endOfPage();
    for (int row = range.firstRow; row <= range.lastRow && !workStopped(); ++row) {
      std::string setup;
      switch (rowKind(range.firstColumn, row, &setup)) {
        case RowKind::kPrinted: printRowLine(layout, strip, row); break;
        case RowKind::kPageEnd: endOfPage(); break;
        case RowKind::kSetup: sendSetup(setup, true); break;
        case RowKind::kSilent: break;
      }
    }
  }
  // A serial line's receive handler would go here; the line stays open.
  return endWork();
}

bool printLine() {
  if (!beginWork()) return false;
  if (formatted() && printState.lineNumber == 1) sendTitleLine(PrintText::kHeader);
  sendLine({}, true);
  return endWork();
}

bool printPage() {
  if (!beginWork()) return false;
  endOfPage();
  return endWork();
}

// ---------------------------------------------------------------------------
// Destinations

std::string printFileNameFor(std::string_view typed) {
  std::string name(typed);
  if (pathName(name).find('.') == std::string_view::npos) name += ".PRN";
  // The name as typed when that file exists; else the name upper-cased
  // (the directory stays as typed: Linux names keep their case), or an
  // existing file of the directory that matches it without regard to case.
  if (fileExists(name)) return name;
  std::string directory(pathDirectory(name));
  std::string upper(pathName(name));
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  std::string wanted = directory.empty() ? upper : pathJoin(directory, upper);
  std::string existing = fileFindCaseless(wanted);
  return existing.empty() ? wanted : existing;
}

std::string serialDevicePath(int port) {
  std::string variable = "TALYX_COM" + std::to_string(port);
  std::string path = envValue(variable.c_str());
  if (!path.empty()) return path;
  return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

std::string spoolerQueue(int printer) {
  if (printer < 1 || printer > 4) return {};
  std::string queue = textSetting(PrintText(int(PrintText::kQueue1) + printer - 1));
  if (!queue.empty()) return queue;
  std::string variable = "TALYX_LPT" + std::to_string(printer);
  return envValue(variable.c_str());
}

bool closePrintDestination() {
  bool ok = printerClose(&printState.port);
  // A closed serial line is opened again by the next print command.
  if (printState.destination != PrintDestination::kParallel) {
    forgetDestination();
  }
  if (!ok) message(kMsgPrintDestination);
  return ok;
}

bool choosePrinter() {
  if (setting(PrintWord::kUsePrintManager) != 0) return true;
  int port = setting(PrintWord::kPort);
  if (port < 0 || port >= kPortCount) port = 0;
  if (printerOpen(printState.port)) closePrintDestination();
  printState.destination = PrintDestination::kNone;
  switch (port) {
    case 0:
    case 2:
      printState.destination = PrintDestination::kParallel;
      printState.parallelPort = port / 2;
      return true;
    case 1:
    case 3: {
      SerialLine line{setting(PrintWord::kBaud), setting(PrintWord::kParity), setting(PrintWord::kWordLength),
                      setting(PrintWord::kStopBits)};
      if (line.baud < 0) return false;
      int number = port == 1 ? 1 : 2;
      if (line.baud > 8) {
        if (printHooks.showMessageWithName) printHooks.showMessageWithName(kMsgBadBaud, std::to_string(line.baud));
        else message(kMsgBadBaud);
        return false;
      }
      if (!serialOpen(&printState.port, serialDevicePath(number), line)) {
        if (printHooks.showMessageWithName) printHooks.showMessageWithName(kMsgNoUart, std::to_string(number));
        else message(kMsgNoUart);
        return false;
      }
      printState.destination = PrintDestination::kSerial;
      return true;
    }
    default:
      // The DOS devices: a spooler job that stays open until quit.
      if (!spoolerOpen(&printState.port, spoolerQueue(port - 3))) {
        message(kMsgPrintDestination);
        return false;
      }
      printState.destination = PrintDestination::kDevice;
      return true;
  }
}

bool choosePrintFile(std::string_view typed) {
  std::string name = printFileNameFor(typed);
  if (fileExists(name) && printHooks.mayReplace && !printHooks.mayReplace(name)) return false;
  if (printerOpen(printState.port)) closePrintDestination();
  printState.destination = PrintDestination::kNone;
  if (!printFileOpen(&printState.port, name)) {
    message(kMsgPrintDestination);
    return false;
  }
  printState.destination = PrintDestination::kFile;
  printState.printFileName = name;
  return true;
}

void endPrinting() {
  flushPending();
  printerClose(&parallelJob);
  if (printerOpen(printState.port)) printerClose(&printState.port);
  forgetDestination();
}

void closePrintingAtExit() {
  static bool registered = false;
  if (!registered) registered = registerExitHandler(endPrinting);
}

void resetPrinting() {
  pending.clear();
  // What was printed so far is the user's: jobs and files are completed.
  printerClose(&parallelJob);
  printerClose(&printState.port);
  printState = PrintState{};
  printHooks = PrintHooks{};
}
