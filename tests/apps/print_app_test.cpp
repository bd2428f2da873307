// Printing as the budget example's user meets it: File in its Print menu
// asks for a print file with the file selector (an existing file with the
// replace question, a file that cannot be made with message 29), Go prints
// the report into it, and its pages show the cells as the screen does;
// Settings edits the print settings in a dialog. And the print manager's
// wait box, which leaves the screen as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::lines;
using enginetest::readAll;

class BudgetPrinting : public enginetest::BudgetTest {
 protected:
  std::string file(const std::string& name) const { return readAll(dir_ + "/" + name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }
  // The lines of a print file without their carriage returns.
  std::vector<std::string> printedLines(const std::string& name) const {
    std::vector<std::string> out = lines(file(name));
    for (std::string& line : out)
      if (!line.empty() && line.back() == '\r') line.pop_back();
    return out;
  }
};

// Print, File, a name, then Go, Page, Align and Quit (which closes the file).
constexpr const char* kPrintTheReport = "GPAQ";
constexpr size_t kReportLines = 3 * 66;   // three strips of months, a page each

TEST_F(BudgetPrinting, FileChoosesThePrintFile) {
  struct Case {
    const char* before;    // REPORT.PRN before the run; nullptr: none
    const char* keys;
    bool printed;          // the report printed into REPORT.PRN
    const char* backup;    // REPORT.BAK afterwards; nullptr: none
    const char* why;
  } cases[] = {
      {nullptr, "/PFreport~", true, nullptr, "a new name gets the .PRN extension"},
      {"old", "/PFreport~{ESC}", false, nullptr, "an existing file and the replace question declined"},
      {"old", "/PFreport~R", true, nullptr, "Replace"},
      {"old", "/PFreport~B", true, "old", "Backup keeps the old file as REPORT.BAK"},
      {nullptr, "/PF{ESC}", false, nullptr, "Esc in the file selector chooses nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(dir_ + "/REPORT.PRN");
    std::filesystem::remove(dir_ + "/REPORT.BAK");
    if (c.before) enginetest::writeAll(dir_ + "/REPORT.PRN", c.before);
    // What stops closes the menu; the rest stay in it and print.
    auto r = talyx(std::string(c.keys) + (c.printed ? kPrintTheReport : ""));
    EXPECT_EQ(r.exitCode, 0) << r.err << r.screen;
    if (c.printed) {
      EXPECT_EQ(printedLines("REPORT.PRN").size(), kReportLines);
    } else if (c.before) {
      EXPECT_EQ(file("REPORT.PRN"), c.before);
    } else {
      EXPECT_FALSE(exists("REPORT.PRN"));
    }
    if (c.backup) EXPECT_EQ(file("REPORT.BAK"), c.backup);
    else EXPECT_FALSE(exists("REPORT.BAK"));
  }
}

TEST_F(BudgetPrinting, AFileThatCannotBeMadeIsMessage29AndTheEngineGoesOn) {
  // Not even root makes files in /proc.
  auto r = talyx("/PF/proc/report~");
  EXPECT_NE(r.err.find("Printer or device error"), std::string::npos) << r.err;
  EXPECT_EQ(enginetest::screenRow(r.screen, 0), "Printer or device error");
  r = talyx("/PF/proc/report~~{GOTO}B44~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.screen.substr(0, 4), "B44:") << r.screen;
}

TEST_F(BudgetPrinting, TheReportsPagesShowTheCellsAsTheScreenDoes) {
  auto r = talyx(std::string("/PFreport~") + kPrintTheReport);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> printed = printedLines("REPORT.PRN");
  ASSERT_EQ(printed.size(), kReportLines);
  EXPECT_EQ(printed[2].substr(0, 20), "    Household budget");
  // The first page's first strip: column A (the border) and B..F, where
  // the screen shows them after its frame of four columns, as wide as the
  // left margin. The screen's rows 1 to 20 are the dump's lines 4 to 23;
  // the page's rows begin on its sixth line.
  std::vector<std::string> screen = lines(r.screen);
  ASSERT_GE(screen.size(), 24u);
  for (int row = 1; row <= 20; ++row) {
    std::string shown = screen[size_t(3 + row)], line = printed[size_t(4 + row)];
    shown.resize(69, ' ');
    line.resize(69, ' ');
    EXPECT_EQ(line.substr(4), shown.substr(4)) << "row " << row;
  }
}

TEST_F(BudgetPrinting, SettingsEditsThePrintSettingsInADialog) {
  // The header emptied and typed anew, the border rows read as a range
  // and kept in column A, a print file named without its extension.
  const std::string edit = "/PSH{ESC}Budget 1991|#~WC2..E3~Iout~";
  auto r = talyx(edit);
  std::vector<std::string> rows = lines(r.screen);
  ASSERT_GE(rows.size(), 16u) << r.screen;
  EXPECT_NE(rows[5].find("Header        [Budget 1991|#···"), std::string::npos) << rows[5];
  EXPECT_NE(rows[10].find("Border rows    [A2..A3······]"), std::string::npos) << rows[10];
  EXPECT_NE(rows[14].find("Print file    [OUT.PRN···"), std::string::npos) << rows[14];

  // OK: the print file is open, and Go prints with the new header and the
  // border rows at the top of every page.
  r = talyx(edit + "{HOME}~" + kPrintTheReport);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> printed = printedLines("OUT.PRN");
  ASSERT_EQ(printed.size(), kReportLines);
  EXPECT_EQ(printed[2].substr(0, 15), "    Budget 1991");
  EXPECT_EQ(printed[6].substr(0, 12), "    Category");
  EXPECT_EQ(printed[7].substr(0, 20), "    HOUSEHOLD BUDGET");
  EXPECT_EQ(printed[66 + 6].substr(0, 12), "    Category") << "the border rows on every page";

  // A text that is no range keeps the user in the field, unchanged.
  r = talyx("/PSWxyz~");
  EXPECT_NE(r.err.find("the keys ran out while the engine waited for a key"), std::string::npos) << r.err;
  EXPECT_NE(lines(r.screen)[10].find("Border rows    [xyz "), std::string::npos) << r.screen;
  // So does a file name that fails the path check (a ":" in the name).
  r = talyx("/PSIre:port~");
  EXPECT_NE(lines(r.screen)[14].find("Print file    [re:port "), std::string::npos) << r.screen;

  // CANCEL keeps everything: no print file, the old header.
  std::filesystem::remove(dir_ + "/OUT.PRN");
  r = talyx(edit + "{ESC}FREPORT~" + kPrintTheReport);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(exists("OUT.PRN"));
  EXPECT_EQ(printedLines("REPORT.PRN")[2].substr(0, 20), "    Household budget");
}

// The print manager: a stub program that only waits a moment. While it
// runs the wait box stands (the print tests look at it); after it the
// screen is the one before.
class PrintManagerProgram : public enginetest::TempDirTest {};

TEST_F(PrintManagerProgram, TheScreenIsBackAfterTheProgram) {
  const char* source = R"([application]
name = "APP"
[print]
range = "A1..B2"
print_manager = true
[cells]
A1 = "Name"
B1 = "Qty"
A2 = "Pens"
B2 = 12
[[menu]]
name = "&Go"
command = "print-go"
)";
  ASSERT_TRUE(enginetest::compileApp(dir_, source));
  std::filesystem::create_directory(dir_ + "/bin");
  enginetest::writeAll(dir_ + "/bin/kvt", "#!/bin/sh\necho \"$@\" > kvt.ran\nsleep 0.1\n");
  chmod((dir_ + "/bin/kvt").c_str(), 0755);
  std::string path = "PATH=" + enginetest::quote(dir_ + "/bin:/usr/bin:/bin");
  auto printed = enginetest::runHeadless(dir_, "/G{ESC}", path);
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_EQ(readAll(dir_ + "/kvt.ran"), dir_ + "/APP /P:LPT1:\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/APP.kvt"));
  auto untouched = enginetest::runHeadless(dir_, "/{ESC}", path);
  EXPECT_EQ(printed.screen, untouched.screen);
}

}  // namespace
