// The menu engine: levels, drawing, keys.
#include "menus/engine.h"

#include <algorithm>
#include <vector>

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/dialog.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"

MenuSettings menuSettings;
MenuHooks menuHooks{};

namespace {

int g_runsOpen = 0;   // runs of the engine under way (a confirmation runs inside the command menu)
// A named resource is asked: a command item ends the run as the choice,
// its command not run.
bool g_answerOnly = false;

// Colour-table entries of the menu side.
constexpr int kColourItems = kColourMenu;             // items, boxes, descriptions
constexpr int kColourHighlight = kColourChooserBar;   // the highlighted item
constexpr int kColourShadow = kColourBoxFrame;
constexpr int kMaxBarColumns = 79;
constexpr size_t kMarkedNameMax = 24;

enum class Look : uint8_t { kRing, kBar, kBox };

// Where an item was drawn, for the mouse.
struct Spot {
  int32_t record;
  int row, column, width;
};

struct Level {
  int32_t first = kNoRecord;   // the level's sibling list
  int32_t current = kNoRecord; // the highlighted item
  Look look = Look::kRing;
  int box = 0;                 // the level's box, 0 none
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<Spot> spots;     // as last drawn
};

struct MenuRun {
  Level levels[kMaxMenuLevels];
  int depth = 0;               // levels open; levels[depth - 1] is current
  int descriptionBox = 0;
  bool barShown = false;
};

const MenuRun* g_shownRun = nullptr;   // the innermost run on screen (its highlight is F1's context)

MenuItem& item(int32_t at) { return menuResource.items[static_cast<size_t>(at)]; }
std::string_view itemText(int32_t at) { return menuText(menuResource, item(at).text); }

bool validRecord(int32_t at) { return at >= 0 && static_cast<size_t>(at) < menuResource.items.size(); }

std::vector<int32_t> siblings(int32_t first) { return siblingList(menuResource, first); }

std::vector<int32_t> visibleItems(int32_t first) {
  std::vector<int32_t> out;
  bool driven = macroRunning();
  for (int32_t at : siblings(first))
    if (menuItemVisible(item(at).showClass, menuSettings.menuSet, driven)) out.push_back(at);
  return out;
}

int labelWidth(int32_t at) { return static_cast<int>(menuItemLabel(itemText(at)).size()); }

uint8_t colour(int entry) { return colourAttribute(entry); }

int panelLine(int line) { return screenLayout.panel.top + line - 1; }

// ---- drawing -----------------------------------------------------------------

void closeDescription(MenuRun& run) {
  if (run.descriptionBox != 0) closeBox(run.descriptionBox);
  run.descriptionBox = 0;
}

// A description box beside the highlighted item: right of it when there
// is room, else left of it.
void openDescription(MenuRun& run, int column, int row, int besideLeft, std::string_view text) {
  std::vector<std::string> lines = descriptionLines(text);
  if (lines.empty()) return;
  int widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
  int width = std::min(widest + 4, kScreenColumns);
  int height = static_cast<int>(lines.size()) + 2;
  int x = column;
  if (x + width + 2 > kScreenColumns) x = std::max(0, besideLeft - width - 2);
  int y = std::min(row, std::max(0, screenRows() - height - 1));
  run.descriptionBox = openBox(x, y, width, height, colour(kColourItems), colour(kColourShadow), colour(kColourItems));
  if (run.descriptionBox == 0) return;
  for (size_t i = 0; i < lines.size(); ++i)
    screenWrite(y + 1 + static_cast<int>(i), x + 2, lines[i].substr(0, static_cast<size_t>(width - 4)),
                colour(kColourItems));
}

// An item records where it was drawn, unless it is boxed: then its
// place is the one given for its pop-up.
void noteWhereDrawn(MenuItem& it, int column, int row, int width) {
  if (it.height != 0) return;
  it.x = static_cast<uint8_t>(column);
  it.y = static_cast<uint8_t>(row);
  it.width = static_cast<uint8_t>(std::clamp(width, 0, 255));
}

// Items that do not fit the two lines are not drawn (nor chosen by the
// mouse; their letters still choose them).
void drawRing(Level& level) {
  level.spots.clear();
  int top = panelLine(2), bottom = panelLine(3);
  screenFill(ScreenRect{top, 0, bottom, kScreenColumns - 1}, ' ', colour(kColourPanel));
  int row = top, column = 0;
  for (int32_t at : visibleItems(level.first)) {
    std::string label = menuItemLabel(itemText(at));
    int width = static_cast<int>(label.size());
    if (column > 0 && column + width > menuSettings.width) {
      ++row;
      column = 0;
    }
    if (row > bottom) break;
    noteWhereDrawn(item(at), column, row, width);
    level.spots.push_back(Spot{at, row, column, width});
    screenWrite(row, column, label, colour(at == level.current ? kColourHighlight : kColourItems));
    column += width + 1;
  }
  if (level.current != kNoRecord && row < bottom)
    screenWrite(row + 1, 0, menuText(menuResource, item(level.current).text2), colour(kColourPanel));
}

void drawBar(MenuRun& run, Level& level) {
  screenFill(ScreenRect{0, 0, 0, kScreenColumns - 1}, ' ', colour(kColourItems));
  panelState.menuShowing = true;
  run.barShown = true;
  level.spots.clear();
  int column = 0;
  for (int32_t at : visibleItems(level.first)) {
    std::string label = menuItemLabel(itemText(at));
    if (column + static_cast<int>(label.size()) > kMaxBarColumns) break;
    noteWhereDrawn(item(at), column, 0, static_cast<int>(label.size()));
    level.spots.push_back(Spot{at, 0, column, static_cast<int>(label.size())});
    screenWrite(0, column, label, colour(at == level.current ? kColourHighlight : kColourItems));
    column += static_cast<int>(label.size()) + 1;
  }
}

void drawBoxItems(Level& level) {
  level.spots.clear();
  int row = level.y + 1;
  for (int32_t at : visibleItems(level.first)) {
    if (row >= level.y + level.height - 1) break;
    std::string label = " " + menuItemLabel(itemText(at));
    label.resize(static_cast<size_t>(std::max(level.width - 2, 0)), ' ');
    noteWhereDrawn(item(at), level.x + 1, row, level.width - 2);
    level.spots.push_back(Spot{at, row, level.x + 1, level.width - 2});
    screenWrite(row, level.x + 1, label, colour(at == level.current ? kColourHighlight : kColourItems));
    ++row;
  }
}

// Draws the current level and the highlighted item's description. A
// highlighted record that a macro took away meanwhile ({APPMENU} while
// the menu waits for a key) gives way to the level's first shown item.
void drawLevel(MenuRun& run) {
  closeDescription(run);
  Level& level = run.levels[run.depth - 1];
  if (!validRecord(level.current)) {
    std::vector<int32_t> shown = visibleItems(level.first);
    level.current = shown.empty() ? kNoRecord : shown.front();
  }
  switch (level.look) {
    case Look::kRing: drawRing(level); return;
    case Look::kBar: {
      drawBar(run, level);
      if (level.current == kNoRecord) return;
      const MenuItem& it = item(level.current);
      openDescription(run, it.x, 1, it.x, menuText(menuResource, it.text2));
      return;
    }
    case Look::kBox: {
      drawBoxItems(level);
      if (level.current == kNoRecord) return;
      int row = level.y + 1;
      std::vector<int32_t> shown = visibleItems(level.first);
      auto at = std::find(shown.begin(), shown.end(), level.current);
      row += static_cast<int>(at - shown.begin());
      openDescription(run, level.x + level.width + 1, row, level.x, menuText(menuResource, item(level.current).text2));
      return;
    }
  }
}

// Every open level again, boxes with their frames: a command's handler
// may have drawn over them.
void redrawAllLevels(MenuRun& run) {
  for (int i = 0; i < run.depth; ++i) {
    Level& level = run.levels[i];
    if (level.look == Look::kBox) {
      screenFill(ScreenRect{level.y, level.x, level.y + level.height - 1, level.x + level.width - 1}, ' ',
                 colour(kColourItems));
      drawFrame(level.x, level.y, level.width, level.height, colour(kColourItems));
      if (i + 1 < run.depth) drawBoxItems(level);
    } else if (level.look == Look::kBar && i + 1 < run.depth) {
      drawBar(run, level);
    }
  }
  drawLevel(run);
}

// ---- levels ------------------------------------------------------------------

bool isBoxed(int32_t at) { return validRecord(at) && item(at).height != 0; }

// Opens the list at `first` as a new level: `opener` is the item that
// opens it (kNoRecord for the top level).
bool openLevel(MenuRun& run, int32_t first, int32_t opener) {
  if (run.depth >= kMaxMenuLevels) return false;
  std::vector<int32_t> shown = visibleItems(first);
  if (shown.empty()) return false;
  claimTextScreen();
  closeDescription(run);
  Level level;
  level.first = first;
  level.current = shown.front();
  const Level* parent = run.depth > 0 ? &run.levels[run.depth - 1] : nullptr;
  bool boxed = isBoxed(opener);
  if (boxed || (parent && parent->look != Look::kRing)) {
    level.look = Look::kBox;
    int widest = 0;
    for (int32_t at : shown) widest = std::max(widest, labelWidth(at));
    level.width = std::min(widest + 4, kScreenColumns);
    level.height = std::min(static_cast<int>(shown.size()) + 2, screenRows());
    if (boxed) {
      const MenuItem& place = item(opener);
      level.x = place.x;
      level.y = place.y;
    } else if (parent->look == Look::kBar) {
      level.x = item(opener).x;
      level.y = 1;
    } else {   // a cascade beside its parent box, on the opener's row
      level.x = parent->x + parent->width;
      level.y = item(opener).y;
    }
    level.x = std::clamp(level.x, 0, kScreenColumns - level.width);
    level.y = std::clamp(level.y, 0, screenRows() - level.height);
    level.box = openBox(level.x, level.y, level.width, level.height, colour(kColourItems), colour(kColourShadow),
                        colour(kColourItems));
    if (level.box == 0) return false;
  } else if (parent == nullptr && menuSettings.pullDown) {
    level.look = Look::kBar;
  }
  run.levels[run.depth++] = level;
  drawLevel(run);
  return true;
}

// Back one level; false when the top level was closed (the menu ends).
bool closeLevel(MenuRun& run) {
  closeDescription(run);
  Level& level = run.levels[--run.depth];
  if (level.box != 0) closeBox(level.box);
  if (run.depth == 0) return false;
  drawLevel(run);
  return true;
}

void closeAllLevels(MenuRun& run) {
  while (run.depth > 0) {
    closeDescription(run);
    Level& level = run.levels[--run.depth];
    if (level.box != 0) closeBox(level.box);
  }
  if (run.barShown) {
    panelState.menuShowing = false;
    repaintPanel();
  }
}

// Moves the highlight by `step` visible items (wrapping), or to the first
// (`step` -1000) or last (+1000).
void moveHighlight(MenuRun& run, int step) {
  Level& level = run.levels[run.depth - 1];
  std::vector<int32_t> shown = visibleItems(level.first);
  if (shown.empty()) return;
  int n = static_cast<int>(shown.size());
  int at = static_cast<int>(std::find(shown.begin(), shown.end(), level.current) - shown.begin());
  if (at >= n) at = 0;
  if (step <= -1000) at = 0;
  else if (step >= 1000) at = n - 1;
  else at = ((at + step) % n + n) % n;
  level.current = shown[static_cast<size_t>(at)];
  drawLevel(run);
}

// ---- choosing ----------------------------------------------------------------

enum class Outcome { kStay, kEnd };

// Runs what the highlighted item does. `chosen` receives a macro item.
Outcome activate(MenuRun& run, int32_t* chosen) {
  Level& level = run.levels[run.depth - 1];
  int32_t at = level.current;
  if (!validRecord(at)) return Outcome::kStay;
  const MenuItem& it = item(at);
  switch (it.type) {
    case kItemOpensChild:
      if (it.firstChild == kNoRecord || !openLevel(run, it.firstChild, at)) errorBeep();
      return Outcome::kStay;
    case kItemCommand:
    case kItemCommandToo: {
      if (g_answerOnly) {
        *chosen = at;
        return Outcome::kEnd;
      }
      int result = menuHooks.runCommand ? menuHooks.runCommand(it.value) : kMenuResultStay;
      switch (result) {
        case kMenuResultClose:
        case kMenuResultAbandon: return Outcome::kEnd;
        case kMenuResultBack: return closeLevel(run) ? Outcome::kStay : Outcome::kEnd;
        case kMenuResultBackTwo:
          if (!closeLevel(run)) return Outcome::kEnd;
          return closeLevel(run) ? Outcome::kStay : Outcome::kEnd;
        default:
          // The command may have drawn over the level (a prompt, a
          // message): draw it again, with the dialog switch every level.
          if (menuSettings.dialogBoxes) redrawAllLevels(run);
          else drawLevel(run);
          return Outcome::kStay;
      }
    }
    case kItemMacro: *chosen = at; return Outcome::kEnd;
    case kDialogBox:
      if (!menuSettings.dialogBoxes) {
        errorBeep();
        return Outcome::kStay;
      }
      runDialog(at);
      redrawAllLevels(run);
      return Outcome::kStay;
    default: errorBeep(); return Outcome::kStay;
  }
}

bool acceleratorKey(int key) { return key >= 33 && key <= 126; }

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Left or Right on a level dropped from the bar: the neighbouring bar
// item's menu drops instead.
bool moveAlongBar(MenuRun& run, int step) {
  if (!menuSettings.barNavigation || run.depth != 2 || run.levels[0].look != Look::kBar) return false;
  closeLevel(run);
  moveHighlight(run, step);
  const MenuItem& it = item(run.levels[0].current);
  if (it.type == kItemOpensChild && it.firstChild != kNoRecord) openLevel(run, it.firstChild, run.levels[0].current);
  return true;
}

// The open level and item under a screen position (the newest level
// first, since its box lies on top); false when there is none.
bool itemAt(const MenuRun& run, int row, int column, int* levelIndex, int32_t* record) {
  for (int i = run.depth - 1; i >= 0; --i)
    for (const Spot& spot : run.levels[i].spots)
      if (spot.row == row && column >= spot.column && column < spot.column + spot.width) {
        *levelIndex = i;
        *record = spot.record;
        return true;
      }
  return false;
}

// The left button: held, it highlights the item under it (closing the
// levels above that item's level); released over an item, it activates
// it; pressed where there is no item, it closes the menu. (The right
// button arrives as Esc.)
Outcome mouseInMenu(MenuRun& run, int32_t* chosen) {
  const MouseEvent& e = currentMouseEvent();
  bool left = (e.changed & kMouseLeft) != 0 || (e.buttons & kMouseLeft) != 0;
  if (!left) return Outcome::kStay;
  int index = 0;
  int32_t record = kNoRecord;
  if (!itemAt(run, e.row - 1, e.column - 1, &index, &record))
    return e.pressed && (e.changed & kMouseLeft) ? Outcome::kEnd : Outcome::kStay;
  while (run.depth - 1 > index) closeLevel(run);
  Level& level = run.levels[run.depth - 1];
  if (level.current != record) {
    level.current = record;
    drawLevel(run);
  }
  if ((e.changed & kMouseLeft) && !e.pressed) return activate(run, chosen);
  return Outcome::kStay;
}

// ---- the class-editing keys ------------------------------------------------------

void giveClassToDescendants(int32_t first, uint8_t showClass, int depth) {
  if (depth > kMaxMenuLevels) return;
  for (int32_t at : siblings(first)) {
    item(at).showClass = showClass;
    if (item(at).firstChild != kNoRecord) giveClassToDescendants(item(at).firstChild, showClass, depth + 1);
  }
}

// Ctrl-F2 in the customisation mode: 0 -> 2 -> 3 -> 0 (1 and 4 stay), for
// the item and all below it; a class of 0 or 2 also lowers the open
// parent items to it.
void cycleClass(MenuRun& run) {
  MenuItem& it = item(run.levels[run.depth - 1].current);
  uint8_t next = it.showClass == 0 ? 2 : it.showClass == 2 ? 3 : it.showClass == 3 ? 0 : it.showClass;
  if (next == it.showClass) return;
  it.showClass = next;
  if (it.firstChild != kNoRecord) giveClassToDescendants(it.firstChild, next, 1);
  if (next == 0 || next == 2)
    for (int i = 0; i < run.depth - 1; ++i) {
      MenuItem& parent = item(run.levels[i].current);
      if (parent.showClass > next) parent.showClass = next;
    }
  drawLevel(run);
}

// Del: the highlighted item gets class 3 (class 4 stays).
void hideItem(MenuRun& run) {
  MenuItem& it = item(run.levels[run.depth - 1].current);
  if (it.showClass != 4) it.showClass = 3;
}

// PgDn: the first item of class 2 or 3 from the highlighted one on gets
// class 0.
void showNextHidden(MenuRun& run) {
  const Level& level = run.levels[run.depth - 1];
  std::vector<int32_t> list = siblings(level.first);
  auto from = std::find(list.begin(), list.end(), level.current);
  for (auto at = from; at != list.end(); ++at)
    if (item(*at).showClass == 2 || item(*at).showClass == 3) {
      item(*at).showClass = 0;
      return;
    }
}

}  // namespace

