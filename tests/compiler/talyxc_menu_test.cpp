// The command menu of the source: the records it becomes, read as the
// loader resolves them, and the dump's way back to the same tree.
#include "compiler/menutree.h"
#include "menus/resource.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

// Two menus deep, the three kinds of item, a class and a help-less item.
const char* const kMenuSource = R"src(
[names]
BIG = "G1..G5"

[[macros]]
name = "\\C"
at = "F20"
lines = ["{BLANK B4}"]

[[menu]]
name = "&File"
help = "Data file commands"
[[menu.items]]
name = "&Save"
command = "save-data"
[[menu.items]]
name = "&Retrieve"
help = "Load another data file"
command = 1028
class = 2

[[menu]]
name = "&Clear"
macro = "\\c"

[[menu]]
name = "&Big"
macro = "big"

[[menu]]
name = "&Quit"
command = "quit"
height = 1
)src";

// Takes the compiled records the way a loaded file gives them: each is packed into its own
// kMenuRecordBytes slice, so record 2 starts at 2 * kMenuRecordBytes, and the loader's resolver
// reads the bytes together with the text pool. The tests that use it therefore cover the packing
// as well as the compiler.
MenuResource resolved(const ApplicationDescription& d) {
  std::vector<uint8_t> packed(d.menuRecords.size() * kMenuRecordBytes);
  for (size_t i = 0; i < d.menuRecords.size(); ++i)
    packMenuRecord(d.menuRecords[i], packed.data() + i * kMenuRecordBytes);
  MenuResource r;
  std::string problem;
  // EXPECT, not ASSERT: a fatal assertion returns without a value and cannot stand in a function
  // that returns a MenuResource. The test goes on after a failure here, so callers check the item
  // count before they index into the result.
  EXPECT_TRUE(resolveMenuResource(&r, packed.data(), d.menuRecords.size(), d.textPool.data(), d.textPool.size(),
                                  &problem))
      << problem;
  return r;
}

struct RecordCase {
  int record;
  int16_t type;
  // A macro item keeps its action cell in this pair: value is the column and charClass the row, so
  // F20 gives 6 and 20.
  int16_t value, charClass;
  // siblingPos is 1 for the first of a list, 3 for the last and 2 for one between; a list of one
  // counts as first.
  uint8_t siblingPos, showClass, height;
  // Indexes into r.items. next runs in a ring: the last sibling points back to the first, as 7 to
  // 2 and 4 to 3.
  int32_t firstChild, next, parent;
  int32_t itemNumber;     // the help context the loader gives
  const char* text;
  const char* help;       // "" for none
};

