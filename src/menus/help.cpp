// Help screens: the file, the context, the box and its keys.
#include "menus/help.h"

#include <algorithm>

#include "formula/evaluator.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/engine.h"
#include "menus/keytables.h"
#include "platform/files.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/panel.h"
#include "screen/screencmds.h"
#include "store/cellfunc.h"
#include "store/settings.h"

// Loads an application's help file into memory, works out which numbered screen fits where the
// user is, and shows screens in a box with links to follow. openHelpFile fills helpFile, which
// must be open before a box can appear. The menu item, the fixed number, the help table or the
// cell then gives a screen number, and showHelpReading loads that screen into a HelpView and
// handles keys until one closes it. Ordinary help and the halt box share this loop and differ only
// in where their keys come from.
HelpFile helpFile;
HelpBoxSettings helpBox;
HelpContext helpContext;

namespace {

constexpr size_t kHelpFileMaxBytes = 4u << 20;   // a larger file is not a help file
constexpr int kMessageNoHelpFile = 7;

bool g_shown = false;

// Succeeds only when the whole file was read: a failed size query, a file over the limit or a
// short read gives false. An empty file succeeds with no bytes and is left to the header check.
bool readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  long long size = fileSizeOf(path);
  if (size < 0 || size_t(size) > kHelpFileMaxBytes) return false;
  FileHandle f = fileOpen(path, FileAccess::Read, FileShare::DenyNone);
  if (f == kNoFile) return false;
  bytes->assign(size_t(size), 0);
  long got = size == 0 ? 0 : fileRead(f, bytes->data(), long(size));
  fileClose(f);
  return got == long(size);
}

// Tries the name as it stands first, then each PATH directory in order, and gives an empty string
// when nothing matches. A name containing "/" is not searched for along PATH.
std::string findOnPath(std::string_view name) {
  std::string plain(name);
  if (fileExists(plain)) return plain;
  if (plain.find('/') != std::string::npos) return {};
  std::string path = envValue("PATH");
  size_t from = 0;
  // The last directory has no ":" after it, so its end is the string's length. For "/a:/b" the
  // pieces start at 0 and 3, then from becomes 6, past the length 5, and the loop stops.
  while (from <= path.size()) {
    size_t end = path.find(':', from);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(from, end - from);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + plain;
      if (fileExists(candidate)) return candidate;
    }
    from = end + 1;
  }
  return {};
}

std::string upperName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// ---- the box -------------------------------------------------------------------

struct HelpView {
  int screen = 1;
  std::vector<HelpLine> lines;
  int selected = -1;   // the selected link line, -1 none
  int box = 0;
  // Rows count from 0; top is the first text row, so the frame lies on rows top - 1 and top +
  // shown.
  int top = 3, shown = 18;
};

// Screen 1 comes from the copy made when the file opened, the others are read from the file's
// bytes on demand. The range check is also what stops PgUp before screen 1 and PgDn after the
// last.
bool loadScreen(int screen, std::vector<HelpLine>* lines) {
  if (!helpFile.open || screen < 1 || screen > helpFile.count) return false;
  if (screen == 1) {
    *lines = helpFile.first;
    return !lines->empty();
  }
  return readHelpScreen(helpFile.bytes, helpFile.count, helpFile.indexAt, screen, lines);
}

int firstLink(const HelpView& v) {
  for (size_t i = 0; i < v.lines.size(); ++i)
    if (v.lines[i].link != 0) return int(i);
  return -1;
}
int lastLink(const HelpView& v) {
  for (size_t i = v.lines.size(); i-- > 0;)
    if (v.lines[i].link != 0) return int(i);
  return -1;
}

// The text as its label shows in the 64-character field: a leading
// ' " ^ aligns it left, right or centred; cut to the field.
std::string fieldText(std::string_view text) {
  char align = '\'';
  if (!text.empty() && (text[0] == '\'' || text[0] == '"' || text[0] == '^')) {
    align = text[0];
    text.remove_prefix(1);
  }
  if (text.size() > size_t(kHelpTextWidth)) text = text.substr(0, size_t(kHelpTextWidth));
  size_t pad = size_t(kHelpTextWidth) - text.size();
  // A 61-character text leaves pad 3: right-aligned it gets 3 blanks before, centred 1 before and
  // 2 after. The result is always the full 64 wide, so it covers whatever the row showed before.
  size_t before = align == '"' ? pad : align == '^' ? pad / 2 : 0;
  return std::string(before, ' ') + std::string(text) + std::string(pad - before, ' ');
}

