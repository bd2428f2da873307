// F1 in the loan example's menu: the items that open a menu of their own
// (Layout, and Format below it) carry a help number and show their own
// screens; the command, macro and dialog items carry none and show the
// contents. Esc leaves help with the menu still open. Every item with a
// help number has the screen of that number, headed by the item's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "codec/helpfile.h"
#include "compiler/appread.h"

namespace {

class LoanMenuHelp : public enginetest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* file : {"LOAN.OVR", "LOAN.LND", "LOAN.HLP"})
      std::filesystem::copy_file(std::string(TALYX_EXAMPLES_DIR) + "/" + file, dir_ + "/" + file);
  }
  enginetest::EngineResult talyx(const std::string& keys) { return enginetest::runHeadless(dir_, keys, "", "LOAN"); }
};

// Layout is the fifth item of the top menu.
constexpr const char* kLayout = "/{RIGHT}{RIGHT}{RIGHT}{RIGHT}";

TEST_F(LoanMenuHelp, F1OnAnItemShowsThatItemsScreen) {
  const std::string layout = kLayout;
  const struct {
    std::string keys;
    const char* heading;
    const char* why;
  } cases[] = {
      {layout + "{F1}", "THE LAYOUT", "Layout highlighted in the top menu"},
      {"/L{RIGHT}{F1}", "NUMBER FORMATS", "Format highlighted in Layout's menu"},
      {layout + "{F1}~", "NUMBER FORMATS", "the layout's screen links to the formats"},
      {"/L{RIGHT}{F1}{END}~", "LOAN CALCULATOR HELP", "and the formats' screen back to the contents"},
      {"/{F1}", "LOAN CALCULATOR HELP", "Terms, a dialog item, has no screen of its own"},
      {"/L{F1}", "LOAN CALCULATOR HELP", "nor has Width, a command item"},
      {layout + "{F1}{END}{UP}~", "THE MENU", "the menu's own screen is a link away"},
  };
  for (const auto& c : cases) {
    auto r = talyx(c.keys);
    EXPECT_EQ(enginetest::helpHeading(r.screen), c.heading) << c.why << "\n" << r.screen;
  }
  // Esc closes help and leaves the menu where it was.
  auto menu = talyx(layout);
  auto back = talyx(layout + "{F1}{ESC}");
  EXPECT_EQ(enginetest::helpHeading(back.screen), "");
  EXPECT_EQ(back.screen, menu.screen);
}

// The engine numbers the records of items that open a menu (and of
// type-1 command items) in file order, the root and the main menu first;
// each such item of the menus must find its own screen under its number.
TEST_F(LoanMenuHelp, EveryNumberedItemHasTheScreenOfItsName) {
  std::string app = enginetest::readAll(dir_ + "/LOAN.OVR");
  std::string help = enginetest::readAll(dir_ + "/LOAN.HLP");
  ReadApplication read;
  std::string error;
  ASSERT_TRUE(readApplicationBytes(std::vector<uint8_t>(app.begin(), app.end()), &read, &error)) << error;
  std::vector<uint8_t> helpBytes(help.begin(), help.end());
  int count = 0;
  uint32_t indexAt = 0;
  ASSERT_TRUE(readHelpHeader(helpBytes, &count, &indexAt));
  const auto& records = read.description.menuRecords;
  const auto& pool = read.description.textPool;
  int number = 0, items = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const MenuRecordFields& f = records[i];
    if (f.type != kItemOpensChild && f.type != kItemCommand) continue;
    ++number;
    if (i == 0 || f.parent == 0) continue;   // the root and the lists under it: never highlighted
    std::string name;
    for (size_t k = size_t(f.text); k < pool.size() && pool[k] != 0; ++k)
      if (pool[k] != '&') name += char(std::toupper(pool[k]));
    std::vector<HelpLine> lines;
    ASSERT_TRUE(readHelpScreen(helpBytes, count, indexAt, number, &lines)) << name << " has no screen " << number;
    EXPECT_NE(lines.front().text.find(name), std::string::npos)
        << name << " is item " << number << ", whose screen is headed " << lines.front().text;
    ++items;
  }
  EXPECT_GE(items, 2) << "Layout and Format";
}

}  // namespace
