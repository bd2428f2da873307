// F1 in the loan example's menu: the items that open a menu of their own
// (Layout, and Format below it) carry a help number and show their own
// screens; the command, macro and dialog items carry none and show the
// screen of the menu they stand in. Esc leaves help with the menu still open. Every item with a
// help number has the screen of that number, headed by the item's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "codec/helpfile.h"
#include "compiler/appread.h"

namespace {

class LoanMenuHelp : public enginetest::LoanTest {};

// Layout is the fifth item of the top menu.
constexpr const char* kLayout = "/{RIGHT}{RIGHT}{RIGHT}{RIGHT}";

TEST_F(LoanMenuHelp, F1OnAnItemShowsThatItemsScreen) {
  const std::string layout = kLayout;
  expectHelpHeadings({
      {layout + "{F1}", "THE LAYOUT", "Layout highlighted in the top menu"},
      {"/L{RIGHT}{F1}", "NUMBER FORMATS", "Format highlighted in Layout's menu"},
      {layout + "{F1}~", "NUMBER FORMATS", "the layout's screen links to the formats"},
      {"/L{RIGHT}{F1}{END}~", "LOAN CALCULATOR HELP", "and the formats' screen back to the contents"},
      {"/{F1}", "THE MENU", "Terms, a dialog item, shows the screen of the menu it stands in"},
      {"/L{F1}", "THE LAYOUT", "and Width, a command item, the screen of Layout's menu"},
      {layout + "{F1}{END}{UP}~", "THE MENU", "the menu's own screen is a link away"},
  });
  // Esc closes help and leaves the menu where it was.
  auto menu = talyx(layout);
  auto back = talyx(layout + "{F1}{ESC}");
  EXPECT_EQ(enginetest::helpHeading(back.screen), "");
  EXPECT_EQ(back.screen, menu.screen);
}

// F1 in the budget's menus: the menus that open a menu of their own show
// their screens, every other item the screen of the menu it stands in,
// and outside a menu the part of the budget the pointer is in.
class BudgetMenuHelp : public enginetest::BudgetTest {};

TEST_F(BudgetMenuHelp, F1ShowsTheItemsOrItsMenusScreen) {
  const struct {
    const char* keys;
    const char* heading;
    const char* why;
  } cases[] = {
      {"/{F1}", "THE MENU", "Graph, a macro item of the main menu"},
      {"/{END}{F1}", "THE MENU", "Quit, a command item"},
      {"/{LEFT}{LEFT}{F1}", "PRINTING THE REPORT", "Print opens a menu: its own screen"},
      {"/P{F1}", "PRINTING THE REPORT", "Go, an item of Print's menu"},
      {"/{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{F1}", "THE DATA MENU", "Data highlighted: its own screen"},
      {"/A{F1}", "FIND: CATEGORIES", "Find, the first item of Data, opens a menu too"},
      {"/A{RIGHT}{F1}", "THE DATA MENU", "What-if, a macro item of Data"},
      {"/AF{F1}", "FIND: CATEGORIES", "Over, an item of Find's menu"},
      {"/AO{F1}", "ROWS OF CATEGORIES", "Insert, an item of Rows' menu"},
      {"{F1}", "INCOME", "outside a menu: the pointer's part of the budget"},
  };
  for (const auto& c : cases) {
    auto r = talyx(c.keys);
    EXPECT_NE(enginetest::helpHeading(r.screen).find(c.heading), std::string::npos) << c.why << "\n" << r.screen;
  }
}

// The engine numbers the records of items that open a menu (and of
// type-1 command items) in file order: the root, the main menu, the menus
// below it, then the named menus. Each item of an example's menus that
// opens a menu must find its own screen under its number; screen 2, which
// the main menu's items without a number show, is the menu's, and the
// named menus' screens (replacing a file, leaving with unsaved values)
// have theirs.
class ExampleMenuHelp : public enginetest::TempDirTest {};

TEST_F(ExampleMenuHelp, EveryNumberedItemHasTheScreenOfItsName) {
  const struct {
    const char* app;
    int least;   // items that open a menu
  } examples[] = {{"LOAN", 4}, {"BUDGET", 4}};
  for (const auto& e : examples) {
    SCOPED_TRACE(e.app);
    std::string base = std::string(TALYX_EXAMPLES_DIR) + "/" + e.app;
    std::string bytes = enginetest::readAll(base + ".OVR");
    std::string help = enginetest::readAll(base + ".HLP");
    ReadApplication read;
    std::string error;
    ASSERT_TRUE(readApplicationBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), &read, &error)) << error;
    std::vector<uint8_t> helpBytes(help.begin(), help.end());
    int count = 0;
    uint32_t indexAt = 0;
    ASSERT_TRUE(readHelpHeader(helpBytes, &count, &indexAt));
    auto heading = [&](int number) {
      std::vector<HelpLine> lines;
      return readHelpScreen(helpBytes, count, indexAt, number, &lines) && !lines.empty() ? lines.front().text
                                                                                         : std::string();
    };
    const auto& records = read.description.menuRecords;
    const auto& pool = read.description.textPool;
    auto nameOf = [&](const MenuRecordFields& f) {
      std::string name;
      for (size_t k = size_t(f.text); k < pool.size() && pool[k] != 0; ++k)
        if (pool[k] != '&') name += char(std::toupper(pool[k]));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      return name;
    };
    const std::map<std::string, std::string> named = {{"FER", "REPLACING A FILE"}, {"VQ", "LEAVING"}};
    int number = 0, items = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const MenuRecordFields& f = records[i];
      if (f.type != kItemOpensChild && f.type != kItemCommand) continue;
      ++number;
      std::string expected = nameOf(f);
      if (i == 0) continue;   // the root: never highlighted
      if (f.parent == 0) {
        if (expected.empty()) expected = "THE MENU";
        else if (named.count(expected)) expected = named.at(expected);
        else continue;
      } else {
        ++items;
      }
      std::string head = heading(number);
      EXPECT_NE(head.find(expected), std::string::npos)
          << expected << " is item " << number << ", whose screen is headed \"" << head << "\"";
    }
    EXPECT_GE(items, e.least);
  }
}

}  // namespace