namespace {

int placeOf(const Level& level) {
  std::vector<int32_t> shown = visibleItems(level.first);
  auto at = std::find(shown.begin(), shown.end(), level.current);
  return at == shown.end() ? 0 : static_cast<int>(at - shown.begin());
}

// Opens the levels of a remembered path below the top level, as far as
// they still exist.
void reopen(MenuRun& run, const MenuPath& path) {
  for (int i = 0; i < path.depth && i < kMaxMenuLevels; ++i) {
    Level& level = run.levels[run.depth - 1];
    std::vector<int32_t> shown = visibleItems(level.first);
    if (path.place[i] >= shown.size()) return;
    level.current = shown[path.place[i]];
    drawLevel(run);
    if (i + 1 == path.depth) return;
    const MenuItem& it = item(level.current);
    if (it.type != kItemOpensChild || it.firstChild == kNoRecord || !openLevel(run, it.firstChild, level.current))
      return;
  }
}

}  // namespace

int runMenuOrDialog(int32_t first) { return runMenuOrDialogAt(first, nullptr, nullptr); }

int runMenuOrDialogAt(int32_t first, const MenuPath* start, MenuPath* left) {
  if (!validRecord(first)) return -1;
  int previousMode = panelState.mode;
  setMode(kModeMenu);
  MenuRun run;
  int32_t chosen = -1;
  ++g_runsOpen;
  const MenuRun* outerRun = g_shownRun;
  g_shownRun = &run;
  // The top level's opener is the record that holds the list (a
  // top-level record, whose `height` boxes its menu too); the root opens
  // nothing.
  int32_t holder = item(first).parent;
  if (!openLevel(run, first, holder > 0 && validRecord(holder) ? holder : kNoRecord)) {
    errorBeep();
    --g_runsOpen;
    g_shownRun = outerRun;
    setMode(previousMode);
    return -1;
  }
  if (start) reopen(run, *start);
  for (bool going = true; going;) {
    screenFlush();
    int key = nextKey();
    int breaksBefore = breaksDelivered();
    Level& level = run.levels[run.depth - 1];
    bool boxed = level.look == Look::kBox;
    switch (key) {
      case kKeyScriptEnd:
        if (menuHooks.keysUsedUp) menuHooks.keysUsedUp();
        going = false;
        break;
      case kKeyBreakRequest:
      case kKeyBreak: going = false; break;
      case kKeyEsc: going = closeLevel(run); break;
      case kKeyRight:
        if (!moveAlongBar(run, 1)) moveHighlight(run, 1);
        break;
      case kKeyLeft:
        if (!moveAlongBar(run, -1)) moveHighlight(run, -1);
        break;
      case kKeyUp: moveHighlight(run, -1); break;
      case kKeyDown:
        if (boxed) moveHighlight(run, 1);
        else going = activate(run, &chosen) == Outcome::kStay;
        break;
      case kKeyHome: moveHighlight(run, -1000); break;
      case kKeyEnd: moveHighlight(run, 1000); break;
      case kKeyEnter: going = activate(run, &chosen) == Outcome::kStay; break;
      case kKeyMouse: going = mouseInMenu(run, &chosen) == Outcome::kStay; break;
      case kKeyCtrlF1 + 1:   // Ctrl-F2
        if (menuSettings.customising) cycleClass(run);
        break;
      case kKeyDel:
      case kKeyPgDn:
        if (menuSettings.menuSet == 1) break;
        if (key == kKeyDel) hideItem(run);
        else showNextHidden(run);
        going = closeLevel(run);
        break;
      default: {
        if (!acceleratorKey(key)) break;
        int32_t match = kNoRecord;
        for (int32_t at : visibleItems(level.first))
          if (menuAccelerator(itemText(at)) == upper(key)) {
            match = at;
            break;
          }
        if (match == kNoRecord) {
          errorBeep();
          break;
        }
        level.current = match;
        drawLevel(run);
        going = activate(run, &chosen) == Outcome::kStay;
        break;
      }
    }
    // A break that cancelled a command's prompt or a dialog abandons the
    // whole menu, as a break in the menu itself does.
    if (run.depth == 0 || breaksDelivered() != breaksBefore) going = false;
  }
  if (chosen >= 0 && left) {
    left->depth = run.depth;
    for (int i = 0; i < run.depth; ++i) left->place[i] = static_cast<uint8_t>(placeOf(run.levels[i]));
  }
  closeAllLevels(run);
  --g_runsOpen;
  g_shownRun = outerRun;
  setMode(previousMode);
  return chosen;
}

