// Help screens: the file, the context, the box and its keys.
#include "menus/help.h"

#include <algorithm>

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/engine.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/panel.h"

HelpFile helpFile;
HelpBoxSettings helpBox;
HelpContext helpContext;

namespace {

constexpr size_t kHelpFileMaxBytes = 4u << 20;   // a larger file is not a help file
constexpr int kMessageNoHelpFile = 7;

bool g_shown = false;

uint32_t word16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t word32(const std::vector<uint8_t>& b, size_t at) { return word16(b, at) | word16(b, at + 2) << 16; }

// The index entry of screen n (a position from 1), 0 when the index
// entry lies outside the file.
uint32_t screenStart(const std::vector<uint8_t>& b, int count, uint32_t indexAt, int n) {
  size_t at = size_t(indexAt) - 1 + size_t(count - n) * 4;
  if (at + 4 > b.size()) return 0;
  return word32(b, at);
}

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

std::string findOnPath(std::string_view name) {
  std::string plain(name);
  if (fileExists(plain)) return plain;
  if (plain.find('/') != std::string::npos) return {};
  std::string path = envValue("PATH");
  size_t from = 0;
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
  int top = 3, shown = 18;
};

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
  size_t before = align == '"' ? pad : align == '^' ? pad / 2 : 0;
  return std::string(before, ' ') + std::string(text) + std::string(pad - before, ' ');
}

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

}  // namespace

// ---- the file ------------------------------------------------------------------

bool readHelpHeader(const std::vector<uint8_t>& bytes, int* count, uint32_t* indexAt) {
  if (bytes.size() < 6) return false;
  uint32_t n = word16(bytes, 0);
  uint32_t at = word32(bytes, 2);
  if (n == 0 || at == 0 || at > bytes.size()) return false;
  if (size_t(at) - 1 + size_t(n) * 4 > bytes.size()) return false;
  *count = int(n);
  *indexAt = at;
  return true;
}

bool readHelpScreen(const std::vector<uint8_t>& bytes, int count, uint32_t indexAt, int screen,
                    std::vector<HelpLine>* lines) {
  lines->clear();
  if (screen < 1 || screen > count) return false;
  uint32_t start = screenStart(bytes, count, indexAt, screen);
  // The screen ends where the next starts; the last at the index when the
  // index follows it, else at the end of the file.
  uint32_t end = 0;
  if (screen < count) end = screenStart(bytes, count, indexAt, screen + 1);
  else end = indexAt > start ? indexAt : uint32_t(bytes.size() + 1);
  if (start == 0 || end <= start) return false;
  size_t at = size_t(start) - 1;
  size_t stop = std::min(size_t(end) - 1, bytes.size());
  while (at + 2 <= stop && lines->size() < size_t(kHelpScreenLines)) {
    size_t length = word16(bytes, at);
    at += 2;
    if (length > stop - at) break;   // a line cut by the screen's end or the file's
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    std::string_view body(text, length);
    size_t nul = body.find('\0');
    HelpLine line;
    line.text = std::string(body.substr(0, nul));
    if (nul != std::string_view::npos) {
      long link = 0;
      for (char c : body.substr(nul + 1)) {
        if (c < '0' || c > '9') break;
        link = link * 10 + (c - '0');
        if (link > 65535) break;
      }
      line.link = link > 65535 ? 0 : int(link);
    }
    lines->push_back(std::move(line));
    at += length;
  }
  return !lines->empty();
}

std::vector<uint8_t> writeHelpFile(const std::vector<std::vector<HelpLine>>& screens) {
  std::vector<uint8_t> out(6, 0);
  auto put16 = [&out](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  std::vector<uint32_t> starts;
  for (const std::vector<HelpLine>& screen : screens) {
    starts.push_back(uint32_t(out.size() + 1));
    for (const HelpLine& line : screen) {
      std::string body = line.text;
      body.push_back('\0');
      if (line.link != 0) body += std::to_string(line.link);
      put16(uint32_t(body.size()));
      out.insert(out.end(), body.begin(), body.end());
    }
  }
  uint32_t indexAt = uint32_t(out.size() + 1);
  for (size_t i = starts.size(); i-- > 0;) {
    put16(starts[i] & 0xFFFF);
    put16(starts[i] >> 16);
  }
  out[0] = uint8_t(screens.size());
  out[1] = uint8_t(screens.size() >> 8);
  for (int i = 0; i < 4; ++i) out[size_t(2 + i)] = uint8_t(indexAt >> (8 * i));
  return out;
}

void closeHelpFile() { helpFile = HelpFile{}; }

bool openHelpFile(std::string_view name) {
  closeHelpFile();
  if (name.empty() || upperName(name) == "CUSTOMIZ.HLP") return true;
  std::string path = findOnPath(name);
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

int contextHelp(int, int) {
  if (helpContext.fixedNumber != 0) return helpContext.fixedNumber;
  return 0;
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
    return helpContext.fixedNumber;
  }
  return 1;
}

// ---- the box and its keys ------------------------------------------------------

bool helpShown() { return g_shown; }

void showHelp(int screen) {
  if (!helpFile.open || g_shown) {
    errorBeep();
    return;
  }
  HelpView v;
  int rows = screenRows();
  v.shown = std::clamp(helpBox.lines, 1, std::max(1, rows - 2));
  v.top = std::max(3, helpBox.top);
  if (v.top + v.shown + 1 > rows) v.top = std::max(1, rows - 1 - v.shown);
  std::vector<HelpLine> lines;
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
    int key = nextKey();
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

void installHelpHooks() {
  macroHooks.openHelp = [](int context) { showHelp(context == 0 ? currentHelpScreen() : context); };
  macroHooks.currentHelpContext = currentHelpScreen;
}
