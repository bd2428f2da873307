// The menu engine on the headless screen: a small command menu built from
// a tree of items, keys typed through the scripted keyboard, and the
// screen taken as it is when the keys run out (the menu still open).
// Golden rows of the ring, bar, pull-down and pop-up styles; accelerators,
// Esc, command results, visibility classes, breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "menus/menu_test_support.h"
#include "macro/interp.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "store/settings.h"

namespace {

MenuTreeItem command(const char* name, int number, const char* help = "") {
  MenuTreeItem i;
  i.name = name;
  i.help = help;
  i.kind = MenuItemKind::kCommand;
  i.command = number;
  return i;
}
MenuTreeItem macroItem(const char* name, int16_t column, int16_t row) {
  MenuTreeItem i;
  i.name = name;
  i.kind = MenuItemKind::kMacro;
  i.macroColumn = column;
  i.macroRow = row;
  return i;
}
MenuTreeItem submenu(const char* name, std::vector<MenuTreeItem> items, const char* help = "") {
  MenuTreeItem i;
  i.name = name;
  i.help = help;
  i.kind = MenuItemKind::kMenu;
  i.items = std::move(items);
  return i;
}

// What the test sees when the keys run out, and what commands ran.
struct Seen {
  std::string screen;
  int mode = -1;
  int boxes = 0;
  std::vector<int> commands;
  int result = kMenuResultStay;   // what every command gives the menu
};
Seen g_seen;

void takeScreen() {
  g_seen.screen = screenText();
  g_seen.mode = panelState.mode;
  g_seen.boxes = openBoxCount();
}
int recordCommand(int number) {
  g_seen.commands.push_back(number);
  return g_seen.result;
}

class MenuEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menutestsupport::freshMenuScreen();
    soundLogReset();
    g_seen = Seen{};
    menuHooks.runCommand = recordCommand;
    menuHooks.keysUsedUp = takeScreen;
    // Clear (a macro), File (Save, save as, Retrieve hidden by class 1,
    // Options class 2 for macros), Quit.
    load({macroItem("&Clear", 6, 20),
          submenu("&File",
                  {command("Save", 1029, "Save the data file"), command("save as", 1030),
                   hidden(command("&Retrieve", 1028), 1), hidden(command("&Options", 1050), 2)},
                  "Data file commands"),
          command("&Quit", 1138, "Leave the application  Unsaved work is lost")});
  }
  void TearDown() override {
    menuHooks = MenuHooks{};
    releaseMenuResource();
    resetMenuSettings();
    resetWindowStack();
    resetKeyFetch();
    setMacroRunning(false);
    scriptKeysClear();
  }
  static MenuTreeItem hidden(MenuTreeItem item, uint8_t showClass) {
    item.showClass = showClass;
    return item;
  }
  void load(const std::vector<MenuTreeItem>& top) { menutestsupport::loadMenuTree(top); }
  // Runs the command menu with `keys` typed; gives the chosen record.
  int run(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    EXPECT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
    return runMenuOrDialog(topMenuFirstItem(menuResource));
  }
  static std::string lineOf(std::string text, int r) {
    for (int i = 0; i < r; ++i) text.erase(0, text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
  }
  static std::string row(int r) { return lineOf(g_seen.screen, r); }
  int32_t recordNamed(std::string_view name) {
    for (size_t i = 0; i < menuResource.items.size(); ++i)
      if (menuText(menuResource, menuResource.items[i].text) == name) return int32_t(i);
    return kNoRecord;
  }
};

TEST_F(MenuEngineTest, TheRingMenuShowsItsItemsAndTheHighlightedDescription) {
  EXPECT_EQ(run("{RIGHT}{RIGHT}"), -1);
  EXPECT_EQ(row(1), "Clear File Quit");
  EXPECT_EQ(row(2), "Leave the application  Unsaved work is lost");
  EXPECT_EQ(g_seen.mode, kModeMenu);
  // The highlight is on Quit, drawn where the item records say.
  const MenuItem& quit = menuResource.items[size_t(recordNamed("&Quit"))];
  EXPECT_EQ(quit.x, 11);
  EXPECT_EQ(quit.y, 1);
  EXPECT_EQ(quit.width, 4);
  EXPECT_EQ(screenCell(1, 11).attr, colourAttribute(kColourChooserBar));
  EXPECT_EQ(screenCell(1, 0).attr, colourAttribute(kColourMenu));
  EXPECT_EQ(panelState.mode, kModeReady) << "the mode comes back when the menu closes";
}