// Writes every text row of the box, blank ones too, so a short screen leaves nothing of a longer
// one behind.
void drawView(const HelpView& v) {
  for (int i = 0; i < v.shown; ++i) {
    int entry = kColourHelp19;
    std::string_view text;
    if (size_t(i) < v.lines.size()) {
      text = v.lines[size_t(i)].text;
      if (v.lines[size_t(i)].link != 0) entry = i == v.selected ? kColourHelp21 : kColourHelp20;
    }
    screenWrite(v.top + i, kHelpBoxColumn + 1, fieldText(text), colourAttribute(entry));
  }
  screenFlush();
}

// Loads into a local list first: when the number is refused, the view keeps its screen and
// selection.
bool showScreen(HelpView& v, int screen) {
  std::vector<HelpLine> lines;
  if (!loadScreen(screen, &lines)) {
    errorBeep();
    return false;
  }
  v.screen = screen;
  v.lines = std::move(lines);
  v.selected = firstLink(v);
  drawView(v);
  return true;
}

// Up and Down: the previous or next link line, wrapping.
void stepLink(HelpView& v, int step) {
  int n = int(v.lines.size());
  if (v.selected < 0 || n == 0) {
    errorBeep();
    return;
  }
  int at = v.selected;
  for (int i = 0; i < n; ++i) {
    at = (at + step + n) % n;
    if (v.lines[size_t(at)].link != 0) break;
  }
  v.selected = at;
  drawView(v);
}

// A left press on a link line selects it, on the selected line follows
// it; a press outside the box closes help (false). Releases, moves and
// the other lines do nothing.
bool helpMouse(HelpView& v) {
  const MouseEvent& e = currentMouseEvent();
  if (!(e.changed & kMouseLeft) || !e.pressed) return true;
  // Mouse positions count from 1, the box's rows and columns from 0. The test below counts the
  // frame as inside, so a press on it does not close help.
  int row = e.row - 1, column = e.column - 1;
  if (row < v.top - 1 || row > v.top + v.shown || column < kHelpBoxColumn ||
      column >= kHelpBoxColumn + kHelpBoxWidth)
    return false;
  int line = row - v.top;
  if (line < 0 || line >= int(v.lines.size()) || v.lines[size_t(line)].link == 0) return true;
  if (line == v.selected) {
    showScreen(v, v.lines[size_t(line)].link);
  } else {
    v.selected = line;
    drawView(v);
  }
  return true;
}

}  // namespace

// ---- the file ------------------------------------------------------------------

void closeHelpFile() { helpFile = HelpFile{}; }

bool openHelpFile(std::string_view name) {
  // Closing comes first, so after a failure no help file is open, not even the previous one.
  closeHelpFile();
  if (name.empty() || upperName(name) == "CUSTOMIZ.HLP") return true;
  std::string path = findOnPath(name);
  // Filled locally and moved into helpFile only once the header has been accepted.
  HelpFile file;
  if (path.empty() || !readWholeFile(path, &file.bytes) ||
      !readHelpHeader(file.bytes, &file.count, &file.indexAt)) {
    showPanelMessage(kMessageNoHelpFile);
    return false;
  }
  file.open = true;
  file.path = path;
  readHelpScreen(file.bytes, file.count, file.indexAt, 1, &file.first);
  helpFile = std::move(file);
  return true;
}

// ---- the context ---------------------------------------------------------------

namespace {

// The screen number in the table's first column of `row`: a number or a
// formula's value as a 16-bit whole number; 0 for a label, an empty cell,
// NA or ERR.
int tableScreen(int column, int row) {
  if (!findCell(column, row) || !store.current) return 0;
  CellValue v = currentCellValue();
  double value = 0;
  if (v.kind == CellValueKind::kReal) value = v.real;
  else if (v.kind == CellValueKind::kLong) value = v.integer;
  else return 0;
  int32_t whole = 0;
  if (!realToLong(value, &whole)) return 0;
  // Only the low 16 bits count: 65537 gives screen 1, and 40000 gives -25536, which loadScreen
  // refuses.
  return int(int16_t(whole));
}

}  // namespace

int contextHelp(int column, int row) {
  if (helpContext.fixedNumber != 0) return helpContext.fixedNumber;
  // {CONTEXT} and {HELPTABLE} of the running application.
  if (!helpContext.tableSet) return helpContextOfCell(column, row);
  CellRange table = helpContext.table;
  // A negative last row means "to the end of the sheet". It is resolved on a copy at each call, so
  // the table follows rows added later.
  if (table.lastRow < 0) table.lastRow = sheet.lastRowInUse;
  table = orderedRange(table);
  // The table needs two columns, numbers then ranges: columns 3 to 4 pass, 3 to 3 gives no help.
  if (table.firstColumn < 1 || table.firstColumn + 1 > table.lastColumn || table.firstRow < 1 ||
      table.lastRow > kLastSheetRow)
    return 0;
  int found = smallestRangeRow(table, table.firstColumn + 1, column, row);
  return found == 0 ? 0 : tableScreen(table.firstColumn, found);
}

