// The menu tree and its resource records.
#include "compiler/menutree.h"

#include <algorithm>
#include <functional>

#include "compiler/print_fields.h"

namespace {

// Converts menus between a tree of items and a flat list of records with a text pool, and looks up
// the words for commands and control types. Records refer to each other by index, and the last
// sibling points back to the first. The writer measures the tree, then lays it out depth first
// behind the root (record 0) and the main menu (record 1). The reader follows the links to rebuild
// a tree, then writes that tree again and compares, so a change to the writer's layout also
// changes what the reader accepts.
constexpr int16_t kMainMenuRecord = 1;

struct CommandName {
  int number;
  const char* name;
};

// The built-in commands an application menu typically offers. Numbers
// without a name here are written as numbers.
constexpr CommandName kCommandNames[] = {
    {1001, "column-width"},
    {1002, "recalc-automatic"},
    {1003, "recalc-manual"},
    {1004, "protection-on"},
    {1005, "protection-off"},
    {1007, "zeros-shown"},
    {1008, "zeros-blank"},
    {1009, "zeros-label"},
    {1010, "hide-columns"},
    {1011, "show-columns"},
    {1012, "clear-inputs"},
    {1014, "titles-both"},
    {1017, "titles-clear"},
    {1026, "save-picture"},
    {1027, "show-graph"},
    {1028, "retrieve-data"},
    {1029, "save-data"},
    {1030, "combine-copy"},
    {1031, "combine-add"},
    {1032, "combine-subtract"},
    {1033, "extract-range"},
    {1038, "change-directory"},
    {1039, "save-scope-reset"},
    {1040, "save-scope-up"},
    {1041, "save-scope-down"},
    {1042, "combine-file"},
    {1043, "combine-range"},
    {1045, "replace-file"},
    {1046, "backup-file"},
    {1048, "erase-range"},
    {1049, "protect-range"},
    {1050, "unprotect-range"},
    {1137, "shell"},
    {1138, "quit"},
    {1139, "quit-yes"},
    {1140, "quit-no"},
    {1141, "back"},
    {1142, "back-two"},
    {2000, "switch-application"},
    {2001, "hold-data-file"},
    {2002, "release-data-file"},
    {2003, "refresh-links"},
    {2004, "restore-formulas"},
};

// Order matters: controlTypeOf takes the first row that fits, and a routine of -1 fits any. The
// three rows of type 19 with a routine of their own must stand before its -1 row: 19 with routine
// 1 gives "real", 19 with routine 7 goes on to "custom".
constexpr ControlTypeWord kControlTypes[] = {
    {19, 0, "range"},     {19, 1, "real"},      {19, 2, "integer"}, {3, -1, "group"},
    {4, -1, "dialog"},    {5, -1, "level"},     {6, -1, "nested"},  {7, -1, "nested-too"},
    {8, -1, "button"},    {12, -1, "radio"},    {13, -1, "radio-opens"}, {14, -1, "check"},
    {15, -1, "check-too"}, {16, -1, "text"},    {17, -1, "bare-text"},   {18, -1, "number"},
    {19, -1, "custom"},   {20, -1, "static"},   {21, -1, "label"},  {22, -1, "radio-text"},
    {23, -1, "frame"},    {24, -1, "line"},
};

bool isControlType(int16_t type) { return (type >= 3 && type <= 8) || (type >= 12 && type <= 24); }

// Returns the offset where the text starts. Equal texts aren't shared; each call appends its own
// copy and closing zero. The cast relies on the pool limit that menuRecordsFromTree checks before
// it adds a text.
int16_t addText(std::vector<uint8_t>& pool, const std::string& text) {
  int16_t at = int16_t(pool.size());
  pool.insert(pool.end(), text.begin(), text.end());
  pool.push_back(0);
  return at;
}

}  // namespace

bool menuRecordsFromTree(const std::vector<MenuTreeItem>& top, std::vector<MenuRecordFields>* records,
                         std::vector<uint8_t>* pool, std::string* error) {
  return menuRecordsFromTree(top, {}, records, pool, error);
}

