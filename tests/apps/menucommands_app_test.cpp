// The engine program running the worksheet, range and window commands of
// the fifth command group, delivered by a macro with {CHARCODE} as a menu
// item would deliver them: column widths, number formats and label
// alignment of a range, the default label prefix, range names, splitting
// and joining windows. The applications are compiled from source by
// talyxc.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::tomlString;
using enginetest::writeAll;

class MenuCommandsEngine : public enginetest::TempDirTest {
 protected:
  // A1 1234.5, B1 = A1*2, A2 the label "left"; the macro "\0" in H1; a
  // menu with the status box and the list of range names.
  void compile(const std::string& macro) {
    std::string source =
        "[worksheet]\nused_area = \"H20\"\n\n"
        "[cells]\n"
        "A1 = 1234.5\n"
        "B1 = \"+A1*2\"\n"
        "A2 = \"'left\"\n\n"
        "[[menu]]\nname = \"&Status\"\nhelp = \"s\"\ncommand = 5072\n\n"
        "[[menu]]\nname = \"&Names\"\nhelp = \"n\"\ncommand = 5090\n\n"
        "[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [" +
        tomlString(macro) + "]\n";
    compileSource(source);
  }
  // Compiles `source` into APP.OVR in the test's directory.
  void compileSource(const std::string& source) {
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  EngineResult run(const std::string& keys) { return enginetest::runHeadless(dir_, keys, ""); }
};

// A line of the screen after the commands: 3 the column letters, 4 and 5
// the first two rows.
TEST_F(MenuCommandsEngine, CommandsChangeWhatTheScreenShows) {
  struct Shown {
    const char* what;
    const char* macro;
    const char* keys;
    int line;
    const char* text;
  } cases[] = {
      {"the start", "", "", 4, "1     1234.5     2469"},
      {"the current column wider", "{CHARCODE 5063}14~", "", 3,
       "          A           B        C        D        E        F        G        H"},
      {"a width out of bounds is asked again", "{CHARCODE 5063}0~12~", "", 3,
       "         A          B        C        D        E        F        G        H"},
      {"the current column back to the default", "{CHARCODE 5063}14~{CHARCODE 5064}", "", 3,
       "        A        B        C        D        E        F        G        H"},
      {"columns of a range narrower", "{CHARCODE 5065}A1..B1~5~", "", 3,
       "      A    B      C        D        E        F        G        H        I"},
      {"fixed with no decimals on a range", "{CHARCODE 5000}0~A1..B1~", "", 4,
       "1       1235     2469                                              {CHARCODE 500"},
      {"comma with two decimals", "{CHARCODE 5003}2~A1~", "", 4,
       "1   1,234.50     2469                                              {CHARCODE 500"},
      {"currency", "{CHARCODE 5002}1~A1..B1~", "", 4,
       "1   1,234.5$ 2,469.0$                                              {CHARCODE 500"},
      {"a format cancelled", "{CHARCODE 5000}{ESC}", "", 4,
       "1     1234.5     2469                                              {CHARCODE 500"},
      {"labels right-aligned", "{CHARCODE 5081}A2~", "", 5, "2       left"},
      {"labels centred", "{CHARCODE 5082}A2~", "", 5, "2     left"},
      {"windows split across at the pointer", "{DOWN 5}{CHARCODE 5067}", "", 9,
       "        A        B        C        D        E        F        G        H"},
      {"and joined again", "{DOWN 5}{CHARCODE 5067}{CHARCODE 5071}", "", 9, "6"},
      {"side by side", "{RIGHT 3}{CHARCODE 5068}", "", 3,
       "        A        B        C            A        B        C        D        E"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.macro);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(enginetest::screenRow(r.screen, c.line), c.text) << r.screen;
  }
}

// The cells after the commands and what is typed afterwards; the imports
// of a text file at the pointer.
TEST_F(MenuCommandsEngine, CommandsChangeWhatIsStored) {
  struct Stored {
    const char* what;
    const char* macro;
    const char* address;
    const char* expected;
    const char* message = "";   // a message box the run shows (acknowledged by Enter; Esc, Esc then leave the entry)
  } cases[] = {
      {"a label takes the default prefix", "{CHARCODE 5028}{DOWN 2}ok~", "A3", "label\t\"ok"},
      {"centred by default", "{CHARCODE 5029}{DOWN 2}ok~", "A3", "label\t^ok"},
      {"left again", "{CHARCODE 5029}{CHARCODE 5027}{DOWN 2}ok~", "A3", "label\t'ok"},
      {"a range name in a formula", "{CHARCODE 5083}TOTAL~A1~{RIGHT 2}+TOTAL*2~", "C1", "real\t2469"},
      {"a deleted name is gone", "{CHARCODE 5083}TOTAL~A1~{CHARCODE 5084}TOTAL~{RIGHT 2}+TOTAL~", "C1", "(none)",
       "Invalid cell or range address"},
      {"a label names the cell above it", "{CHARCODE 5088}A2~{RIGHT 2}+LEFT*2~", "C1", "real\t2469"},
      {"a text file imported a line to a label", "{DOWN 4}{CHARCODE 5078}IN~", "A7", "label\t'\"end\" 9"},
      {"the first line of it", "{DOWN 4}{CHARCODE 5078}IN~", "A5", "label\t'plain line"},
      {"a text file split into labels", "{DOWN 4}{CHARCODE 5079}IN~", "C6", "label\t'Feb"},
      {"and values", "{DOWN 4}{CHARCODE 5079}IN~", "B6", "real\t12.5"},
      {"a negative whole number", "{DOWN 4}{CHARCODE 5079}IN~", "D6", "long\t-3"},
      {"from the last line without a line end", "{DOWN 4}{CHARCODE 5079}IN~", "B7", "long\t9"},
      {"a line without texts or numbers leaves its row", "{DOWN 4}{CHARCODE 5079}IN~", "A5", "(none)"},
      {"labels reflowed to the column's width", "{DOWN 2}one two~{DOWN}three four five~{UP}{CHARCODE 5091}A3~", "A4",
       "label\t'three"},
      {"onto more rows", "{DOWN 2}one two~{DOWN}three four five~{UP}{CHARCODE 5091}A3~", "A5", "label\t'four five"},
      {"a label above stays", "{DOWN 2}one two~{DOWN}three four five~{UP}{CHARCODE 5091}A3~", "A2", "plain-label\t'left"},
      {"a word wider than the lines changes nothing", "{DOWN 2}abcdefghijkl m~{CHARCODE 5091}A3~", "A3",
       "label\t'abcdefghijkl m"},
      {"a copied value", "{CHARCODE 5093}A1..A2~D1~", "D1", "real\t1234.5"},
      {"a copied label", "{CHARCODE 5093}A1..A2~D1~", "D2", "label\t'left"},
      {"a copied formula cell holds its value", "{CHARCODE 5273}B1~D1~", "D1", "real\t2469"},
      {"the source of a copy stays", "{CHARCODE 5093}A1..A2~D1~", "A2", "plain-label\t'left"},
      {"transposed: the row becomes a column", "{CHARCODE 5094}A1..B1~D3~", "D4", "real\t2469"},
      {"a transposed target over its source copies nothing", "{CHARCODE 5094}A1..B2~B1~", "B2", "(none)",
       "The target overlaps the range to transpose"},
      {"a moved label", "{CHARCODE 5274}A2~A3~", "A3", "label\t'left"},
      {"leaves its source", "{CHARCODE 5274}A2~A3~", "A2", "empty\t"},
      {"a move onto itself keeps the cells", "{CHARCODE 5274}A1..A2~A1~", "A2", "plain-label\t'left"},
      {"a move down over its own source", "{CHARCODE 5274}A1..A2~A2~", "A3", "label\t'left"},
      {"a replaced text, case aside", "{CHARCODE 5095}A1..A2~LEFT~{CHARCODE 5097}right~", "A2",
       "plain-label\t'right"},
      {"inside a label", "{CHARCODE 5095}A1..A2~EF~{CHARCODE 5097}IF~", "A2", "plain-label\t'lIFt"},
      {"found: the pointer moves to it and an entry goes there", "{CHARCODE 5095}A1..B5~LE~{CHARCODE 5096}new~",
       "A2", "plain-label\t'new"},
      {"all names deleted", "{CHARCODE 5083}T~A1~{CHARCODE 5083}U~B1~{CHARCODE 5089}{RIGHT 2}+U~", "C1", "(none)",
       "Invalid cell or range address"},
  };
  // The text file the imports read: CR LF and LF line ends, none at the end.
  writeAll(dir_ + "/IN.PRN", "plain line\r\n\"Jan\" 12.5, \"Feb\" -3\n\"end\" 9");
  for (const Stored& c : cases) {
    SCOPED_TRACE(c.what);
    compile(std::string("{CHARCODE 1005}") + c.macro);   // protection off: the empty cells take typing
    EngineResult r = run(*c.message ? "~{ESC}{ESC}" : "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(enginetest::dumpedCell(r.cells, c.address), c.expected) << r.cells;
  }
}

// The boxes of the menu: shown until Enter (the keys run out while one
// waits), then gone.
TEST_F(MenuCommandsEngine, TheStatusBoxAndTheNameListWaitForEnter) {
  struct Boxed {
    const char* what;
    const char* macro;
    const char* keys;
    int line;
    const char* text;
  } cases[] = {
      {"the status box", "", "/S", 2, "   \u2502Memory"},
      {"the recalculation mode in it", "", "/S", 10, "7  \u2502   Mode:            Automatic"},
      {"the range names, two to a line", "{CHARCODE 5083}TOTAL~A1..B1~{CHARCODE 5083}N~A2~", "/N", 3,
       "   \u2502 N               A2         TOTAL           A1..B1"},
  };
  for (const Boxed& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.macro);
    EngineResult waiting = run(c.keys);
    EXPECT_EQ(waiting.exitCode, 1);
    EXPECT_EQ(enginetest::screenRow(waiting.screen, c.line).rfind(c.text, 0), 0u) << waiting.screen;
    EngineResult closed = run(std::string(c.keys) + "~");
    EXPECT_EQ(closed.exitCode, 0) << closed.err;
    EXPECT_EQ(enginetest::lines(closed.screen)[size_t(c.line)].find("\u2502"), std::string::npos) << closed.screen;
  }
}

// The settings written back into the application: the next run starts
// with them.
TEST_F(MenuCommandsEngine, TheSettingsAreWrittenBackIntoTheApplication) {
  std::string source = "[application]\nname = \"SHOP\"\n\n[worksheet]\nused_area = \"H20\"\n\n"
                       "[[styles]]\nname = \"default\"\nformat = \"comma\"\ndecimals = 0\n\n"
                       "[cells]\nA1 = 12345\n\n"
                       "[[menu]]\nname = \"&Blank thousands\"\nhelp = \"b\"\ncommand = 5047\n\n"
                       "[[menu]]\nname = \"&Write\"\nhelp = \"w\"\ncommand = 5041\n";
  compileSource(source);
  for (const char* keys : {"/B{ESC}", "/B/W{ESC}"}) {
    SCOPED_TRACE(keys);
    bool written = std::string(keys).find("/W") != std::string::npos;
    EngineResult changed = run(keys);
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(enginetest::lines(changed.screen)[4], "1     12 345");
    EngineResult next = run("");
    EXPECT_EQ(enginetest::lines(next.screen)[4], written ? "1     12 345" : "1     12,345");
  }
}

// The series-style dialog "GSS" opens on a copy of the graph's styles (an
// area series shows 4); OK gives the choice back to the graph, CANCEL
// does not, as the next opening shows.
TEST_F(MenuCommandsEngine, TheSeriesStyleDialogEditsACopyOfTheGraphsStyles) {
  std::string source =
      "[worksheet]\nused_area = \"H20\"\n\n[cells]\nB1 = 1\nB2 = 2\n\n"
      "[[menu]]\nname = \"&Styles\"\nhelp = \"s\"\ncommand = 5174\n\n"
      "[[menu]]\nname = \"&X\"\nhelp = \"the data range A\"\ncommand = 5201\n\n"
      "[[menu]]\nname = \"&Area\"\nhelp = \"a\"\ncommand = 5256\n\n"
      "[[named_menus]]\nname = \"GSS\"\n[[named_menus.items]]\nname = \"Styles\"\n"
      "x = 10\ny = 5\nwidth = 30\nheight = 8\nvalidation = 35\n"
      "[[named_menus.items.controls]]\ntype = \"number\"\nname = \"&A \"\nx = 2\ny = 2\nwidth = 3\nvariable = 40\n";
  compileSource(source);
  const struct {
    const char* what;
    const char* keys;
    const char* field;
  } cases[] = {
      {"an area series shows as 4", "/XB1..B2~/A/S", "A  [4"},
      {"OK gives the choice to the graph", "/XB1..B2~/A/S{TAB}{TAB}~{BS}1~{TAB}~/S", "A  [1"},
      {"CANCEL keeps the graph as it was", "/XB1..B2~/A/S{TAB}{TAB}~{BS}1~{ESC}/S", "A  [4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineResult r = run(c.keys);
    EXPECT_NE(r.screen.find(c.field), std::string::npos) << r.err << r.screen;
  }
}

}  // namespace
