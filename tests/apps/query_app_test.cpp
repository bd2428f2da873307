// The engine program running the data query (find, extract, unique,
// delete and F7) on a small table. The macro "\0" sets the ranges with
// the query's range commands, delivered by {CHARCODE} as menu items would
// deliver them, and starts a command; the keys typed afterwards move
// through a find or press F7. The applications are compiled from source
// by talyxc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;

// The table A1..C6: a name, an amount and a computed column; the rent
// appears twice. The amount of the car has two decimals and an unprotected
// style; the food is a plain label centred. Criteria in E1..E2 (amounts
// over 100: rent, car, rent); output names in G1..H1.
constexpr const char* kTable =
    "A1 = { label = \"Name\" }\nB1 = { label = \"Amount\" }\nC1 = { label = \"Double\" }\n"
    "A2 = { label = \"rent\" }\nB2 = 500\nC2 = \"+B2*2\"\n"
    "A3 = \"^food\"\nB3 = 50\nC3 = \"+B3*2\"\n"
    "A4 = { label = \"car\" }\nB4 = { value = 300, style = \"open\" }\nC4 = \"+B4*2\"\n"
    "A5 = { label = \"rent\" }\nB5 = 500\nC5 = \"+B5*2\"\n"
    "A6 = { label = \"tax\" }\nB6 = 20\nC6 = \"+B6*2\"\n"
    "E1 = { label = \"Amount\" }\nE2 = \"+B2>100\"\n"
    "G1 = { label = \"name\" }\nH1 = { label = \"DOUBLE\" }\n";

// The ranges of the table above (other criteria in E4..E5), then `command`.
std::string withRanges(const std::string& output, const std::string& command, const std::string& criteria = "E1..E2") {
  return "{CHARCODE 1005}{CHARCODE 3015}A1..C6~{CHARCODE 3016}" + criteria + "~" +
         (output.empty() ? std::string() : "{CHARCODE 3017}" + output + "~") + command;
}

using enginetest::Expect;

struct Case {
  const char* what;
  std::string extraCells;   // more lines of [cells]
  std::string macro;
  std::string keys;
  std::vector<Expect> expected;
};

class QueryEngine : public enginetest::TempDirTest {
 protected:
  void compile(const std::string& cells, const std::string& macro, const std::string& more = "") {
    std::string source =
        "[worksheet]\nused_area = \"Z40\"\nstart = \"J10\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[[styles]]\nname = \"open\"\nformat = \"fixed\"\ndecimals = 2\ninput = true\n\n"
        "[cells]\n" + cells +
        "\n[[macros]]\nname = \"\\\\0\"\nat = \"Z1\"\nlines = [" + enginetest::tomlString(macro) + "]\n" + more;
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }
  EngineResult run(const std::string& keys) { return enginetest::runHeadless(dir_, keys); }
  static std::string cell(const EngineResult& r, const std::string& address) {
    return enginetest::dumpedCell(r.cells, address);
  }
  // The cell under the pointer, as the first panel line names it.
  static std::string pointerCell(const EngineResult& r) {
    std::string line = enginetest::screenRow(r.screen, 0);
    return line.substr(0, line.find(':'));
  }
  EngineResult check(const Case& c) {
    SCOPED_TRACE(c.what);
    compile(std::string(kTable) + c.extraCells, c.macro);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    enginetest::expectCells(r.cells, c.expected);
    return r;
  }
};

TEST_F(QueryEngine, FindMovesBetweenTheMatchingRecords) {
  struct FindCase {
    const char* what;
    std::string criteria;   // cells E4..E5, the criteria when given
    std::string keys;
    const char* pointer;    // where the pointer ends
    const char* macro = nullptr;   // other than the ranges and find
  };
  const FindCase cases[] = {
      {"Down goes to each match, F7 ends on it", "", "{DOWN}{DOWN}{QUERY}", "A4"},
      {"Down past the last match stays on it; Up goes back", "", "{DOWN 5}{UP}{QUERY}", "A4"},
      {"End goes to the last match, Home to the first", "", "{END}{QUERY}", "A5"},
      {"Home after End", "", "{END}{HOME}{QUERY}", "A2"},
      {"Left, Right and PgDn beep and move nothing", "", "{DOWN}{LEFT}{RIGHT}{PGDN}{QUERY}", "A2"},
      {"Esc ends with the window as it was", "", "{DOWN}{DOWN}{ESC}", "J10"},
      {"Enter too", "", "{DOWN}~", "J10"},
      {"a first Up finds nothing above the names and ends the find", "", "{UP}{DOWN}", "J11"},
      {"criteria matching nothing end the find at the first Down", "E4 = { label = \"Amount\" }\nE5 = \"+B2>1000\"\n",
       "{DOWN}{DOWN}", "J11"},
      {"a wildcard label criterion", "E4 = { label = \"name\" }\nE5 = { label = \"r*\" }\n", "{DOWN}{DOWN}{QUERY}",
       "A5"},
      {"a missing criteria range beeps and keeps the pointer", "", "", "J10", "{CHARCODE 3015}A1..C6~{CHARCODE 3018}"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string macro = c.macro ? std::string(c.macro)
                                : withRanges("", "{CHARCODE 3018}", c.criteria.empty() ? "E1..E2" : "E4..E5");
    compile(std::string(kTable) + c.criteria, macro);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pointerCell(r), c.pointer) << r.screen;
  }
}