TEST_F(MenuEngineTest, MovingTheHighlightWrapsAround) {
  struct Case {
    const char* keys;
    const char* description;
  } cases[] = {
      {"{LEFT}", "Leave the application  Unsaved work is lost"},
      {"{RIGHT 3}", ""},
      {"{END}{UP}", "Data file commands"},
      {"{END}{HOME}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    run(c.keys);
    EXPECT_EQ(row(2), c.description);
  }
}

TEST_F(MenuEngineTest, AcceleratorsTakeTheFirstItemThatMatches) {
  // "save as" has no character in 33..96 to mark: its first character s
  // serves, which Save has as well, so S and s both choose Save.
  EXPECT_EQ(markAccelerator("Save"), "&Save");
  EXPECT_EQ(markAccelerator("save as"), "save as");
  EXPECT_EQ(markAccelerator("a very long Item name of thirty"), "a very long &Item name o") << "24 with the marker";
  EXPECT_EQ(markAccelerator("a very long item name of thirty"), "a very long item name of");
  EXPECT_EQ(menuAccelerator("save as"), 'S');
  EXPECT_EQ(menuAccelerator("E&xit"), 'X');
  run("FS");
  run("fs");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1029, 1029}));
  // No match: the bell, and the menu stays.
  soundLogReset();
  run("Z");
  EXPECT_EQ(soundLog().tones, 1);
  EXPECT_EQ(row(1), "Clear File Quit");
}

TEST_F(MenuEngineTest, HiddenItemsNeitherShowNorAnswerTheirLetters) {
  run("F");
  EXPECT_EQ(row(1), "Save save as");
  g_seen.commands.clear();
  run("FR");
  run("FO");
  EXPECT_TRUE(g_seen.commands.empty());
  // Class 2 shows while a macro drives the menu.
  setMacroRunning(true);
  run("FO");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1050}));
  setMacroRunning(false);
  // Menu set 4 shows every class.
  menuSettings.menuSet = 4;
  run("F");
  EXPECT_EQ(row(1), "Save save as Retrieve Options");
}

TEST_F(MenuEngineTest, VisibilityFollowsTheMenuSet) {
  // Classes 0..4 shown under sets 0..4, by the user and by a macro.
  const char* user[] = {"10111", "10000", "10001", "10101", "11111"};
  const char* driven[] = {"10111", "10100", "10101", "10101", "11111"};
  for (int set = 0; set <= 4; ++set)
    for (int c = 0; c <= 4; ++c) {
      EXPECT_EQ(menuItemVisible(c, set, false), user[set][c] == '1') << set << " " << c;
      EXPECT_EQ(menuItemVisible(c, set, true), driven[set][c] == '1') << set << " " << c;
    }
}

TEST_F(MenuEngineTest, DelAndPgDnEditClassesWhileTheMenuSetIsNotOne) {
  auto classOf = [&](const char* name) { return int(menuResource.items[size_t(recordNamed(name))].showClass); };
  // Menu set 1: the keys do nothing.
  run("F{DEL}");
  EXPECT_EQ(classOf("Save"), 0);
  EXPECT_EQ(row(1), "Save save as");
  // Set 0: Del hides Save (class 3) and goes back; under set 3 it no
  // longer shows.
  menuSettings.menuSet = 0;
  run("F{DEL}");
  EXPECT_EQ(classOf("Save"), 3);
  EXPECT_EQ(row(1), "Clear File Quit");
  menuSettings.menuSet = 3;
  run("F");
  EXPECT_EQ(row(1), "save as Options");
  // PgDn from save as: the first item of class 2 or 3 from there on is
  // Options (Save lies before it).
  run("F{PGDN}");
  EXPECT_EQ(classOf("&Options"), 0);
  EXPECT_EQ(classOf("Save"), 3);
  menuSettings.menuSet = 0;
  run("F{PGDN}");
  EXPECT_EQ(classOf("Save"), 0);
  EXPECT_EQ(classOf("&Retrieve"), 1) << "class 1 is not a hidden item of these keys";
}