int currentHelpScreen() {
  if (menuOnScreen()) {
    int item = menuHelpItem();
    if (item != 0) return item;
  }
  if (macroHooks.pointerCell) {
    CellAddress at = macroHooks.pointerCell();
    int screen = contextHelp(at.column, at.row);
    if (screen != 0) return screen;
  } else if (helpContext.fixedNumber != 0) {
    // With a pointer cell, contextHelp checks the fixed number itself; without one it must be
    // checked here.
    return helpContext.fixedNumber;
  }
  return 1;
}

// ---- the box and its keys ------------------------------------------------------

bool helpShown() { return g_shown; }

namespace {

// The help box with its keys from `readKey`.
void showHelpReading(int screen, int (*readKey)()) {
  // The loop below may fetch keys through nextKey, whose F1 hook leads back here; g_shown keeps a
  // second box from opening over the first.
  if (!helpFile.open || g_shown) {
    errorBeep();
    return;
  }
  HelpView v;
  int rows = screenRows();
  v.shown = std::clamp(helpBox.lines, 1, std::max(1, rows - 2));
  v.top = std::max(3, helpBox.top);
  // Moves the box up when its bottom frame would leave the screen. With 25 rows, 18 lines and top
  // 10, top becomes 6: text on rows 6 to 23, frame on 5 and 24.
  if (v.top + v.shown + 1 > rows) v.top = std::max(1, rows - 1 - v.shown);
  std::vector<HelpLine> lines;
  // Loaded before the box opens, so a refused screen beeps without leaving a box to close.
  if (!loadScreen(screen, &lines)) {
    errorBeep();
    return;
  }
  v.box = openBox(kHelpBoxColumn, v.top - 1, kHelpBoxWidth, v.shown + 2, colourAttribute(kColourHelp19),
                  kNoBoxAttribute, colourAttribute(kColourBoxFrame));
  if (v.box == 0) {
    errorBeep();
    return;
  }
  g_shown = true;
  v.screen = screen;
  v.lines = std::move(lines);
  v.selected = firstLink(v);
  drawView(v);
  for (bool going = true; going;) {
    int key = readKey();
    switch (key) {
      case kKeyUp: stepLink(v, -1); break;
      case kKeyDown: stepLink(v, 1); break;
      case kKeyHome:
      case kKeyEnd:
        if (v.selected < 0) {
          errorBeep();
          break;
        }
        v.selected = key == kKeyHome ? firstLink(v) : lastLink(v);
        drawView(v);
        break;
      case kKeyEnter:
        if (v.selected < 0) errorBeep();
        else showScreen(v, v.lines[size_t(v.selected)].link);
        break;
      case kKeyPgUp: showScreen(v, v.screen - 1); break;
      case kKeyPgDn: showScreen(v, v.screen + 1); break;
      case kKeyMouse: going = helpMouse(v); break;
      case kKeyEsc:
      case kKeyBreak:
      case 3:   // a handled break
      case kKeyScriptEnd: going = false; break;
      default: errorBeep(); break;
    }
  }
  closeBox(v.box);
  g_shown = false;
  screenFlush();
}

}  // namespace

void showHelp(int screen) { showHelpReading(screen, nextKey); }

namespace {
int g_haltContext = 0;
// The halt box reads the keyboard itself, and so does its help: a running
// macro's keys are not the user's answer.
int keyboardKey() {
  int key = readKeyboardDirect();
  // A negative result becomes the end-of-keys code, which closes help; passed on as it is, it
  // would only make the loop beep and read again.
  return key < 0 ? kKeyScriptEnd : key;
}
bool haltBoxHelpKey(int key) {
  if (key != kKeyF1) return false;
  showHelpReading(g_haltContext, keyboardKey);
  return true;
}
}  // namespace

void helpHaltBox(const std::string& text, int context) {
  // Kept in a variable because the key callback receives only the key, not the context.
  g_haltContext = context;
  panelMessageBoxKeys(text, context != 0 ? haltBoxHelpKey : nullptr);
}

void installHelpHooks() {
  macroHooks.haltBox = helpHaltBox;
  macroHooks.openHelp = [](int context) { showHelp(context == 0 ? currentHelpScreen() : context); };
  macroHooks.currentHelpContext = currentHelpScreen;
}
