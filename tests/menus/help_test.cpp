// Help screens on the headless screen: a help file of three linked
// screens written to disk, keys typed through the scripted keyboard, and
// the screen taken when the keys run out with help still open. The
// reader's checks on truncated and lying files; F1 in a menu item's
// context; the file looked for on PATH and "CUSTOMIZ.HLP".
#include "menus/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "macro/interp.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/menu_test_support.h"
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

// The screen as the keys ran out: code page 437 bytes, row by row.
std::vector<ScreenCell> g_cells;
std::string g_screen;
int g_boxes = 0;
std::vector<int> g_messages;

void takeScreen() {
  if (!helpShown()) return;   // a wait outside help (the F1 tests' own fetch)
  g_cells.assign(25 * 80, ScreenCell{});
  screenRead(ScreenRect{0, 0, 24, 79}, g_cells.data());
  g_screen.clear();
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) g_screen.push_back(char(g_cells[size_t(r * 80 + c)].ch));
    g_screen.push_back('\n');
  }
  g_boxes = openBoxCount();
}
void recordMessage(int number) { g_messages.push_back(number); }

std::vector<std::vector<HelpLine>> threeScreens() {
  return {
      {{"Contents", 0}, {"", 0}, {"Loans", 2}, {"Payments", 3}},
      {{"Loans", 0}, {"A loan has a rate.", 0}, {"See payments", 3}, {"Back to contents", 1}},
      {{"Payments", 0}, {"\"right", 0}, {std::string(80, 'x'), 0}},
  };
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menutestsupport::freshMenuScreen();
    soundLogReset();
    installHelpHooks();
    macroHooks.keysEndedWhileWaiting = takeScreen;
    setPanelMessagePath(recordMessage);
    g_screen.clear();
    g_messages.clear();
    dir_ = std::filesystem::temp_directory_path() / ("talyx_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    closeHelpFile();
    helpContext = HelpContext{};
    macroHooks = MacroHooks{};
    setPanelMessagePath(nullptr);
    releaseMenuResource();
    resetWindowStack();
    resetKeyFetch();
    scriptKeysClear();
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
  }
  void type(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    ASSERT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
  }
  // Help opened at `screen` with `keys` typed; the screen as the keys ran out.
  void show(int screen, const std::string& keys) {
    type(keys);
    showHelp(screen);
  }
  static std::string row(int r) {
    std::string text = g_screen;
    for (int i = 0; i < r; ++i) text.erase(0, text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
  }
  // The help text of box row i (from 0): the 64-character field.
  static std::string line(int i) { return row(3 + i).substr(6, 64); }
  static std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }
  static uint8_t attrAt(int r, int c) { return g_cells[size_t(r * 80 + c)].attr; }
  size_t beeps() const { return size_t(soundLog().tones); }
  std::filesystem::path dir_;
};

TEST_F(HelpTest, LinksAreFollowedAndPagedThrough) {
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(threeScreens()))));
  EXPECT_EQ(helpFile.count, 3);
  // Screen 1, its first link selected: box over columns 5..70 from row 2.
  show(1, "");
  EXPECT_EQ(trimmed(line(0)), "Contents");
  EXPECT_EQ(row(2).substr(5, 1), "\xDA");
  EXPECT_EQ(g_boxes, 1);
  struct Case {
    const char* keys;
    const char* firstLine;
    const char* why;
  } cases[] = {
      {"~", "Loans", "Enter follows the first link"},
      {"{DOWN}~", "Payments", "Down selects the next link"},
      {"{DOWN}{DOWN}~", "Loans", "Down from the last link wraps to the first"},
      {"{UP}~", "Payments", "Up from the first link wraps to the last"},
      {"{END}~", "Payments", "End selects the last link"},
      {"~{DOWN}~", "Contents", "a link back to screen 1"},
      {"{PGDN}{PGDN}", "Payments", "PgDn goes through the screens by number"},
      {"{PGDN}{PGUP}", "Contents", "PgUp goes back"},
  };
  for (const Case& c : cases) {
    show(1, c.keys);
    EXPECT_EQ(trimmed(line(0)), c.firstLine) << c.why;
  }
}

// A left press and release on screen row and column `r`, `c` (from 0).
void click(int r, int c) {
  queueMouseEvent(MouseEvent{c + 1, r + 1, kMouseLeft, kMouseLeft, true});
  queueMouseEvent(MouseEvent{c + 1, r + 1, 0, kMouseLeft, false});
}

