// Macro menus and the menu switches.
#include "menus/macromenus.h"

#include <string>
#include <vector>

#include "macro/commands.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/macrorows.h"
#include "menus/engine.h"
#include "menus/menupaths.h"
#include "menus/resource.h"
#include "screen/panel.h"
#include "store/cellfunc.h"
#include "store/model.h"

namespace {

constexpr size_t kCellTextMax = 80;      // of a name and of a description cell
constexpr size_t kDescriptionMax = 200;  // a description kept
constexpr int kMaxMacroMenuItems = 256;  // one row of the worksheet
constexpr int kDialogOffCode = 975;
constexpr int kDialogShowCode = 977;

int32_t addText(const std::string& text) { return appendMenuText(menuResource, text); }

int32_t addRecord(int16_t type, int32_t parent) {
  MenuItem item{};
  item.type = type;
  item.text = item.text2 = kNoText;
  item.firstChild = item.next = kNoRecord;
  item.parent = parent;
  menuResource.items.push_back(item);
  return static_cast<int32_t>(menuResource.items.size() - 1);
}

void boxAtPopUpPlace(MenuItem& item) {
  if (!menuSettings.popUp) return;
  item.height = 1;
  item.x = static_cast<uint8_t>(menuSettings.popUpColumn + 1);
  item.y = static_cast<uint8_t>(menuSettings.popUpRow);
}

// A {MENUCALL} menu kept for showing again when its subroutine returns:
// where it is built from and where it was left.
struct Retained {
  bool used = false;
  CellAddress at{};
  MenuPath path;
};
std::vector<Retained> g_retained;
bool g_cascaded = false;   // the menu being built has a "*" item

int retain(CellAddress at, const MenuPath& path) {
  size_t slot = 0;
  while (slot < g_retained.size() && g_retained[slot].used) ++slot;
  if (slot == g_retained.size()) g_retained.emplace_back();
  g_retained[slot] = Retained{true, at, path};
  return static_cast<int>(slot);
}

// The items of the menu row at `at` under `parent`; gives the first, or
// kNoRecord when the row has no item. False when a cascading menu cannot
// be built.
bool buildRow(CellAddress at, int32_t parent, int depth, int32_t* first) {
  *first = kNoRecord;
  if (depth > kMaxMenuLevels) return false;
  std::vector<int32_t> row;
  for (int column = at.column; column <= sheet.lastColumnInUse && int(row.size()) < kMaxMacroMenuItems; ++column) {
    std::string name = menuCellText(column, at.row).substr(0, kCellTextMax);
    if (name.empty()) break;
    std::string description = menuCellText(column, at.row + 1).substr(0, kCellTextMax);
    int32_t child = kNoRecord;
    int32_t record = addRecord(kItemMacro, parent);
    if (description.size() > 1 && (description[0] == ':' || description[0] == '*')) {
      CellAddress there{};
      if (resolveMacroLocation(description.substr(1), &there)) {
        if (description[0] == ':') {
          description = rowOfTexts(there);
        } else {
          description.clear();
          if (!buildRow(there, record, depth + 1, &child) || child == kNoRecord) return false;
          g_cascaded = true;
        }
      }
    }
    MenuItem& item = menuResource.items[static_cast<size_t>(record)];
    item.text = addText(markAccelerator(name));
    if (!description.empty()) item.text2 = addText(description.substr(0, kDescriptionMax));
    item.value = static_cast<int16_t>(column);
    item.charClass = static_cast<int16_t>(at.row + 2);
    if (child != kNoRecord) {
      item.type = kItemOpensChild;
      item.firstChild = child;
    }
    boxAtPopUpPlace(item);
    row.push_back(record);
  }
  for (size_t i = 0; i < row.size(); ++i) {
    MenuItem& item = menuResource.items[static_cast<size_t>(row[i])];
    item.next = row[(i + 1) % row.size()];
    item.siblingPos = i == 0 ? 1 : i + 1 == row.size() ? 3 : 2;
  }
  if (!row.empty()) *first = row.front();
  return true;
}

// Shows the macro menu at the location, opened at `start` when it is
// shown again; the chosen item's action cell and where the menu was left.
bool chooseFromMacroMenu(CellAddress at, const MenuPath* start, CellAddress* action, MenuPath* left) {
  g_cascaded = false;
  const size_t items = menuResource.items.size(), pool = menuResource.pool.size();
  if (items == 0) menuResource.items.resize(1);   // no resource: a root to hang the menu on
  int32_t holder = addRecord(kItemOpensChild, 0);
  boxAtPopUpPlace(menuResource.items[static_cast<size_t>(holder)]);
  int32_t first = kNoRecord;
  bool chosen = false;
  if (buildRow(at, holder, 1, &first) && first != kNoRecord) {
    menuResource.items[static_cast<size_t>(holder)].firstChild = first;
    int flags = macro.inputFlags;
    macro.inputFlags |= kInputMenu;   // the user chooses, though a macro runs
    int32_t picked = runMenuOrDialogAt(first, start, left);
    macro.inputFlags = flags;
    if (picked >= 0) {
      const MenuItem& item = menuResource.items[static_cast<size_t>(picked)];
      *action = CellAddress{item.value, item.charClass};
      chosen = true;
    }
  }
  menuResource.items.resize(items);
  menuResource.pool.resize(pool);
  return chosen;
}

int showMacroMenu(const CommandCall& call, bool asSubroutine) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return kCommandFailed;
  CellAddress at{range.firstColumn, range.firstRow};
  if (!findCell(at.column, at.row) || store.current == nullptr || !isLabel(store.currentHeader)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  if (menuOnScreen()) {
    errorBeep();
    return kKeyDone;
  }
  CellAddress action{};
  MenuPath left;
  if (!chooseFromMacroMenu(at, nullptr, &action, &left)) return kKeyDone;
  if (!asSubroutine) {
    branchMacroTo(action);
    return kKeyDone;
  }
  // A menu with a cascading item comes back when the subroutine returns.
  if (g_cascaded) macro.levels[macro.level].menuHandle = retain(at, left);
  startMacroAt(action);
  return kKeyDone;
}

int menuBranch(const CommandCall& call) { return showMacroMenu(call, false); }
int menuCall(const CommandCall& call) { return showMacroMenu(call, true); }

// A style switched while a menu is on screen closes it: a break, and
// READY mode.
void menuStyle(bool pullDown) {
  menuSettings.pullDown = pullDown;
  menuSettings.width = pullDown ? 72 : 80;
  if (menuOnScreen()) {
    setBreakRequest(kBreakRequested);
    setMode(kModeReady);
  }
}
int ringMenu(const CommandCall&) {
  menuStyle(false);
  return kKeyDone;
}
int pullDownMenu(const CommandCall&) {
  menuStyle(true);
  return kKeyDone;
}

int popUpMenu(const CommandCall& call) {
  MacroArguments args;
  int n = call.hasArgument ? splitArguments(call.argument, &args) : 0;
  if (n == 0) {
    menuSettings.popUp = false;
    return kKeyDone;
  }
  int column = 0, row = 0;
  if (n != 2 || !numberArgument(args.item[0].text, &column) || !numberArgument(args.item[1].text, &row) ||
      column < 0 || column > 78 || row < 0 || row > 49)
    return kCommandFailed;
  menuSettings.popUp = true;
  menuSettings.popUpColumn = column;
  menuSettings.popUpRow = row;
  return kKeyDone;
}

int dialogSwitches(const CommandCall& call) {
  menuSettings.dialogBoxes = call.code != kDialogOffCode;
  menuSettings.noHint = call.code == kDialogShowCode;
  return kKeyDone;
}

int slashOn(const CommandCall&) {
  menuSettings.slashOff = false;
  return kKeyDone;
}
int slashOff(const CommandCall&) {
  menuSettings.slashOff = true;
  return kKeyDone;
}

}  // namespace