int askNamedResource(std::string_view name, int column, int row) {
  int32_t first = findResource(menuResource, name);
  if (first == kNoRecord) return -1;
  // A record that holds one dialog is that dialog.
  if (item(first).type == kDialogBox && item(first).next == first) return runDialog(first);
  // The top-level record holds the boxed flag and place of its menu.
  int32_t holder = item(first).parent;
  MenuItem kept{};
  bool place = column >= 0 && validRecord(holder) && holder > 0;
  if (place) {
    kept = item(holder);
    item(holder).x = static_cast<uint8_t>(std::clamp(column, 0, kScreenColumns - 1));
    item(holder).y = static_cast<uint8_t>(std::clamp(row, 0, 255));
    item(holder).height = 1;
  }
  bool answerOnly = g_answerOnly;
  g_answerOnly = true;
  int32_t chosen = runMenuOrDialog(first);
  g_answerOnly = answerOnly;
  if (place) {
    item(holder).x = kept.x;
    item(holder).y = kept.y;
    item(holder).height = kept.height;
  }
  if (chosen < 0) return 0;
  const MenuItem& it = item(chosen);
  return it.type == kItemCommand || it.type == kItemCommandToo ? it.value : 0;
}

bool menuOnScreen() { return g_runsOpen > 0; }