TEST_F(HelpTest, TheMouseSelectsAndFollowsLinksAndAClickOutsideCloses) {
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(threeScreens()))));
  setMousePresent(true);
  // Box line i is screen row 3 + i; "Loans" (line 2) starts selected.
  struct Case {
    std::vector<int> lines;   // the box lines clicked, in order
    const char* firstLine;
    const char* why;
  } cases[] = {
      {{2}, "Loans", "a click on the selected link follows it"},
      {{3}, "Contents", "a click on another link only selects it"},
      {{3, 3}, "Payments", "and a second click follows it"},
      {{0, 1}, "Contents", "lines without a link do nothing"},
  };
  for (const Case& c : cases) {
    clearMouseEvents();
    for (int l : c.lines) click(3 + l, 20);
    g_screen.clear();
    show(1, "");
    EXPECT_EQ(trimmed(line(0)), c.firstLine) << c.why;
  }
  // Selected by the click: Enter follows it.
  clearMouseEvents();
  click(6, 20);
  show(1, "~");
  EXPECT_EQ(trimmed(line(0)), "Payments");
  // A click outside the box closes help before the keys run out.
  clearMouseEvents();
  click(0, 20);
  g_screen.clear();
  show(1, "");
  EXPECT_TRUE(g_screen.empty());
  EXPECT_FALSE(helpShown());
  setMousePresent(false);
  clearMouseEvents();
}

TEST_F(HelpTest, EscClosesAndRestoresTheScreen) {
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(threeScreens()))));
  screenWrite(5, 10, "under the box", 7);
  std::string before = screenText();
  g_screen.clear();
  show(1, "~{ESC}");
  EXPECT_TRUE(g_screen.empty()) << "help closed before the keys ran out";
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(openBoxCount(), 0);
  EXPECT_FALSE(helpShown());
}

TEST_F(HelpTest, LinesShowTheirColoursAlignmentAndAreCut) {
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(threeScreens()))));
  show(1, "");
  EXPECT_EQ(attrAt(3, 6), colourAttribute(kColourHelp19));
  EXPECT_EQ(attrAt(5, 6), colourAttribute(kColourHelp21)) << "the selected link";
  EXPECT_EQ(attrAt(6, 6), colourAttribute(kColourHelp20)) << "another link";
  show(3, "");
  EXPECT_EQ(line(1), std::string(59, ' ') + "right");
  EXPECT_EQ(line(2), std::string(64, 'x'));
  EXPECT_EQ(row(5).substr(70, 1), "\xB3") << "the frame after the cut line";
}

TEST_F(HelpTest, ImpossibleMovesBeep) {
  std::vector<std::vector<HelpLine>> screens = threeScreens();
  screens[1][2].link = 9;                 // a link to a missing screen
  screens.push_back({});                  // screen 4 empty
  screens[2].push_back({"To the empty one", 4});
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(screens))));
  struct Case {
    int screen;
    const char* keys;
    const char* firstLine;
    const char* why;
  } cases[] = {
      {1, "{PGUP}", "Contents", "PgUp on screen 1"},
      {2, "~", "Loans", "a link to a screen that does not exist"},
      {3, "~", "Payments", "a link to an empty screen"},
      {3, "{PGDN}", "Payments", "PgDn onto the empty last screen"},
      {1, "{F5}", "Contents", "a key help does not know"},
  };
  for (const Case& c : cases) {
    soundLogReset();
    show(c.screen, c.keys);
    EXPECT_EQ(trimmed(line(0)), c.firstLine) << c.why;
    EXPECT_EQ(beeps(), 1u) << c.why;
  }
  std::vector<std::vector<HelpLine>> noLinks = {{{"plain", 0}}};
  ASSERT_TRUE(openHelpFile(write("plain.hlp", writeHelpFile(noLinks))));
  soundLogReset();
  show(1, "{DOWN}{HOME}~");
  EXPECT_EQ(beeps(), 3u) << "moves and Enter on a screen without links";
}

TEST_F(HelpTest, NoHelpFileBeepsAndAMissingOneShowsItsMessage) {
  EXPECT_TRUE(openHelpFile(""));
  EXPECT_TRUE(openHelpFile("customiz.hlp")) << "the customisation name is no help file";
  EXPECT_TRUE(g_messages.empty());
  soundLogReset();
  showHelp(1);
  EXPECT_EQ(beeps(), 1u);
  EXPECT_FALSE(openHelpFile((dir_ / "absent.hlp").string()));
  EXPECT_EQ(g_messages, std::vector<int>{7});
  EXPECT_FALSE(helpFile.open);
}

TEST_F(HelpTest, TheFileIsFoundOnPath) {
  write("onpath.hlp", writeHelpFile(threeScreens()));
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + dir_.string()).c_str(), 1);
  bool opened = openHelpFile("onpath.hlp");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(opened);
}

