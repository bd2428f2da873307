// Dialogs on the headless screen: named menus and dialogs asked by name,
// buttons of the dialog's own, groups and Tab, the mouse, and values that
// no longer fit the save buffer. Keys are typed through the scripted
// keyboard; the variables are the application's own (no cells bound).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "menus/menu_test_support.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/commandmenu.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "store/settings.h"

namespace {

MenuTreeItem command(const char* name, int number) {
  MenuTreeItem i;
  i.name = name;
  i.kind = MenuItemKind::kCommand;
  i.command = number;
  return i;
}
MenuTreeItem control(int16_t type, const char* name, int x, int y, int16_t variable, int width = 0) {
  MenuTreeItem i;
  i.kind = MenuItemKind::kControl;
  i.recordType = type;
  i.name = name;
  i.x = uint8_t(x);
  i.y = uint8_t(y);
  i.value = variable;
  i.width = uint8_t(width);
  return i;
}
MenuTreeItem dialog(std::vector<MenuTreeItem> controls, int width = 50, int height = 12) {
  MenuTreeItem i;
  i.kind = MenuItemKind::kDialog;
  i.name = "&Dialog";
  i.x = 10;
  i.y = 4;
  i.width = uint8_t(width);
  i.height = uint8_t(height);
  i.items = std::move(controls);
  return i;
}

std::vector<int> g_commands;
int recordCommand(int number) {
  g_commands.push_back(number);
  return kMenuResultStay;
}
std::string g_screen;
int32_t g_focused = kNoRecord;
void takeScreen() {
  g_screen = screenText();
  g_focused = dialogFocusedRecord();
}
bool g_refused = false;
void refuse() { g_refused = true; }

constexpr int16_t kVar = 300;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menutestsupport::freshMenuScreen();
    resetDialogs();
    resetDialogVariables();
    menuSettings.dialogBoxes = true;
    g_commands.clear();
    g_screen.clear();
    g_refused = false;
    menuHooks.runCommand = recordCommand;
    menuHooks.keysUsedUp = takeScreen;
    menuHooks.boxRefused = refuse;
  }
  void TearDown() override {
    menuHooks = MenuHooks{};
    releaseMenuResource();
    resetMenuSettings();
    resetDialogs();
    resetWindowStack();
    resetKeyFetch();
    scriptKeysClear();
  }
  void load(const std::vector<MenuTreeItem>& top, const std::vector<NamedMenu>& named = {}) {
    menutestsupport::loadMenuTree(top, named);
  }
  static void type(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    ASSERT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
  }
  // Runs the dialog that is the top menu's first item.
  int runFirst(const std::string& keys) {
    type(keys);
    return runDialog(topMenuFirstItem(menuResource));
  }
};