// An item without a number of its own (a command, a macro, a dialog or a
// control) gives the number of the menu it stands in: of the item that
// opened it, or of the main menu for the top level.
int menuHelpItem() {
  if (!g_shownRun || g_shownRun->depth == 0) return 0;
  int32_t at = g_shownRun->levels[g_shownRun->depth - 1].current;
  for (size_t steps = 0; validRecord(at) && steps < menuResource.items.size(); ++steps) {
    if (item(at).itemNumber != 0) return item(at).itemNumber;
    at = item(at).parent;
  }
  return 0;
}

bool menuItemVisible(int showClass, int menuSet, bool driven) {
  switch (menuSet) {
    case 0: return showClass != 1;
    case 1: return showClass == 0 || (driven && showClass == 2);
    case 2: return showClass == 0 || showClass == 4 || (driven && showClass == 2);
    case 3: return showClass != 1 && showClass != 3;
    default: return menuSet >= 4 || showClass == 0;
  }
}

int menuAccelerator(std::string_view text) {
  size_t amp = text.find('&');
  if (amp != std::string_view::npos && amp + 1 < text.size()) return upper(static_cast<unsigned char>(text[amp + 1]));
  return text.empty() ? 0 : upper(static_cast<unsigned char>(text[0]));
}

std::string menuItemLabel(std::string_view text) {
  std::string out(text);
  size_t amp = out.find('&');
  if (amp != std::string::npos) out.erase(amp, 1);
  return out;
}

std::string markAccelerator(std::string_view name) {
  std::string out(name.substr(0, kMarkedNameMax));
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 33 && c <= 96) {
      out.insert(i, 1, '&');
      if (out.size() > kMarkedNameMax) out.resize(kMarkedNameMax);
      break;
    }
  }
  return out;
}

std::vector<std::string> descriptionLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t cut = text.find("  ");
    std::string_view line = text.substr(0, cut);
    if (!line.empty()) lines.emplace_back(line);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 2);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

void resetMenuSettings() { menuSettings = MenuSettings{}; }