// Cut at every length and with the header's numbers lying: the reader
// refuses or reads what lies inside, never past the end.
TEST_F(HelpTest, TruncatedAndLyingFilesAreRefusedOrReadSafely) {
  std::vector<uint8_t> good = writeHelpFile(threeScreens());
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    int count = 0;
    uint32_t indexAt = 0;
    EXPECT_FALSE(readHelpHeader(cut, &count, &indexAt)) << "cut at " << n << ": the index is past the end";
  }
  struct Lie {
    size_t at;
    uint8_t value;
    const char* why;
  } lies[] = {
      {0, 200, "a screen count larger than the index"},
      {2, 0, "an index position of 0"},
      {5, 0x7F, "an index position past the end"},
  };
  for (const Lie& lie : lies) {
    std::vector<uint8_t> bad = good;
    bad[lie.at] = lie.value;
    int count = 0;
    uint32_t indexAt = 0;
    EXPECT_FALSE(readHelpHeader(bad, &count, &indexAt)) << lie.why;
    g_messages.clear();
    EXPECT_FALSE(openHelpFile(write("bad.hlp", bad))) << lie.why;
    EXPECT_EQ(g_messages, std::vector<int>{7}) << lie.why;
  }
  // Index entries out of order and a line longer than its screen: empty
  // screens or the lines that fit.
  int count = 0;
  uint32_t indexAt = 0;
  ASSERT_TRUE(readHelpHeader(good, &count, &indexAt));
  std::vector<uint8_t> swapped = good;
  size_t entry3 = indexAt - 1, entry2 = entry3 + 4;
  for (int i = 0; i < 4; ++i) std::swap(swapped[entry3 + size_t(i)], swapped[entry2 + size_t(i)]);
  std::vector<HelpLine> lines;
  EXPECT_FALSE(readHelpScreen(swapped, count, indexAt, 2, &lines)) << "screen 2 starts after screen 3";
  std::vector<uint8_t> longLine = good;
  longLine[6] = 0xFF;
  longLine[7] = 0x7F;
  EXPECT_FALSE(readHelpScreen(longLine, count, indexAt, 1, &lines)) << "the first line runs past its screen";
  EXPECT_TRUE(readHelpScreen(longLine, count, indexAt, 2, &lines));
}

TEST_F(HelpTest, F1UsesTheMenuItemTheFixedNumberOrScreenOne) {
  std::vector<std::vector<HelpLine>> screens = threeScreens();
  for (int n = 4; n <= 8; ++n) screens.push_back({{"Item " + std::to_string(n), 0}});
  ASSERT_TRUE(openHelpFile(write("app.hlp", writeHelpFile(screens))));
  // F1 outside a menu: screen 1, or the fixed number.
  type("{F1}");
  nextKey();
  EXPECT_EQ(trimmed(line(0)), "Contents");
  g_screen.clear();
  helpContext.fixedNumber = 3;
  type("{F1}");
  nextKey();
  EXPECT_EQ(trimmed(line(0)), "Payments");
  g_screen.clear();
  type("{CTRL-F1}");
  nextKey();
  EXPECT_EQ(trimmed(line(0)), "Contents") << "Ctrl-F1 shows screen 1";
  helpContext.fixedNumber = 0;

  // In a menu: the highlighted item's number (items that open a level
  // are numbered as the resource loads).
  MenuTreeItem leaf;
  leaf.name = "Save";
  leaf.kind = MenuItemKind::kCommand;
  leaf.command = 1029;
  MenuTreeItem alpha;
  alpha.name = "&Alpha";
  alpha.kind = MenuItemKind::kMenu;
  alpha.items = {leaf};
  MenuTreeItem beta = alpha;
  beta.name = "&Beta";
  std::vector<MenuRecordFields> records;
  std::vector<uint8_t> pool;
  std::string error;
  ASSERT_TRUE(menuRecordsFromTree({alpha, beta}, &records, &pool, &error)) << error;
  std::vector<uint8_t> packed(records.size() * kMenuRecordBytes);
  for (size_t i = 0; i < records.size(); ++i) packMenuRecord(records[i], packed.data() + i * kMenuRecordBytes);
  ASSERT_TRUE(resolveMenuResource(&menuResource, packed.data(), records.size(), pool.data(), pool.size(), &error));
  int betaNumber = 0;
  for (const MenuItem& item : menuResource.items)
    if (menuText(menuResource, item.text) == "&Beta") betaNumber = item.itemNumber;
  ASSERT_TRUE(betaNumber >= 4 && betaNumber <= 8) << betaNumber;
  type("{RIGHT}{F1}");
  runMenuOrDialog(topMenuFirstItem(menuResource));
  EXPECT_EQ(trimmed(line(0)), "Item " + std::to_string(betaNumber)) << "Beta's screen";
}

}  // namespace
