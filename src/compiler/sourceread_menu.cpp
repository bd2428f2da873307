// [[menu]]: the command menu as a tree of items, turned into the menu
// records once every item has been read.
#include "compiler/sourceread_internal.h"

#include "compiler/menutree.h"

namespace sourceread {

namespace {

// Reads the menus into trees of items and hands them to menuRecordsFromTree, which fills the
// records and the text pool. readMenu starts the top menu and the named ones at depth 1;
// readMenuItem and readMenuList call each other to go down through submenus. A fault is noticed by
// comparing the length of the reader's error list before and after a step: an item with a new
// error is left out of its list, and a new error anywhere in the menus means that no records are
// made.
const std::vector<std::string_view> kMenuItemFields = {"name",  "help", "command", "macro", "items", "class",
                                                       "x",     "y",    "width",   "height", "controls", "validation"};

// The action cell of a macro item: a range name's first cell, or a cell
// address.
bool readMacroCell(Reader& r, const toml::node& node, int16_t* column, int16_t* row) {
  std::string text;
  if (!stringOf(r, node, "\"macro\"", &text)) return false;
  // Only this copy, for the name lookup, is raised to upper case; parseCellName and the message
  // get the text as written.
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Range names are tried first, so a range called B7 would win over the cell B7.
  for (const RangeNameSpec& n : r.app->description.rangeNames) {
    if (n.name != upper) continue;
    *column = n.range.firstColumn;
    *row = n.range.firstRow;
    return true;
  }
  int c = 0, rw = 0;
  if (parseCellName(text, &c, &rw)) {
    *column = int16_t(c);
    *row = int16_t(rw);
    return true;
  }
  error(r, node, "no range is named \"" + text + "\" (a macro item names the macro's range or its first cell)");
  return false;
}

// An accelerator is one "&" before the letter it marks.
bool checkMenuName(Reader& r, const toml::node& node, const std::string& name) {
  // The size includes the "&", so an accelerator mark uses up one of the characters allowed.
  if (name.empty() || name.size() > size_t(kMenuNameMax)) {
    error(r, node, "a menu item's name has 1 to " + std::to_string(kMenuNameMax) + " characters");
    return false;
  }
  size_t mark = name.find('&');
  // "&File" passes; "Save&" fails because the mark is last, and "A&B&C" fails on its second mark.
  if (mark != std::string::npos && (mark + 1 == name.size() || name.find('&', mark + 1) != std::string::npos)) {
    error(r, node, "\"" + name + "\": one \"&\" marks the accelerator, and it stands before a character");
    return false;
  }
  return true;
}

// Declared ahead because the two readers are mutually recursive.
void readMenuList(Reader& r, const toml::node& listNode, int depth, std::vector<MenuTreeItem>* out);

void readMenuItem(Reader& r, const toml::node& node, int depth, std::vector<MenuTreeItem>* out) {
  if (!node.is_table()) {
    error(r, node, "each menu item is a table with a \"name\" and one of \"command\", \"macro\", \"items\" and \"controls\"");
    return;
  }
  const toml::table& t = *node.as_table();
  // Taken before the first check, so that errors from the fields, the dialog and nested items
  // count against this item.
  size_t before = r.errors->size();
  checkFields(r, t, kMenuItemFields, "a menu item");
  MenuTreeItem item;
  if (const toml::node* name = t.get("name")) {
    if (stringOf(r, *name, "\"name\"", &item.name)) checkMenuName(r, *name, item.name);
  } else {
    error(r, node, "a menu item needs a \"name\"");
  }
  if (const toml::node* help = t.get("help"); help && stringOf(r, *help, "\"help\"", &item.help)) {
    if (item.help.size() > size_t(kMenuHelpMax))
      error(r, *help, "a menu item's help text has at most " + std::to_string(kMenuHelpMax) + " characters");
  }
  long v = 0;
  if (integerField(r, t, "class", 0, 4, &v)) item.showClass = uint8_t(v);
  if (integerField(r, t, "x", 0, 255, &v)) item.x = uint8_t(v);
  if (integerField(r, t, "y", 0, 255, &v)) item.y = uint8_t(v);
  if (integerField(r, t, "width", 0, 255, &v)) item.width = uint8_t(v);
  if (integerField(r, t, "height", 0, 255, &v)) item.height = uint8_t(v);

  int actions =
      (t.get("command") ? 1 : 0) + (t.get("macro") ? 1 : 0) + (t.get("items") ? 1 : 0) + (t.get("controls") ? 1 : 0);
  // Past this test exactly one action is present, so the last branch can dereference "items": the
  // other three are known to be absent.
  if (actions != 1) {
    error(r, node, "a menu item has one of \"command\", \"macro\", \"items\" and \"controls\" (a dialog)");
  } else if (t.get("controls")) {
    readDialogItem(r, t, &item);
  } else if (t.get("validation")) {
    error(r, *t.get("validation"), "only a dialog (an item with \"controls\") has a \"validation\"");
  } else if (const toml::node* command = t.get("command")) {
    item.kind = MenuItemKind::kCommand;
    if (command->is_string()) {
      std::string name = *command->value<std::string>();
      item.command = builtinCommandNumber(name);
      // 0 marks a name that is not a built-in command; such commands have to be given by number,
      // which the next branch checks against the allowed range.
      if (item.command == 0)
        error(r, *command, "unknown command name \"" + name + "\" (known: " + builtinCommandNames() +
                               "; other commands are given by number)");
    } else if (integerOf(r, *command, "\"command\"", kFirstCommandNumber, kLastCommandNumber, &v)) {
      item.command = int(v);
    }
  } else if (const toml::node* macro = t.get("macro")) {
    item.kind = MenuItemKind::kMacro;
    readMacroCell(r, *macro, &item.macroColumn, &item.macroRow);
  } else {
    item.kind = MenuItemKind::kMenu;
    const toml::node& items = *t.get("items");
    // depth belongs to the list that holds this item, so an item in a list at the deepest level
    // cannot open another. The test comes before the recursion and so bounds it.
    if (depth >= kMaxMenuDepth)
      error(r, items, "menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep");
    else
      readMenuList(r, items, depth + 1, &item.items);
  }
  // Nested errors count as well, so a faulty leaf also keeps its parents out of the tree.
  if (r.errors->size() == before) out->push_back(std::move(item));
}

void readMenuList(Reader& r, const toml::node& listNode, int depth, std::vector<MenuTreeItem>* out) {
  const toml::array* list = listNode.as_array();
  if (list == nullptr) {
    error(r, listNode, "a menu is an array of items ([[menu]], [[menu.items]], or items = [{ ... }])");
    return;
  }
  if (list->empty()) {
    error(r, listNode, "a menu needs at least one item");
    return;
  }
  for (const toml::node& n : *list) readMenuItem(r, n, depth, out);
}

// [[named_menus]]: name = "VQ", items = the menu.
void readNamedMenus(Reader& r, const toml::node& node, std::vector<NamedMenu>* out) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    error(r, node, "the named menus are an array of tables ([[named_menus]])");
    return;
  }
  for (const toml::node& n : *list) {
    const toml::table* t = n.as_table();
    // Both fields are tested here because they are dereferenced below without another check.
    if (t == nullptr || t->get("name") == nullptr || t->get("items") == nullptr) {
      error(r, n, "a named menu is a table with a \"name\" and its \"items\"");
      continue;
    }
    checkFields(r, *t, {"name", "items"}, "a named menu");
    NamedMenu menu;
    if (!stringOf(r, *t->get("name"), "\"name\"", &menu.name)) continue;
    if (menu.name.empty() || menu.name.size() > size_t(kMenuNameMax)) {
      error(r, *t->get("name"), "a named menu's name has 1 to " + std::to_string(kMenuNameMax) + " characters");
      continue;
    }
    // Names are compared exactly, so "VQ" and "vq" are two menus. A duplicate is still added to
    // the list, but its error keeps readMenu from making records.
    for (const NamedMenu& other : *out)
      if (other.name == menu.name) error(r, *t->get("name"), "two named menus are called \"" + menu.name + "\"");
    readMenuList(r, *t->get("items"), 1, &menu.items);
    out->push_back(std::move(menu));
  }
}

}  // namespace

// After the names: macro items name their macros.
void readMenu(Reader& r, const toml::table& root) {
  const toml::node* node = root.get("menu");
  const toml::node* namedNode = root.get("named_menus");
  if (node == nullptr && namedNode == nullptr) return;
  size_t before = r.errors->size();
  std::vector<MenuTreeItem> top;
  std::vector<NamedMenu> named;
  if (node) readMenuList(r, *node, 1, &top);
  if (namedNode) readNamedMenus(r, *namedNode, &named);
  // Only errors added since this method began count, so faults in earlier sections do not keep the
  // menu from being built and checked.
  if (r.errors->size() != before) return;
  std::string problem;
  ApplicationDescription& d = r.app->description;
  // A problem with the tree as a whole is placed at the menu, or at the named menus when there is
  // no [[menu]]; the return at the top ensures that one of the two nodes exists.
  if (!menuRecordsFromTree(top, named, &d.menuRecords, &d.textPool, &problem))
    error(r, node ? *node : *namedNode, problem);
}

}  // namespace sourceread
