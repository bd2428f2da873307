// Item paths, application items, hidden items and hints.
#include "menus/menupaths.h"

#include <string>
#include <utility>
#include <vector>

#include "macro/commands.h"
#include "macro/interp.h"
#include "menus/engine.h"
#include "menus/macromenus.h"
#include "menus/resource.h"
#include "store/model.h"

namespace {

// Lets macro text add items to the loaded command menu, hide items and swap their descriptions. A
// command turns its argument into a cell range, reads it row by row, finds the record a path names
// through findItemPath, and changes that record or appends a new one to menuResource. g_paths
// holds what undoing needs: the sizes of the record and pool vectors before the first added item,
// and the descriptions that hints replaced. Given no argument, a command undoes its own earlier
// work.
constexpr size_t kPathMax = 29;
constexpr size_t kAppNameMax = 19;
constexpr size_t kAppDescriptionMax = 127;
constexpr size_t kHintMax = 79;
constexpr int kAppMenuCode = 968;
constexpr int kDelMenuCode = 974;
constexpr int kHintTableCode = 984;

// The application items and the pool before them; the descriptions that
// hints put aside (record, resource description).
struct PathState {
  size_t appItemsFrom = 0;   // 0: no application items
  size_t appPoolFrom = 0;
  std::vector<std::pair<int32_t, int32_t>> asideDescriptions;
};
PathState g_paths;

// The reference holds only until the record vector grows or shrinks, and the index is not checked:
// callers rule out kNoRecord first.
MenuItem& item(int32_t at) { return menuResource.items[static_cast<size_t>(at)]; }

std::vector<int32_t> listOf(int32_t first) { return siblingList(menuResource, first); }

int32_t appendText(const std::string& text) { return appendMenuText(menuResource, text); }

// A description cell's text: a ":" location reads the texts of that row.
std::string descriptionText(std::string text, size_t most) {
  // The limit cuts the cell's own text before the colon is looked at; a row of texts keeps the
  // length rowOfTexts gives it. A lone colon, or one before something that is no location, stays
  // plain text.
  text = text.substr(0, most);
  CellAddress there{};
  if (text.size() > 1 && text[0] == ':' && resolveMacroLocation(text.substr(1), &there)) return rowOfTexts(there);
  return text;
}

// The range of a command's argument; false without one (and `failed`
// when there is one that is no location).
bool rangeOf(const CommandCall& call, CellRange* range, bool* failed) {
  std::string where = wholeArgument(call.argument);
  *failed = false;
  if (where.empty()) return false;
  if (!locationArgument(where, range)) *failed = true;
  return !*failed;
}

// Unlinks the added records first and only then cuts both vectors back, so that the lists do not
// lead to records that are gone. In the circular list 5, 7, 40, 41, taking out 40 makes 7 lead to
// 41, and taking out 41 makes 7 lead to 5 again.
void removeApplicationItems() {
  if (g_paths.appItemsFrom == 0) return;
  for (size_t at = g_paths.appItemsFrom; at < menuResource.items.size(); ++at) {
    const MenuItem& added = menuResource.items[at];
    if (added.parent < 0) continue;
    // The item before it in its list gets its next; a last item again.
    std::vector<int32_t> list = listOf(item(added.parent).firstChild);
    for (size_t i = 0; i < list.size(); ++i)
      if (item(list[i]).next == static_cast<int32_t>(at)) {
        item(list[i]).next = added.next;
        item(list[i]).siblingPos = i == 0 ? 1 : 3;
      }
  }
  menuResource.items.resize(g_paths.appItemsFrom);
  menuResource.pool.resize(g_paths.appPoolFrom);
  g_paths.appItemsFrom = 0;
}

int appMenu(const CommandCall& call) {
  CellRange range{};
  bool failed = false;
  bool given = rangeOf(call, &range, &failed);
  if (failed) return kCommandFailed;
  removeApplicationItems();
  if (!given) return kKeyDone;
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    std::string path = menuCellText(range.firstColumn, row).substr(0, kPathMax);
    std::string name = menuCellText(range.firstColumn + 1, row).substr(0, kAppNameMax);
    std::string description = menuCellText(range.firstColumn + 2, row);
    if (path.empty() || name.empty() || description.empty()) continue;
    int32_t menu = findItemPath(path);
    if (menu == kNoRecord || item(menu).firstChild == kNoRecord) return kCommandFailed;
    // Noted once, before the first append of this call, since removal cuts everything from these
    // sizes on. Record 0 is the root, so 0 is free to mean that nothing was added.
    if (g_paths.appItemsFrom == 0) {
      g_paths.appItemsFrom = menuResource.items.size();
      g_paths.appPoolFrom = menuResource.pool.size();
    }
    std::vector<int32_t> list = listOf(item(menu).firstChild);
    MenuItem added{};
    added.type = kItemMacro;
    added.siblingPos = 3;
    added.value = static_cast<int16_t>(range.firstColumn + 3);
    added.charClass = static_cast<int16_t>(row);
    added.text = appendText(markAccelerator(name));
    std::string hint = descriptionText(description, kAppDescriptionMax);
    added.text2 = hint.empty() ? kNoText : appendText(hint);
    added.firstChild = kNoRecord;
    added.next = item(menu).firstChild;
    added.parent = menu;
    int32_t at = static_cast<int32_t>(menuResource.items.size());
    menuResource.items.push_back(added);
    // Taken after push_back, which may move the records. A circular list 5, 6, 7 becomes 5, 6, 7,
    // 40 with 40 leading back to 5; item 7 goes from position 3 to 2, while a lone item keeps its
    // 1.
    MenuItem& last = item(list.back());
    last.next = at;
    if (last.siblingPos == 3) last.siblingPos = 2;
  }
  return kKeyDone;
}