TEST_F(MenuEngineTest, CtrlF2CyclesAClassInTheCustomisationMode) {
  auto classOf = [&](const char* name) { return int(menuResource.items[size_t(recordNamed(name))].showClass); };
  menuSettings.menuSet = 4;
  run("F{CTRL-F2}");
  EXPECT_EQ(classOf("Save"), 0) << "only in the customisation mode";
  menuSettings.customising = true;
  run("{RIGHT}{CTRL-F2}");
  EXPECT_EQ(classOf("&File"), 2);
  EXPECT_EQ(classOf("Save"), 2) << "the class goes to the descendants";
  EXPECT_EQ(classOf("&Retrieve"), 2);
  run("{RIGHT}{CTRL-F2}{CTRL-F2}");
  EXPECT_EQ(classOf("&File"), 0);
  EXPECT_EQ(classOf("save as"), 0);
  // Save to 2 lowers nothing (File is 0); File to 3, then Save to 0 lowers File.
  run("F{CTRL-F2}{ESC}{CTRL-F2}{CTRL-F2}{ENTER}{CTRL-F2}");
  EXPECT_EQ(classOf("Save"), 0);
  EXPECT_EQ(classOf("&File"), 0);
}

TEST_F(MenuEngineTest, EscGoesBackOneLevelAndClosesFromTheTop) {
  run("F{ESC}");
  EXPECT_EQ(row(1), "Clear File Quit");
  EXPECT_EQ(row(2), "Data file commands") << "the item that opened the level stays highlighted";
  g_seen.screen.clear();
  EXPECT_EQ(run("F{ESC}{ESC}"), -1);
  EXPECT_EQ(g_seen.screen, "") << "closed before the keys ran out";
}

TEST_F(MenuEngineTest, CommandResultsDecideWhatTheMenuDoes) {
  struct Case {
    int result;
    const char* keys;
    bool open;          // still open when the keys ran out
    const char* line;   // its ring line then
  } cases[] = {
      {kMenuResultClose, "FS", false, ""},
      {kMenuResultAbandon, "FS", false, ""},
      {kMenuResultStay, "FS", true, "Save save as"},
      {kMenuResultBack, "FS", true, "Clear File Quit"},
      {kMenuResultBack, "Q", false, ""},
      {kMenuResultBackTwo, "FS", false, ""},
      {42, "FS", true, "Save save as"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    g_seen.screen.clear();
    g_seen.result = c.result;
    EXPECT_EQ(run(c.keys), -1);
    EXPECT_EQ(!g_seen.screen.empty(), c.open);
    if (c.open) {
      EXPECT_EQ(row(1), c.line);
    }
  }
}

TEST_F(MenuEngineTest, AMacroItemEndsTheMenuWithItsRecord) {
  EXPECT_EQ(run("C"), recordNamed("&Clear"));
  EXPECT_EQ(run("{ENTER}"), recordNamed("&Clear"));
  EXPECT_EQ(run("{DOWN}"), recordNamed("&Clear")) << "Down on the top ring level chooses";
}

TEST_F(MenuEngineTest, ABreakClosesTheMenu) {
  g_seen.screen.clear();
  scriptKeysAppend({keystrokeForChar('F'), keystrokeForChar(3)});   // Ctrl-C
  EXPECT_EQ(runMenuOrDialog(topMenuFirstItem(menuResource)), -1);
  EXPECT_EQ(g_seen.screen, "");
  EXPECT_TRUE(g_seen.commands.empty());
}

TEST_F(MenuEngineTest, PullDownMenusDropBoxesBelowTheBar) {
  menuSettings.pullDown = true;
  screenLayout.applicationScreen = true;
  for (int r = 1; r <= 4; ++r) screenWrite(r, 0, "under the menu " + std::to_string(r), 0x17);
  std::string before = screenText();
  run("F{DOWN}");
  EXPECT_EQ(row(0), "Clear File Quit");
  // The dropped level under File, its second item highlighted, with the
  // description box beside it (there is none for "save as": only the box).
  EXPECT_EQ(row(1), "under ┌─────────┐");
  EXPECT_EQ(row(2), "under │ Save    │");
  EXPECT_EQ(row(3), "under │ save as │");
  EXPECT_EQ(row(4), "under └─────────┘");
  EXPECT_EQ(g_seen.boxes, 1);
  run("F");
  EXPECT_EQ(row(2), "under │ Save    │ ┌────────────────────┐");
  EXPECT_EQ(row(3), "under │ save as │ │ Save the data file │");
  EXPECT_EQ(row(4), "under └─────────┘ └────────────────────┘");
  EXPECT_EQ(g_seen.boxes, 2);
  // Every box closes with the menu, and what was under them is back.
  EXPECT_EQ(openBoxCount(), 0);
  EXPECT_FALSE(panelState.menuShowing);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(screenRowText(r), lineOf(before, r)) << r;
  // Down activates on the bar; the highlight moves in the dropped box.
  g_seen.commands.clear();
  run("{RIGHT}{DOWN}{DOWN}{ENTER}");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1030}));
}