TEST(TalyxcMenu, ItemsBecomeRecordsInTheOrderWritten) {
  auto compiled = compileText(kMenuSource);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  MenuResource r = resolved(compiled.description);
  // Record 0 is the root and 1 the container; the six items follow from 2, a submenu's items
  // directly after the item that opens it: &File is 2, its two children 3 and 4, &Clear 5.
  ASSERT_EQ(r.items.size(), 8u);
  // The main menu's container: nameless, alone among the top-level
  // records, its children the items of the top menu.
  EXPECT_EQ(mainMenuRecord(r), 1);
  EXPECT_EQ(topMenuFirstItem(r), 2);
  EXPECT_EQ(r.items[1].type, kItemOpensChild);
  EXPECT_EQ(r.items[1].next, 1);
  EXPECT_EQ(menuText(r, r.items[1].text), "");
  const RecordCase cases[] = {
      // The loader numbers the root and the container as well: a menu
      // item of type 0 takes its number 3 as its value; command items are
      // of type 10 and keep theirs.
      {2, kItemOpensChild, 3, 0, 1, 0, 0, 3, 5, 1, 3, "&File", "Data file commands"},
      {3, kItemCommandToo, 1029, 0, 1, 0, 0, kNoRecord, 4, 2, 0, "&Save", ""},
      {4, kItemCommandToo, 1028, 0, 3, 2, 0, kNoRecord, 3, 2, 0, "&Retrieve", "Load another data file"},
      // Macro items: the action cell's column and row; a range name gives
      // its first cell.
      {5, kItemMacro, 6, 20, 2, 0, 0, kNoRecord, 6, 1, 0, "&Clear", ""},
      {6, kItemMacro, 7, 1, 2, 0, 0, kNoRecord, 7, 1, 0, "&Big", ""},
      {7, kItemCommandToo, 1138, 0, 3, 0, 1, kNoRecord, 2, 1, 0, "&Quit", ""},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.record);
    const MenuItem& item = r.items[size_t(c.record)];
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.value, c.value);
    EXPECT_EQ(item.charClass, c.charClass);
    EXPECT_EQ(item.siblingPos, c.siblingPos);
    EXPECT_EQ(item.showClass, c.showClass);
    EXPECT_EQ(item.height, c.height);
    EXPECT_EQ(item.firstChild, c.firstChild);
    EXPECT_EQ(item.next, c.next);
    EXPECT_EQ(item.parent, c.parent);
    EXPECT_EQ(item.itemNumber, c.itemNumber);
    EXPECT_EQ(menuText(r, item.text), c.text);
    // A missing help is kNoText and not the offset of an empty string, so the table's "" picks
    // another comparison.
    if (*c.help == '\0') EXPECT_EQ(item.text2, kNoText);
    else EXPECT_EQ(menuText(r, item.text2), c.help);
  }
  // The state walk visits the records in file order.
  std::vector<int32_t> walk = menuStateWalk(r);
  // The root and the container are not visited, so the walk starts at 2, and &File comes before
  // its own children.
  EXPECT_EQ(walk, (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
}

TEST(TalyxcMenu, ALoneItemIsItsOwnSiblingList) {
  auto compiled = compileText("[[menu]]\nname = \"&Quit\"\ncommand = \"quit\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  MenuResource r = resolved(compiled.description);
  ASSERT_EQ(r.items.size(), 3u);
  // First and last at once: the ring closes on the item itself, and the position is that of a
  // first item, 1 and not 3.
  EXPECT_EQ(r.items[2].next, 2);
  EXPECT_EQ(r.items[2].siblingPos, 1);
  EXPECT_EQ(r.items[2].parent, 1);
}

// The quit confirmation beside the main menu: a top-level record named
// "VQ" after the main menu's items, found by its name.
TEST(TalyxcMenu, NamedMenusAreTopLevelRecordsFoundByName) {
  auto compiled = compileText(R"src(
[[menu]]
name = "&Quit"
command = "quit"

[[named_menus]]
name = "VQ"
[[named_menus.items]]
name = "&No"
command = "quit-no"
[[named_menus.items]]
name = "&Yes"
help = "Leave"
command = "quit-yes"
)src");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  MenuResource r = resolved(compiled.description);
  // Root 0, main container 1, &Quit 2, VQ 3, then its items &No 4 and &Yes 5.
  ASSERT_EQ(r.items.size(), 6u);
  EXPECT_EQ(r.items[1].next, 3) << "the main menu, then VQ";
  EXPECT_EQ(r.items[3].next, 1);
  EXPECT_EQ(r.items[3].siblingPos, 3);
  EXPECT_EQ(menuText(r, r.items[3].text), "VQ");
  // The result is the menu's first item, record 4, and not record 3, which carries the name; an
  // unknown name gives kNoRecord.
  EXPECT_EQ(findResource(r, "VQ"), 4);
  EXPECT_EQ(findResource(r, "FER"), kNoRecord);
  EXPECT_EQ(r.items[4].value, 1140);
  EXPECT_EQ(r.items[5].value, 1139);
  EXPECT_EQ(r.items[5].parent, 3);
  EXPECT_EQ(r.items[5].next, 4);
  EXPECT_EQ(menuStateWalk(r), (std::vector<int32_t>{2})) << "the state covers the main menu only";
  std::vector<MenuTreeItem> top;
  std::vector<NamedMenu> named;
  std::string why;
  ASSERT_TRUE(menuTreeFromRecords(compiled.description.menuRecords, compiled.description.textPool, &top, &named, &why))
      << why;
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].name, "VQ");
  EXPECT_EQ(named[0].items[1].help, "Leave");

  // Named menus alone: a main menu without items.
  compiled = compileText("[[named_menus]]\nname = \"VQ\"\nitems = [{ name = \"&Yes\", command = 1139 }]\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  // Root 0, the container 1, VQ 2 and &Yes 3: the container keeps its place even without items, so
  // the named menu's first item is 3.
  r = resolved(compiled.description);
  EXPECT_EQ(topMenuFirstItem(r), kNoRecord);
  EXPECT_EQ(findResource(r, "VQ"), 3);
  ASSERT_TRUE(menuTreeFromRecords(compiled.description.menuRecords, compiled.description.textPool, &top, &named, &why))
      << why;
  // top was filled with &Quit by the first call, so the second call has to replace the contents
  // and not add to them.
  EXPECT_TRUE(top.empty());
}

TEST(TalyxcMenu, NamedMenusNeedANameAndItems) {
  const char* sources[] = {
      "[[named_menus]]\nname = \"VQ\"\n",
      "[[named_menus]]\nname = \"\"\nitems = [{ name = \"&Yes\", command = 1139 }]\n",
      "[[named_menus]]\nname = \"VQ\"\nitems = []\n",
      "[[named_menus]]\nname = \"VQ\"\nitems = [{ name = \"&Yes\", command = 1139 }]\n"
      "[[named_menus]]\nname = \"VQ\"\nitems = [{ name = \"&No\", command = 1140 }]\n",
      "[[named_menus]]\nname = \"VQ\"\ncolour = 1\nitems = [{ name = \"&Yes\", command = 1139 }]\n",
  };
  // In order: no items, an empty name, an empty item list, the same name twice and an unknown
  // field. Only the refusal is checked, not its message.
  for (const char* source : sources) {
    auto compiled = compileText(source);
    EXPECT_FALSE(compiled.ok) << source;
  }
}

TEST(TalyxcMenu, NoMenuLeavesTheBareRoot) {
  auto compiled = compileText("[cells]\nA1 = 1\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  // Without a menu the compiler writes no records at all, not even the root and container that a
  // single item brings with it.
  EXPECT_TRUE(compiled.description.menuRecords.empty());
  EXPECT_TRUE(compiled.description.textPool.empty());
}

TEST(TalyxcMenu, RecordsReadBackAsTheSameTree) {
  auto compiled = compileText(kMenuSource);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const ApplicationDescription& d = compiled.description;
  std::vector<MenuTreeItem> tree;
  std::string why;
  ASSERT_TRUE(menuTreeFromRecords(d.menuRecords, d.textPool, &tree, &why)) << why;
  ASSERT_EQ(tree.size(), 4u);
  ASSERT_EQ(tree[0].items.size(), 2u);
  EXPECT_EQ(tree[0].items[1].showClass, 2);
  EXPECT_EQ(tree[0].items[1].help, "Load another data file");
  EXPECT_EQ(tree[1].kind, MenuItemKind::kMacro);
  EXPECT_EQ(tree[3].command, 1138);
}

// Records the tree form cannot give: the dump must say so rather than
// print a menu that compiles to something else.
TEST(TalyxcMenu, RecordsOfAnotherLayoutHaveNoTree) {
  auto compiled = compileText(kMenuSource);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  // The indexes in the cases are those of kMenuSource: 3 is &Save, 4 &Retrieve, 5 &Clear, 6 &Big,
  // 7 &Quit. With r[4].next at 4 the list runs 3, 4, 4 and never comes back to 3, so a reader that
  // only waits for the first sibling would not end.
  struct Case {
    const char* name;
    void (*damage)(std::vector<MenuRecordFields>&, std::vector<uint8_t>&);
    const char* says;
  } cases[] = {
      {"a record type without a word", [](auto& r, auto&) { r[6].type = 9; }, "type 9"},
      {"a command numbered by its place", [](auto& r, auto&) { r[3].type = kItemCommand; }, "type 1"},
      {"an open sibling list", [](auto& r, auto&) { r[7].next = -1; }, "record -1"},
      {"a sibling list through a loop", [](auto& r, auto&) { r[4].next = 4; }, "record 4"},
      {"a callback", [](auto& r, auto&) { r[3].callback = 9; }, "menu record 3"},
      {"a text shared by two items", [](auto& r, auto&) { r[6].text = r[5].text; }, "laid out differently"},
      {"a text outside the pool", [](auto& r, auto&) { r[2].text = 30000; }, "outside the pool"},
      {"an unnamed item", [](auto& r, auto&) { r[3].text = 0; }, "no name"},
      {"items straight under the root", [](auto& r, auto&) { r[0].firstChild = 2; }, "root's first child"},
      {"a root with fields", [](auto& r, auto& p) { r.resize(1); r[0].value = 3; p.clear(); }, "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for each case, since damage changes its arguments in place and the faults must
    // not add up.
    std::vector<MenuRecordFields> records = compiled.description.menuRecords;
    std::vector<uint8_t> pool = compiled.description.textPool;
    c.damage(records, pool);
    std::vector<MenuTreeItem> tree;
    std::string why;
    EXPECT_FALSE(menuTreeFromRecords(records, pool, &tree, &why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

TEST(TalyxcMenu, CommandNamesAndNumbersAgree) {
  EXPECT_EQ(builtinCommandNumber("quit"), 1138);
  EXPECT_EQ(builtinCommandNumber("quit-yes"), 1139);
  EXPECT_EQ(builtinCommandName(1138), "quit");
  // Names match by exact case; 0 stands for an unknown name and an empty string for an unknown
  // number.
  EXPECT_EQ(builtinCommandNumber("Quit"), 0);
  EXPECT_EQ(builtinCommandName(1000), "");
  // Every name leads back to its own number.
  std::string names = builtinCommandNames();
  // Splits the list at ", ". In a list that began "quit, " end would be 4 and the next name would
  // start at 6; when no separator is left, at becomes the length, which ends the loop. An empty
  // list would pass without a check.
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(", ", at);
    std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_EQ(builtinCommandName(builtinCommandNumber(name)), name);
    at = end == std::string::npos ? names.size() : end + 2;
  }
}

}  // namespace