int delMenu(const CommandCall& call) {
  CellRange range{};
  bool failed = false;
  if (!rangeOf(call, &range, &failed)) {
    if (failed) return kCommandFailed;
    // Only class 1, the mark this command sets, goes back to 0; an item of another class is
    // neither marked nor reset.
    for (MenuItem& it : menuResource.items)
      if (it.showClass == 1) it.showClass = 0;
    return kKeyDone;
  }
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    std::string path = menuCellText(range.firstColumn, row).substr(0, kPathMax);
    if (path.empty()) continue;
    int32_t at = findItemPath(path);
    if (at == kNoRecord) return kCommandFailed;
    if (item(at).showClass == 0) item(at).showClass = 1;
  }
  return kKeyDone;
}

void restoreDescriptions() {
  // A record put aside may have been an added item that {APPMENU} has since taken off, hence the
  // bound.
  for (auto [at, original] : g_paths.asideDescriptions)
    if (static_cast<size_t>(at) < menuResource.items.size()) item(at).text2 = original;
  g_paths.asideDescriptions.clear();
}

int hintTable(const CommandCall& call) {
  CellRange range{};
  bool failed = false;
  if (!rangeOf(call, &range, &failed)) {
    if (failed) return kCommandFailed;
    restoreDescriptions();
    return kKeyDone;
  }
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    std::string path, hint;
    if (!isMacroCell(range.firstColumn, row, &path) || !isMacroCell(range.firstColumn + 1, row, &hint)) continue;
    int32_t at = findItemPath(path.substr(0, kPathMax));
    if (at == kNoRecord) continue;
    hint = descriptionText(hint, kHintMax);
    if (hint.empty()) return kCommandFailed;
    // Only the first description put aside for a record is kept. If record 12 has its text at 300
    // and gets hints at 900 and then 950, the pair stays (12, 300), and restoring brings back 300.
    bool aside = false;
    for (const auto& kept : g_paths.asideDescriptions) aside = aside || kept.first == at;
    if (!aside) g_paths.asideDescriptions.emplace_back(at, item(at).text2);
    item(at).text2 = appendText(hint);
  }
  return kKeyDone;
}

}  // namespace

int32_t findItemPath(std::string_view path) {
  if (path.empty()) return kNoRecord;
  int32_t level = topMenuFirstItem(menuResource);
  for (size_t i = 0; i < path.size(); ++i) {
    int32_t found = kNoRecord;
    // Both sides go through menuAccelerator, so they are compared in the same form. An item
    // without a menu leaves level at kNoRecord, whose list is empty, and the path then fails at
    // its next letter.
    for (int32_t at : listOf(level))
      if (menuAccelerator(menuText(menuResource, item(at).text)) == menuAccelerator(path.substr(i, 1))) {
        found = at;
        break;
      }
    if (found == kNoRecord || i + 1 == path.size()) return found;
    level = item(found).firstChild;
  }
  return kNoRecord;
}

constexpr MacroCommandEntry kMenuPathCommands[] = {
    {kAppMenuCode, "APPMENU", appMenu},       // adds an item to a menu of the application
    {kDelMenuCode, "DELMENU", delMenu},       // removes one
    {kHintTableCode, "HINTTABLE", hintTable}, // replaces item descriptions from a table
};

void installMenuPathCommands() { registerMacroCommands(kMenuPathCommands); }

// Leaves menuResource as it is: added items are not unlinked here. The kept indices and offsets
// mean something only in the resource they were taken from.
void resetMenuPaths() { g_paths = PathState{}; }