// Fills `records` and `pool` only at the end, so after a failure both are empty. No items and no
// named menus give no records at all, not even a root.
bool menuRecordsFromTree(const std::vector<MenuTreeItem>& top, const std::vector<NamedMenu>& named,
                         std::vector<MenuRecordFields>* records, std::vector<uint8_t>* pool, std::string* error) {
  records->clear();
  pool->clear();
  if (top.empty() && named.empty()) return true;
  // Sizes first: the offsets and links are 16-bit words.
  size_t count = 2 + named.size(), poolSize = 1;
  std::function<void(const std::vector<MenuTreeItem>&)> measure = [&](const std::vector<MenuTreeItem>& list) {
    for (const MenuTreeItem& item : list) {
      ++count;
      poolSize += item.name.size() + 1 + (item.help.empty() ? 0 : item.help.size() + 1);
      measure(item.items);
    }
  };
  measure(top);
  for (const NamedMenu& menu : named) {
    poolSize += menu.name.size() + 1;
    measure(menu.items);
  }
  if (count > size_t(kMaxMenuRecords)) {
    *error = "the menu has more than " + std::to_string(kMaxMenuRecords - 1) + " items";
    return false;
  }
  if (poolSize > 32767) {
    *error = "the menu's texts take more than 32767 bytes";
    return false;
  }

  // The root and the main menu's container: the one top-level record,
  // nameless, its own sibling list.
  std::vector<MenuRecordFields> out(2);
  std::vector<uint8_t> texts = {0};
  out[0].firstChild = kMainMenuRecord;
  out[1].type = kItemOpensChild;
  out[1].siblingPos = 1;
  // With named menus only, the main menu is still written but has no children. Its `next` points
  // to itself until a named menu is linked in.
  out[1].firstChild = top.empty() ? 0 : kMainMenuRecord + 1;
  out[1].next = kMainMenuRecord;
  // Writes one sibling list, each item followed at once by everything below it. With A holding X,
  // and B after A, the records are 2 A, 3 X, 4 B: A's `firstChild` is 3, A and B point to each
  // other through `next`, and X points to itself. The list must not be empty, because the closing
  // link is set through the last item placed; the callers check this.
  std::function<void(const std::vector<MenuTreeItem>&, int16_t)> place = [&](const std::vector<MenuTreeItem>& list,
                                                                              int16_t parent) {
    int16_t first = int16_t(out.size());
    int16_t previous = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      const MenuTreeItem& item = list[i];
      int16_t at = int16_t(out.size());
      if (previous >= 0) out[size_t(previous)].next = at;
      previous = at;
      out.emplace_back();
      MenuRecordFields f;
      // 1 marks the first, 3 the last and 2 those between; an only item gets 1, as the first test
      // wins.
      f.siblingPos = i == 0 ? 1 : i + 1 == list.size() ? 3 : 2;
      f.showClass = item.showClass;
      f.x = item.x;
      f.y = item.y;
      f.width = item.width;
      f.height = item.height;
      f.parent = parent;
      // A control without a text shares the empty text at offset 0.
      bool control = item.kind == MenuItemKind::kControl || item.kind == MenuItemKind::kDialog;
      f.text = control && item.name.empty() ? 0 : addText(texts, item.name);
      f.text2 = item.help.empty() ? 0 : addText(texts, item.help);
      switch (item.kind) {
        case MenuItemKind::kMenu: f.type = kItemOpensChild; break;
        case MenuItemKind::kCommand:
          f.type = kItemCommandToo;   // type 1 would take its place as its number
          f.value = int16_t(item.command);
          break;
        case MenuItemKind::kMacro:
          f.type = kItemMacro;
          // The macro's column travels in `value` and its row in `charClass`; readList takes them
          // back from the same two fields.
          f.value = item.macroColumn;
          f.charClass = item.macroRow;
          break;
        case MenuItemKind::kDialog:
        case MenuItemKind::kControl:
          f.type = item.kind == MenuItemKind::kDialog ? int16_t(4) : item.recordType;
          f.value = item.value;
          f.callback = item.callback;
          f.charClass = item.charClass;
          break;
      }
      // Stored before the recursion and reached by index afterwards: placing the children grows
      // `out`, which can move its records and leave a reference dangling.
      out[size_t(at)] = f;
      if (item.kind != MenuItemKind::kCommand && item.kind != MenuItemKind::kMacro && !item.items.empty()) {
        out[size_t(at)].firstChild = int16_t(out.size());
        place(item.items, at);
      }
    }
    out[size_t(previous)].next = first;   // the list is circular
  };
  if (!top.empty()) place(top, kMainMenuRecord);
  // The named menus: further top-level records after the main menu, each
  // followed by its items.
  int16_t previous = kMainMenuRecord;
  for (size_t i = 0; i < named.size(); ++i) {
    int16_t at = int16_t(out.size());
    out.emplace_back();
    out[size_t(at)].type = kItemOpensChild;
    out[size_t(at)].siblingPos = i + 1 == named.size() ? 3 : 2;
    out[size_t(at)].text = addText(texts, named[i].name);
    // Each new menu closes the ring to the main menu, then the record before it is linked on to
    // it. Menus at 5 and 8 give the ring 1, 5, 8, 1.
    out[size_t(at)].next = kMainMenuRecord;
    out[size_t(previous)].next = at;
    previous = at;
    if (!named[i].items.empty()) {
      out[size_t(at)].firstChild = int16_t(at + 1);
      place(named[i].items, at);
    }
  }
  *records = std::move(out);
  *pool = std::move(texts);
  return true;
}