std::string menuCellText(int column, int row) {
  std::string text;
  if (!isMacroCell(column, row, &text)) return {};
  return text;
}

std::string rowOfTexts(CellAddress at) {
  std::string text;
  for (int column = at.column; column <= sheet.lastColumnInUse && text.size() < kDescriptionMax; ++column) {
    std::string part;
    if (!isMacroCell(column, at.row, &part)) break;
    text += part;
  }
  return text.substr(0, kDescriptionMax);
}

void showRetainedMenu(int handle) {
  const int level = macro.level;
  macro.levels[level].menuHandle = -1;
  if (handle < 0 || static_cast<size_t>(handle) >= g_retained.size() || !g_retained[static_cast<size_t>(handle)].used)
    return;
  Retained kept = g_retained[static_cast<size_t>(handle)];
  g_retained[static_cast<size_t>(handle)].used = false;
  if (menuOnScreen()) {
    errorBeep();
    return;
  }
  CellAddress action{};
  MenuPath left;
  if (!chooseFromMacroMenu(kept.at, &kept.path, &action, &left)) return;   // the macro reads on
  // Shown again, it stays retained.
  macro.levels[level].menuHandle = retain(kept.at, left);
  startMacroAt(action);
}

void dropRetainedMenus() { g_retained.clear(); }

void retainedMenusFollowRows(bool inserted, int a, int b) {
  for (Retained& kept : g_retained) {
    if (!kept.used) continue;
    if (!inserted && a <= kept.at.row + 2 && b >= kept.at.row) kept.used = false;
    else kept.at.row = static_cast<int16_t>(rowAfterRowEdit(kept.at.row, inserted, a, b));
  }
}

constexpr MacroCommandEntry kMenuMacroCommands[] = {
    {274, "MENUBRANCH", menuBranch},          // a macro menu; the choice's macro goes on
    {275, "MENUCALL", menuCall},              // a macro menu; the choice's macro is a subroutine
    {961, "POPUPMENU", popUpMenu},            // menus pop up at the pointer
    {962, "PULLDOWNMENU", pullDownMenu},      // menus pull down from a bar
    {963, "RINGMENU", ringMenu},              // menus are a ring on the panel
    {kDialogOffCode, "DIALOGOFF", dialogSwitches},
    {976, "DIALOGON", dialogSwitches},
    {kDialogShowCode, "DIALOGSHOW", dialogSwitches},
    {904, "SLASHON", slashOn},                // "/" opens the command menu
    {905, "SLASHOFF", slashOff},              // "/" is an ordinary key
};

void installMenuMacroCommands() {
  registerMacroCommands(kMenuMacroCommands);
  installMenuPathCommands();
}