TEST_F(DialogTest, ANamedMenuAnswersWithTheChosenCommandWithoutRunningIt) {
  load({command("&Quit", 1138)}, {NamedMenu{"FER", {command("&Replace", 1045), command("&Backup", 1046),
                                                     command("&Cancel", 1047)}}});
  struct Case {
    const char* keys;
    int answer;
  } cases[] = {{"R", 1045}, {"{RIGHT}~", 1046}, {"{ESC}", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    type(c.keys);
    EXPECT_EQ(askNamedResource("FER"), c.answer);
  }
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(askNamedResource("RO"), -1);
  // Placed as a pop-up, it shows in a box there; the record keeps its own
  // place afterwards.
  type("");
  askNamedResource("FER", 27, 0);
  EXPECT_EQ(g_screen.substr(0, g_screen.find('\n')).find("┌"), 27u) << g_screen;
  EXPECT_EQ(menuResource.items[size_t(menuResource.items[size_t(findResource(menuResource, "FER"))].parent)].height, 0);
  EXPECT_EQ(openBoxCount(), 0);
}

TEST_F(DialogTest, ANamedDialogAnswersWithItsButton) {
  MenuTreeItem box = dialog({control(kDialogCheck, "&Keep", 12, 6, kVar, 1)});
  box.name = "ASK";
  load({command("&Quit", 1138)}, {NamedMenu{"ASK", {box}}});
  type("K{HOME}~");   // Home: the first control, OK
  EXPECT_EQ(askNamedResource("ASK"), kDialogButtonOk);
  EXPECT_EQ(dialogWord(kVar), 1);
  type("K{ESC}");
  EXPECT_EQ(askNamedResource("ASK"), kDialogButtonCancel);
  EXPECT_EQ(dialogWord(kVar), 1) << "Esc restores the bit it found";
}

TEST_F(DialogTest, ADialogWithItsOwnButtonsGetsNoAutomaticOnes) {
  MenuTreeItem yes = control(kDialogButton, "&Yes", 20, 10, 0, 7);
  MenuTreeItem no = control(kDialogButton, "&No", 30, 10, 0, kDialogButtonCancel);
  load({dialog({yes, no, control(kDialogCheck, "&Keep", 12, 6, kVar, 2)})});
  EXPECT_EQ(runFirst("K"), kDialogButtonCancel);   // the keys ran out
  EXPECT_EQ(g_screen.find("CANCEL"), std::string::npos) << g_screen;
  EXPECT_NE(g_screen.find("Yes"), std::string::npos);
  EXPECT_EQ(runFirst("KY"), 7);
  EXPECT_EQ(dialogWord(kVar), 2);
  EXPECT_EQ(runFirst("KN"), kDialogButtonCancel);
  EXPECT_EQ(dialogWord(kVar), 2);
}

TEST_F(DialogTest, TabLeavesAGroupAfterItsLastControl) {
  MenuTreeItem group = control(kDialogGroup, "&Group", 12, 5, 0);
  group.items = {control(kDialogCheck, "&One", 14, 6, kVar, 1), control(kDialogCheck, "&Two", 14, 7, kVar, 2)};
  load({dialog({group, control(kDialogCheck, "&Three", 12, 8, kVar, 3)})});
  // The focused record while a group is open is its control.
  runFirst("G{TAB}");
  EXPECT_EQ(menuText(menuResource, menuResource.items[size_t(g_focused)].text), "&Two");
  EXPECT_EQ(dialogFocusedRecord(), kNoRecord);
  EXPECT_EQ(runFirst("G~{TAB}~{TAB}~{HOME}~"), kDialogButtonOk);
  EXPECT_EQ(dialogWord(kVar), 7);
  // Esc leaves the group only; the second Esc cancels.
  setDialogWord(kVar, 0);
  EXPECT_EQ(runFirst("G~{ESC}T~{ESC}"), kDialogButtonCancel);
  EXPECT_EQ(dialogWord(kVar), 0);
}

TEST_F(DialogTest, RadioButtonsStoreTheirValueAndTheEchoShowsIt) {
  load({dialog({control(kDialogRadio, "&Monthly", 12, 5, kVar, 1), control(kDialogRadio, "&Yearly", 12, 6, kVar, 2),
                control(kDialogRadioEcho, "Paid:", 12, 8, kVar)})});
  EXPECT_EQ(runFirst("Y"), kDialogButtonCancel);
  EXPECT_NE(g_screen.find("(*) Yearly"), std::string::npos) << g_screen;
  EXPECT_NE(g_screen.find("Paid: Yearly"), std::string::npos);
  EXPECT_EQ(dialogWord(kVar), 0) << "the keys ran out: cancelled";
}

void click(int row, int column) {
  queueMouseEvent(MouseEvent{column + 1, row + 1, kMouseLeft, kMouseLeft, true});
  queueMouseEvent(MouseEvent{column + 1, row + 1, 0, kMouseLeft, false});
}

TEST_F(DialogTest, AClickActivatesAControlAndAClickOutsideCancels) {
  setMousePresent(true);
  load({dialog({control(kDialogCheck, "&Keep", 12, 6, kVar, 1)})});
  click(6, 17);   // on the text of the check box
  click(14, 42);  // on the automatic OK (x + width - 21, y + height - 2)
  EXPECT_EQ(runFirst(""), kDialogButtonOk);
  EXPECT_EQ(dialogWord(kVar), 1);
  click(6, 12);
  click(2, 2);    // outside the box
  EXPECT_EQ(runFirst(""), kDialogButtonCancel);
  EXPECT_EQ(dialogWord(kVar), 1);
  clearMouseEvents();
  setMousePresent(false);
}

TEST_F(DialogTest, ValuesThatPassTheSaveBufferCannotBeRestored) {
  // Six texts of 88 characters: five fit the 512 bytes with their
  // terminators, the sixth does not.
  std::vector<MenuTreeItem> fields;
  for (int i = 0; i < 6; ++i) {
    MenuTreeItem f = control(kDialogText, "", 12, 5 + i, int16_t(kVar + i), 10);
    fields.push_back(f);
    setDialogText(kVar + i, std::string(88, char('a' + i)));
  }
  load({dialog(fields, 50, 14)});
  std::string keys = "{TAB}";
  for (int i = 0; i < 6; ++i) keys += "{TAB}~{BS}Z~";
  EXPECT_EQ(runFirst(keys + "{ESC}"), kDialogButtonCancel);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialogText(kVar + i), std::string(88, char('a' + i))) << i;
  EXPECT_EQ(dialogText(kVar + 5), std::string(87, 'f') + "Z");
}