// The form for callers that take no named menus: a resource with any is refused, and `top` is
// emptied again rather than handed over without them.
bool menuTreeFromRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                         std::vector<MenuTreeItem>* top, std::string* why) {
  std::vector<NamedMenu> named;
  if (!menuTreeFromRecords(records, pool, top, &named, why)) return false;
  if (named.empty()) return true;
  top->clear();
  *why = "the resource has named menus";
  return false;
}

namespace {

// `textsInPlace`: the texts must lie where the source lays them out;
// otherwise each record's texts must only read the same.
bool treeFromRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                     std::vector<MenuTreeItem>* top, std::vector<NamedMenu>* named, bool textsInPlace,
                     std::string* why) {
  top->clear();
  named->clear();
  if (records.empty()) return true;
  // A lone root with no texts counts as an empty menu if it packs to the same bytes as a default
  // record. It needs this test of its own because the writer gives no records for an empty menu,
  // so writing again could not confirm it.
  if (records.size() == 1 && pool.empty()) {
    MenuRecordFields bare;
    uint8_t want[kMenuRecordBytes], have[kMenuRecordBytes];
    packMenuRecord(bare, want);
    packMenuRecord(records[0], have);
    if (std::equal(want, want + kMenuRecordBytes, have)) return true;
    *why = "the menu root has fields of its own";
    return false;
  }
  auto textAt = [&](int16_t offset, std::string* text) {
    if (offset < 0 || size_t(offset) >= pool.size()) return false;
    size_t end = size_t(offset);
    while (end < pool.size() && pool[end] != 0) ++end;
    if (end == pool.size()) return false;
    text->assign(pool.begin() + offset, pool.begin() + long(end));
    return true;
  };
  // Read the tree by its links, guarding against loops; whether it is
  // the tree this layout writes is decided by writing it again.
  std::vector<bool> seen(records.size(), false);
  std::string problem;
  // Reads the ring of siblings that starts at `first`, with each item's children before the next
  // item. It succeeds only when `next` comes back to `first`; a ring that closes on a later record
  // meets one already seen and fails. Each failure sets `problem`.
  std::function<bool(int16_t, int, std::vector<MenuTreeItem>*)> readList = [&](int16_t first, int depth,
                                                                            std::vector<MenuTreeItem>* list) {
    if (depth > kMaxMenuDepth) {
      problem = "the menus nest more than " + std::to_string(kMaxMenuDepth) + " levels deep";
      return false;
    }
    for (int16_t at = first;;) {
      if (at <= 0 || size_t(at) >= records.size() || seen[size_t(at)]) {
        problem = "menu record " + std::to_string(at) + " is not where an item of this layout would be";
        return false;
      }
      seen[size_t(at)] = true;
      const MenuRecordFields& f = records[size_t(at)];
      MenuTreeItem item;
      item.showClass = f.showClass;
      item.x = f.x;
      item.y = f.y;
      item.width = f.width;
      item.height = f.height;
      // Offset 0 in `text2` means no help and is not looked up. A name's offset is looked up even
      // when it is 0, so a nameless control still needs a zero byte in the pool to read.
      if (!textAt(f.text, &item.name) || (f.text2 != 0 && !textAt(f.text2, &item.help))) {
        problem = "menu record " + std::to_string(at) + " has a text outside the pool";
        return false;
      }
      if (item.name.empty() && !isControlType(f.type)) {
        problem = "menu record " + std::to_string(at) + " has no name";
        return false;
      }
      if (isControlType(f.type)) {
        item.kind = f.type == 4 ? MenuItemKind::kDialog : MenuItemKind::kControl;
        item.recordType = f.type == 4 ? int16_t(0) : f.type;
        item.value = f.value;
        item.callback = f.callback;
        item.charClass = f.charClass;
        // A dialog's controls count their levels from one again.
        if (f.firstChild != 0 && !readList(f.firstChild, f.type == 4 ? 1 : depth + 1, &item.items)) return false;
        list->push_back(std::move(item));
        at = f.next;
        if (at == first) return true;
        continue;
      }
      switch (f.type) {
        case kItemOpensChild:
          item.kind = MenuItemKind::kMenu;
          if (f.firstChild == 0 || !readList(f.firstChild, depth + 1, &item.items)) {
            // `problem` is still empty only when `firstChild` was 0; a failed readList has already
            // given its own, more exact reason.
            if (problem.empty()) problem = "menu record " + std::to_string(at) + " opens no menu";
            return false;
          }
          break;
        case kItemCommandToo:
          item.kind = MenuItemKind::kCommand;
          item.command = f.value;
          break;
        case kItemMacro:
          item.kind = MenuItemKind::kMacro;
          item.macroColumn = f.value;
          item.macroRow = f.charClass;
          break;
        default:
          problem = "menu record " + std::to_string(at) + " is of type " + std::to_string(f.type) +
                    " (a dialog or another record the source has no words for)";
          return false;
      }
      list->push_back(std::move(item));
      at = f.next;
      if (at == first) return true;
    }
  };
  if (records[0].firstChild != kMainMenuRecord || records.size() < 2 ||
      (records[kMainMenuRecord].firstChild != kMainMenuRecord + 1 && records[kMainMenuRecord].firstChild != 0)) {
    *why = "the root's first child is not a main menu whose items follow it";
    return false;
  }
  // Marked by hand, as readList does not visit it; an item that links to record 1 is then refused.
  seen[kMainMenuRecord] = true;
  std::vector<MenuTreeItem> tree;
  if (records[kMainMenuRecord].firstChild != 0 && !readList(records[kMainMenuRecord].firstChild, 1, &tree)) {
    *why = problem;
    return false;
  }
  // The named menus: the other top-level records, through the main
  // menu's list.
  std::vector<NamedMenu> menus;
  for (int16_t at = records[kMainMenuRecord].next; at != kMainMenuRecord;) {
    if (at <= 0 || size_t(at) >= records.size() || seen[size_t(at)]) {
      *why = "the top-level records do not form a list that comes back to the main menu";
      return false;
    }
    seen[size_t(at)] = true;
    NamedMenu menu;
    if (!textAt(records[size_t(at)].text, &menu.name) || menu.name.empty()) {
      *why = "top-level record " + std::to_string(at) + " has no name";
      return false;
    }
    if (records[size_t(at)].firstChild == 0 || !readList(records[size_t(at)].firstChild, 1, &menu.items)) {
      *why = problem.empty() ? "the named menu \"" + menu.name + "\" has no items" : problem;
      return false;
    }
    menus.push_back(std::move(menu));
    at = records[size_t(at)].next;
  }
  std::vector<MenuRecordFields> again;
  std::vector<uint8_t> againPool;
  std::string error;
  // Reading by links alone would accept records in another order and would not notice fields the
  // tree has no place for, such as `siblingPos` and `parent`. Stored as 2 A, 3 B, 4 X with X below
  // A, the tree reads well, but the writer puts X right after A, so A's `firstChild` comes out as
  // 3 instead of 4.
  bool same = menuRecordsFromTree(tree, menus, &again, &againPool, &error) && again.size() == records.size() &&
              (againPool == pool || !textsInPlace);
  // A second text of 0 reads as the empty text.
  auto textOf = [](const std::vector<uint8_t>& in, int16_t offset, bool second) {
    std::string text;
    if (second && offset == 0) return text;
    for (size_t at = size_t(offset); offset >= 0 && at < in.size() && in[at] != 0; ++at) text += char(in[at]);
    return text;
  };
  for (size_t i = 0; same && i < records.size(); ++i) {
    MenuRecordFields have = records[i];
    // Takes over the rewritten offsets where the texts read the same, so the byte comparison
    // leaves out only where a text lies. Two records that share one copy of "Help" pass this way,
    // though the writer gives each its own.
    if (!textsInPlace && textOf(pool, have.text, false) == textOf(againPool, again[i].text, false) &&
        textOf(pool, have.text2, true) == textOf(againPool, again[i].text2, true)) {
      have.text = again[i].text;
      have.text2 = again[i].text2;
    }
    uint8_t a[kMenuRecordBytes], b[kMenuRecordBytes];
    packMenuRecord(have, a);
    packMenuRecord(again[i], b);
    same = std::equal(a, a + kMenuRecordBytes, b);
    if (!same) *why = "menu record " + std::to_string(i) + " has fields or links this layout does not write";
  }
  if (!same) {
    // A message from the loop names the record and is kept; this one covers a different record
    // count, a different pool or a tree the writer refused.
    if (why->empty()) *why = "the menu records or their texts are laid out differently than the source writes them";
    return false;
  }
  *top = std::move(tree);
  *named = std::move(menus);
  return true;
}

}  // namespace