TEST_F(MenuEngineTest, LeftAndRightOnADroppedLevelMoveAlongTheBar) {
  menuSettings.pullDown = true;
  screenLayout.applicationScreen = true;
  // File's box closes; Quit opens no menu and shows its description
  // below the bar.
  run("F{RIGHT}");
  EXPECT_EQ(row(1), "           ┌───────────────────────┐");
  EXPECT_EQ(row(2), "           │ Leave the application │");
  EXPECT_EQ(row(3), "           │ Unsaved work is lost  │");
  EXPECT_EQ(g_seen.boxes, 1);
  // Without bar navigation the highlight moves inside the box.
  menuSettings.barNavigation = false;
  run("F{RIGHT}");
  EXPECT_EQ(row(2), "      │ Save    │");
  EXPECT_EQ(g_seen.boxes, 1);
  EXPECT_EQ(screenCell(3, 8).attr, colourAttribute(kColourChooserBar));
}

TEST_F(MenuEngineTest, ABoxedItemOpensItsMenuAsAPopUp) {
  MenuTreeItem file = submenu("&File", {command("&Save", 1029), command("&Erase", 1034)});
  file.x = 30;
  file.y = 10;
  file.height = 1;
  load({file, command("&Quit", 1138)});
  run("F");
  EXPECT_EQ(row(1), "File Quit");
  EXPECT_EQ(row(10), std::string(30, ' ') + "┌───────┐");
  EXPECT_EQ(row(11), std::string(30, ' ') + "│ Save  │");
  EXPECT_EQ(row(12), std::string(30, ' ') + "│ Erase │");
  EXPECT_EQ(row(13), std::string(30, ' ') + "└───────┘");
  // Down moves in a boxed level; Esc closes the box and puts back the
  // screen under it.
  run("F{DOWN}{ENTER}{ESC}");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1034}));
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(g_seen.boxes, 0);
}

// Press and release of a button at a screen position counted from 0.
void click(int row, int column, uint8_t button = kMouseLeft) {
  queueMouseEvent(MouseEvent{column + 1, row + 1, button, button, true});
  queueMouseEvent(MouseEvent{column + 1, row + 1, 0, button, false});
}

TEST_F(MenuEngineTest, TheMouseChoosesItemsAndAClickOutsideCloses) {
  setMousePresent(true);
  // A click on Quit in the ring runs it; one on File opens its level.
  click(1, 12);
  run("");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1138}));
  click(1, 7);
  run("");
  EXPECT_EQ(row(1), "Save save as");
  // Outside every item: the menu closes.
  g_seen.screen.clear();
  click(12, 40);
  EXPECT_EQ(run(""), -1);
  EXPECT_EQ(g_seen.screen, "");
  // The right button is Esc.
  click(1, 7);
  click(12, 40, kMouseRight);
  run("");
  EXPECT_EQ(row(1), "Clear File Quit");
  // In pull-down menus a click on the bar drops the item's box, a click
  // in the box chooses, and a click on another bar item closes the box.
  menuSettings.pullDown = true;
  screenLayout.applicationScreen = true;
  g_seen.commands.clear();
  click(0, 7);
  click(3, 9);
  run("");
  EXPECT_EQ(g_seen.commands, (std::vector<int>{1030}));
  click(0, 7);
  click(0, 1);
  EXPECT_EQ(run(""), recordNamed("&Clear"));
  clearMouseEvents();
  setMousePresent(false);
}

TEST_F(MenuEngineTest, DescriptionsSplitAtDoubleBlanks) {
  EXPECT_EQ(descriptionLines("Leave  Unsaved work   is lost"),
            (std::vector<std::string>{"Leave", "Unsaved work", "is lost"}));
  EXPECT_TRUE(descriptionLines("").empty());
}

}  // namespace