TEST_F(DialogTest, ADialogTheWindowStackCannotTakeIsNotShown) {
  load({dialog({})});
  for (int i = 0; i < kMaxBoxes; ++i) ASSERT_NE(openBox(0, i, 4, 2, 7, kNoBoxAttribute, kNoBoxAttribute), 0);
  std::string before = screenText();
  EXPECT_EQ(runFirst(""), kDialogButtonCancel);
  EXPECT_TRUE(g_refused);
  EXPECT_EQ(screenText(), before);
  EXPECT_FALSE(dialogOnScreen());
  closeAllBoxes();
}

TEST_F(DialogTest, ValidationsAcceptOrRefuseByTheirNumber) {
  load({dialog({control(kDialogText, "", 12, 5, kVar, 10), control(kDialogNumber, "", 12, 6, kVar + 1, 4)})});
  const int32_t text = menuResource.items[size_t(topMenuFirstItem(menuResource))].firstChild;
  const int32_t number = menuResource.items[size_t(text)].next;
  struct Case {
    int validation;
    int32_t record;
    const char* text;   // into the text variable
    int byte;           // into the number variable
    int result;
    const char* after;  // the text afterwards
  } cases[] = {
      {13, text, "", 0, 1, ""},          {13, text, "A1..B2", 0, 1, "A1..B2"}, {13, text, "A1..", 0, 0, "A1.."},
      {33, text, "07", 0, 1, "7"},        {33, text, "16", 0, 0, "16"},         {34, text, "x", 0, 0, "x"},
      {33, number, "", 15, 1, ""},        {34, number, "", 16, 0, ""},          {38, text, "", 0, 5, ""},
      {36, text, "", 0, 1, ""},           {0, text, "", 0, 1, ""},              {40, text, "", 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.validation) + " " + c.text);
    setDialogText(kVar, c.text);
    setDialogWord(kVar + 1, c.byte);
    EXPECT_EQ(runValidation(c.validation, c.record), c.result);
    EXPECT_EQ(dialogText(kVar), c.after);
  }
  // 1: the menu width follows the dialog's menu-style variable.
  setDialogWord(kVariableMenuStyle, 1);
  EXPECT_EQ(runValidation(1, text), 1);
  EXPECT_EQ(menuSettings.width, 72);
  setDialogWord(kVariableMenuStyle, 0);
  runValidation(1, text);
  EXPECT_EQ(menuSettings.width, 80);
}

TEST_F(DialogTest, TheDialogSwitchCommandsSetTheSwitches) {
  struct Case {
    int number;
    bool dialogs, noHint;
  } cases[] = {{3051, false, false}, {3053, false, true}, {3050, true, true}, {3052, true, false}, {3049, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(dialogSwitchCommand(c.number), kMenuResultBack);
    EXPECT_EQ(menuSettings.dialogBoxes, c.dialogs);
    EXPECT_EQ(menuSettings.noHint, c.noHint);
  }
}

// A command that draws over the whole screen: with the dialog switch on,
// every open box comes back with its frame; without it only the current
// level's items are drawn again.
int scribble(int number) {
  g_commands.push_back(number);
  screenFill(ScreenRect{0, 0, 24, 79}, 'X', 7);
  return kMenuResultStay;
}

TEST_F(DialogTest, BoxesAreDrawnAgainAfterACommandWhileDialogsAreOn) {
  MenuTreeItem tools;
  tools.name = "&Tools";
  tools.kind = MenuItemKind::kMenu;
  tools.x = 10;
  tools.y = 5;
  tools.height = 1;   // its menu pops up in a box at 10, 5
  tools.items = {command("&Width", 1001), command("&Shell", 1137)};
  load({tools, command("&Quit", 1138)});
  menuHooks.runCommand = scribble;
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    menuSettings.dialogBoxes = on;
    type("TW");
    runMenuOrDialog(topMenuFirstItem(menuResource));
    for (int i = 0; i < 5; ++i) g_screen.erase(0, g_screen.find('\n') + 1);
    std::string boxTop = g_screen.substr(0, g_screen.find('\n'));
    EXPECT_EQ(boxTop.rfind(std::string(10, 'X') + (on ? "┌" : "X"), 0), 0u) << boxTop;
  }
  EXPECT_EQ(g_commands, (std::vector<int>{1001, 1001}));
}

}  // namespace