TEST_F(QueryEngine, FindShowsItsModeAndEditsTheFoundField) {
  // X10 sums by criteria of its own: each entry's recalculation compiles
  // and runs them in the middle of the find.
  compile(std::string(kTable) + "X8 = { label = \"Amount\" }\nX9 = 99999\nX10 = \"@DSUM(A1..C6,1,X8..X9)\"\n",
          withRanges("", "{CHARCODE 3018}"));
  // The keys run out inside the find: the screen shows FIND.
  EngineResult r = run("{DOWN}");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(enginetest::screenRow(r.screen, 24).find("FIND"), std::string::npos) << r.screen;

  // A typed entry on the second match; Down ends it and goes on to the
  // third; F2 edits that one. A character typed on the field names beeps.
  r = run("x{DOWN}{DOWN}car2{DOWN}{F2}{BS}{BS}{BS}{BS}let~{QUERY}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cell(r, "A1"), "label\t'Name");
  EXPECT_EQ(cell(r, "A4"), "label\t'car2");
  EXPECT_EQ(cell(r, "A5"), "label\t'let");
  EXPECT_EQ(pointerCell(r), "A5");
}

// From a menu: a find ended by Esc stays in the query menu, one ended by
// F7 closes it; leaving the query menu (3022) goes back one level.
TEST_F(QueryEngine, TheMenuGoesOnAsTheCommandsSay) {
  const std::string menu =
      "\n[[menu]]\nname = \"&Query\"\nhelp = \"q\"\n"
      "[[menu.items]]\nname = \"&Find\"\nhelp = \"f\"\ncommand = 3018\n"
      "[[menu.items]]\nname = \"&Back\"\nhelp = \"b\"\ncommand = 3022\n"
      "\n[[menu]]\nname = \"&Other\"\nhelp = \"o\"\ncommand = 1141\n";
  compile(kTable, withRanges("", ""), menu);
  struct MenuCase {
    const char* keys;
    int exitCode;          // 1: the keys ran out in the menu
    const char* items;     // the panel's second line
    const char* pointer;
  } cases[] = {
      {"/QF{DOWN}{ESC}", 1, "Find Back", "J10"},
      {"/QF{DOWN}{QUERY}", 0, "", "A2"},
      {"/QB", 1, "Query Other", "J10"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(enginetest::screenRow(r.screen, 1), c.items) << r.screen;
    EXPECT_EQ(pointerCell(r), c.pointer);
  }
}

TEST_F(QueryEngine, ExtractAndUniqueCopyTheMatches) {
  const Case cases[] = {
      {"extract copies every match, the computed column as its value", "",
       withRanges("G1..H9", "{CHARCODE 3019}{LET B2,7}{CALC}"), "{ESC}",
       {{"G2", "label\t'rent"}, {"H2", "long\t1000"}, {"G3", "label\t'car"}, {"H3", "long\t600"},
        {"G4", "label\t'rent"}, {"H4", "long\t1000"}, {"G5", "(none)"}, {"C2", "long\t14"}}},
      {"unique leaves out the second rent", "", withRanges("G1..H9", "{CHARCODE 3020}"), "{ESC}",
       {{"G2", "label\t'rent"}, {"G3", "label\t'car"}, {"H3", "long\t600"}, {"G4", "empty\t"}, {"H4", "empty\t"}}},
      {"the output area is erased first", "G8 = 5\nH9 = { label = \"old\" }\nG10 = 7\n",
       withRanges("G1..H9", "{CHARCODE 3019}"), "{ESC}", {{"G8", "empty\t"}, {"H9", "empty\t"}, {"G10", "long\t7"}}},
      {"two output columns of one name: the right one takes the field", "I1 = { label = \"NAME\" }\n",
       withRanges("G1..I9", "{CHARCODE 3019}"), "{ESC}",
       {{"G2", "(none)"}, {"I2", "label\t'rent"}, {"I3", "label\t'car"}, {"H2", "long\t1000"}}},
      {"a one-row output range reaches to the last row in use", "G40 = 5\nG39 = 4\n",
       withRanges("G1..H1", "{CHARCODE 3019}"), "{ESC}",
       {{"G2", "label\t'rent"}, {"G4", "label\t'rent"}, {"G39", "empty\t"}, {"G40", "empty\t"}}},
      {"an output area too small: message, the rows copied so far stay", "G4 = 9\nG5 = 8\n",
       withRanges("G1..H3", "{CHARCODE 3019}"), "{ESC}",
       {{"G2", "label\t'rent"}, {"G3", "label\t'car"}, {"H3", "long\t600"}, {"G4", "long\t9"}, {"G5", "long\t8"}}},
      {"a plain label stays one, with its alignment", "E4 = { label = \"Amount\" }\nE5 = \"+B2<100\"\n",
       withRanges("G1..H9", "{CHARCODE 3019}", "E4..E5"), "{ESC}",
       {{"G2", "plain-label\t^food"}, {"H2", "long\t100"}, {"G3", "label\t'tax"}}},
      {"no output range: nothing changes", "G2 = 9\n", withRanges("", "{CHARCODE 3019}"), "{ESC}",
       {{"G2", "long\t9"}, {"G3", "(none)"}}},
      {"criteria naming no field: nothing changes", "E4 = { label = \"Colour\" }\nE5 = 1\nG2 = 9\n",
       withRanges("G1..H9", "{CHARCODE 3019}", "E4..E5"), "{ESC}", {{"G2", "long\t9"}, {"G3", "(none)"}}},
      {"the ranges cleared: nothing changes", "G2 = 9\n", withRanges("G1..H9", "{CHARCODE 3023}{CHARCODE 3019}"),
       "{ESC}", {{"G2", "long\t9"}}},
  };
  for (const Case& c : cases) {
    EngineResult r = check(c);
    bool full = std::string(c.what).find("too small") != std::string::npos;
    EXPECT_EQ(r.err.find("The output range is full") != std::string::npos, full) << r.err;
  }
}

// The output cells take their sources' protection marks (read by @CELL)
// and styles (the car's amount shows with two decimals).
TEST_F(QueryEngine, TheCopiesTakeTheirSourcesLook) {
  compile(std::string(kTable) + "E8 = { label = \"Amount\" }\nF8 = { label = \"Double\" }\n"
                                "X1 = \"@CELL(\\\"protect\\\",F9)\"\nX2 = \"@CELL(\\\"protect\\\",E10)\"\n"
                                "X3 = \"@CELL(\\\"protect\\\",E9)\"\n",
          withRanges("E8..F12", "{CHARCODE 3019}{CALC}"));
  EngineResult r = run("{HOME}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cell(r, "X1"), "long\t1");   // the rent's computed cell
  EXPECT_EQ(cell(r, "X2"), "long\t0");   // the car's open amount
  EXPECT_EQ(cell(r, "X3"), "long\t1");   // the rent's amount
  EXPECT_NE(enginetest::screenRow(r.screen, 13).find("300.00"), std::string::npos) << r.screen;
}

TEST_F(QueryEngine, DeleteRemovesTheMatchesAndMovesTheRestUp) {
  const Case cases[] = {
      {"the records between the matches move up, the freed rows are erased", "",
       withRanges("", "{CHARCODE 3021}"), "{ESC}",
       {{"A1", "label\t'Name"}, {"A2", "plain-label\t^food"}, {"B2", "long\t50"}, {"C2", "long\t100"},
        {"A3", "label\t'tax"}, {"B3", "long\t20"}, {"C3", "long\t40"}, {"A4", "empty\t"}, {"B4", "empty\t"},
        {"A6", "empty\t"}, {"C6", "empty\t"}}},
      {"every record: only the field names stay", "E4 = { label = \"Amount\" }\nE5 = \"+B2>0\"\n",
       withRanges("", "{CHARCODE 3021}", "E4..E5"), "{ESC}",
       {{"A1", "label\t'Name"}, {"B1", "label\t'Amount"}, {"A2", "empty\t"}, {"B2", "empty\t"}, {"A6", "empty\t"},
        {"C6", "empty\t"}}},
      {"no match: nothing moves", "E4 = { label = \"Amount\" }\nE5 = \"+B2>1000\"\n",
       withRanges("", "{CHARCODE 3021}", "E4..E5"), "{ESC}",
       {{"A2", "label\t'rent"}, {"A6", "label\t'tax"}, {"B6", "long\t20"}}},
      {"no criteria range: nothing changes", "", "{CHARCODE 1005}{CHARCODE 3015}A1..C6~{CHARCODE 3021}", "{ESC}",
       {{"A2", "label\t'rent"}, {"B2", "long\t500"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(QueryEngine, F7RepeatsTheLastQueryWithTheRangesAsTheyAreNow) {
  const Case cases[] = {
      // The unique ran into G..H; the output range then moved to J..K.
      {"F7 after a unique", "J1 = { label = \"Name\" }\nK1 = { label = \"Amount\" }\n",
       withRanges("G1..H9", "{CHARCODE 3020}{CHARCODE 3017}J1..K9~"), "{QUERY}{ESC}",
       {{"G3", "label\t'car"}, {"J2", "label\t'rent"}, {"K2", "long\t500"}, {"J3", "label\t'car"},
        {"K3", "long\t300"}, {"J4", "empty\t"}}},
      {"F7 with no query run yet beeps", "", "{CHARCODE 1005}", "{QUERY}{ESC}", {{"G2", "(none)"}, {"A2", "label\t'rent"}}},
      {"F7 after a delete", "E4 = { label = \"Amount\" }\nE5 = \"+B2<30\"\n",
       withRanges("", "{CHARCODE 3021}{CHARCODE 3016}E4..E5~"), "{QUERY}{ESC}",
       {{"A2", "plain-label\t^food"}, {"A3", "empty\t"}}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