bool menuTreeFromRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                         std::vector<MenuTreeItem>* top, std::vector<NamedMenu>* named, std::string* why) {
  return treeFromRecords(records, pool, top, named, true, why);
}

// Accepts a pool in another order, or with shared or unused texts, as long as each record's texts
// read the same; the other fields and the links must still match.
bool menuTreeFromSavedRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                              std::vector<MenuTreeItem>* top, std::vector<NamedMenu>* named, std::string* why) {
  return treeFromRecords(records, pool, top, named, false, why);
}

const ControlTypeWord* controlTypeByWord(std::string_view word) {
  for (const ControlTypeWord& t : kControlTypes)
    if (word == t.word) return &t;
  return nullptr;
}

// `routine` decides only for type 19, the one type with rows for certain routines; elsewhere it is
// ignored. Null means the type is not in the table.
const ControlTypeWord* controlTypeOf(int16_t type, int16_t routine) {
  for (const ControlTypeWord& t : kControlTypes)
    if (t.type == type && (t.routine < 0 || t.routine == routine)) return &t;
  return nullptr;
}

std::string controlTypeWords() {
  std::string out;
  for (const ControlTypeWord& t : kControlTypes) out += (out.empty() ? "" : ", ") + std::string(t.word);
  return out;
}

bool controlHasVariable(int16_t type) { return (type >= 12 && type <= 19) || type == 22; }

// 0 means no such name. The table here is searched before the print fields' table, so its entry
// wins for a name in both; builtinCommandName keeps the same order.
int builtinCommandNumber(std::string_view name) {
  for (const CommandName& c : kCommandNames)
    if (name == c.name) return c.number;
  for (const printfields::CommandName& c : printfields::kCommands)
    if (name == c.name) return c.number;
  return 0;
}

std::string_view builtinCommandName(int number) {
  for (const CommandName& c : kCommandNames)
    if (number == c.number) return c.name;
  for (const printfields::CommandName& c : printfields::kCommands)
    if (number == c.number) return c.name;
  return {};
}

// The second loop can put a comma before each name without a test because the first table isn't
// empty, so `out` already holds a name.
std::string builtinCommandNames() {
  std::string out;
  for (const CommandName& c : kCommandNames) out += (out.empty() ? "" : ", ") + std::string(c.name);
  for (const printfields::CommandName& c : printfields::kCommands) out += ", " + std::string(c.name);
  return out;
}
