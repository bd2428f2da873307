// The engine program running the data commands of the third command group
// (sort, fill, distribution), delivered by a macro with {CHARCODE} as a
// menu item would deliver them, with the answers to their prompts typed
// by the macro after each command. The applications are compiled from source by talyxc.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::Expect;
using enginetest::readAll;
using enginetest::writeAll;

// One row of a test table, run by DataGroupEngine::check: what names the case in a failure, cells
// are the TOML lines it starts from, macro holds the commands with their typed answers, and
// expected need list only the cells that matter.
struct Case {
  const char* what;
  const char* cells;
  const char* macro;
  std::vector<Expect> expected;
};

// Every application and data file of a test goes into the one directory dir_, so a loop over cases
// meets the files of the case before it. The order is compile, then run, then a look at the cells
// or the files.
class DataGroupEngine : public enginetest::TempDirTest {
 protected:
  // `cells` are TOML lines of the [cells] table; the macro "\0" in Z1.
  void compile(const std::string& cells, const std::string& macro, const std::string& settings = "") {
    // The settings come first because they bring a TOML table of their own, which must end before
    // [worksheet] begins. The line end in front of [[macros]] closes the last cell line. The
    // macro's name is escaped twice: C++ turns it into \\0, which TOML reads as \0.
    std::string source = settings +
        "[worksheet]\nused_area = \"Z40\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[cells]\n" +
        cells +
        "\n[[macros]]\nname = \"\\\\0\"\nat = \"Z1\"\nlines = [" + tomlString(macro) + "]\n";
    // A failed ASSERT leaves only this function, not the test that called it, so the caller still
    // goes on to its run.
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  // Makes a TOML basic string of one line of text: {LET A1,"x"} becomes "{LET A1,\"x\"}". Line
  // ends and other control characters pass through unescaped, so the text must not hold them.
  static std::string tomlString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      // The backslash needs the escape as much as the quotation mark does, since TOML would read
      // it as the start of an escape sequence.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  // Runs whatever application was last compiled into dir_, so compile must come first.
  EngineResult run(const std::string& keys) { return enginetest::runHeadless(dir_, keys); }
  static std::string cell(const std::string& cells, const std::string& address) {
    return enginetest::dumpedCell(cells, address);
  }
  // Compiles the case's application, runs it (an Esc takes a message away)
  // and compares the cells.
  void check(const Case& c) {
    // All cases fail on the same source lines, so only this trace tells which row of the table a
    // failure belongs to.
    SCOPED_TRACE(c.what);
    compile(c.cells, c.macro);
    EngineResult r = run("{ESC}");
    // A wrong exit code does not end the case: the cells are still compared, and the loop goes on
    // with the next row.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    enginetest::expectCells(r.cells, c.expected);
  }
};


// The engine starts with cell protection on, under which a missing cell
// takes no entry: the fill and distribution macros turn it off first
// (1005).

// Column A: 5, "b", NA, no cell, ERR, "a"; column B beside it moves along.
constexpr const char* kMixed =
    "A1 = 5\nA2 = { label = \"b\" }\nA3 = \"@NA\"\nA5 = \"@ERR\"\nA6 = { label = \"a\" }\n"
    "B1 = 1\nB2 = 2\nB3 = 3\nB4 = 4\nB5 = 5\nB6 = 6\n";

// Two keys: A the group, B the value within it.
constexpr const char* kTwoKeys =
    "A1 = { label = \"y\" }\nA2 = { label = \"x\" }\nA3 = { label = \"y\" }\nA4 = { label = \"x\" }\n"
    "A5 = { label = \"x\" }\n"
    "B1 = 3\nB2 = 2\nB3 = 1\nB4 = 9\nB5 = 2.5\n"
    "C1 = 1\nC2 = 2\nC3 = 3\nC4 = 4\nC5 = 5\n";

// In these macros 3010 takes the range, 3011 the first key, 3012 the second, 3013 clears them and
// 3014 sorts. A key's prompt is followed by one for its order: Enter alone accepts ascending,
// while {BS}D erases the letter offered and asks for descending.
TEST_F(DataGroupEngine, SortOrdersRowsByOneOrTwoKeys) {
  // Column B of kMixed numbers the rows, so it shows that whole rows move: ascending gives 4, 6,
  // 2, 3, 1, 5, the missing A4 first and the ERR of row 5 last. Rows with equal keys do not keep
  // their old order: the x rows come out as 2, 5, 4 in column C. A change of sorting algorithm can
  // therefore fail that case although the keys are in order.
  const Case cases[] = {
      {"ascending: empty, labels, NA, numbers, ERR", kMixed, "{CHARCODE 3010}A1..B6~{CHARCODE 3011}A1~~{CHARCODE 3014}",
       {{"A1", "empty\t"}, {"A2", "label\t'a"}, {"A3", "label\t'b"}, {"A4", "na\t"}, {"A5", "long\t5"},
        {"A6", "err\t"}, {"B1", "long\t4"}, {"B2", "long\t6"}, {"B3", "long\t2"}, {"B4", "long\t3"},
        {"B5", "long\t1"}, {"B6", "long\t5"}}},
      {"descending is the reverse", kMixed, "{CHARCODE 3010}A1..B6~{CHARCODE 3011}A1~{BS}D~{CHARCODE 3014}",
       {{"A1", "err\t"}, {"A2", "long\t5"}, {"A3", "na\t"}, {"A4", "label\t'b"}, {"A5", "label\t'a"},
        {"A6", "empty\t"}, {"B1", "long\t5"}, {"B6", "long\t4"}}},
      {"an order that is neither A nor D asks again", kMixed,
       "{CHARCODE 3010}A1..B6~{CHARCODE 3011}A1~{BS}X~A1~{BS}D~{CHARCODE 3014}",
       {{"A1", "err\t"}, {"A6", "empty\t"}}},
      {"a key column outside the range sorts nothing", kMixed,
       "{CHARCODE 3010}A1..A6~{CHARCODE 3011}B1~~{CHARCODE 3014}", {{"A1", "long\t5"}, {"A6", "label\t'a"}}},
      {"a one-row range changes nothing", kMixed, "{CHARCODE 3010}A1..B1~{CHARCODE 3011}A1~~{CHARCODE 3014}",
       {{"A1", "long\t5"}, {"B1", "long\t1"}}},
      {"no primary key beeps and sorts nothing", kMixed, "{CHARCODE 3010}A1..B6~{CHARCODE 3014}",
       {{"A1", "long\t5"}, {"B6", "long\t6"}}},
      {"two keys: the group ascending, the value descending", kTwoKeys,
       "{CHARCODE 3010}A1..C5~{CHARCODE 3011}A1~~{CHARCODE 3012}B1~{BS}D~{CHARCODE 3014}",
       {{"A1", "label\t'x"}, {"B1", "long\t9"}, {"C1", "long\t4"}, {"B2", "real\t2.5"}, {"C2", "long\t5"},
        {"B3", "long\t2"}, {"C3", "long\t2"}, {"A4", "label\t'y"}, {"B4", "long\t3"}, {"B5", "long\t1"},
        {"C5", "long\t3"}}},
      {"rows equal in the only key keep the heap's order", kTwoKeys,
       "{CHARCODE 3010}A1..C5~{CHARCODE 3011}A1~~{CHARCODE 3014}",
       {{"C1", "long\t2"}, {"C2", "long\t5"}, {"C3", "long\t4"}, {"C4", "long\t3"}, {"C5", "long\t1"}}},
      // The formula mark stays with B1, which takes 7 and is detached: the
      // recalculation after the sort leaves it (it would make it 10).
      {"a formula cell takes a moved value and keeps it", "A1 = 5\nB1 = \"+A1*10\"\nA2 = 1\nB2 = 7\n",
       "{CHARCODE 3010}A1..B2~{CHARCODE 3011}A1~~{CHARCODE 3014}",
       {{"A1", "long\t1"}, {"B1", "long\t7"}, {"A2", "long\t5"}, {"B2", "long\t50"}}},
      {"reset clears the keys", kTwoKeys,
       "{CHARCODE 3010}A1..C5~{CHARCODE 3011}A1~~{CHARCODE 3013}{CHARCODE 3014}",
       {{"A1", "label\t'y"}, {"B1", "long\t3"}}},
  };
  for (const Case& c : cases) check(c);
}

// Under the plain-label lock a column whose first cell is a plain label
// stays where it is while the others are sorted; without it, it moves.
TEST_F(DataGroupEngine, ThePlainLabelLockKeepsLabelColumnsInPlace) {
  // A string that starts with an apostrophe makes a plain label, dumped as plain-label, where {
  // label = ... } makes one dumped as label. The lock concerns the first kind.
  const char* cells = "A1 = \"'p1\"\nA2 = \"'p2\"\nA3 = \"'p3\"\nB1 = 3\nB2 = 1\nB3 = 2\n";
  const char* macro = "{CHARCODE 3010}A1..B3~{CHARCODE 3011}B1~~{CHARCODE 3014}";
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    // The blank line at the end of the setting keeps it apart from the [worksheet] header that
    // compile puts after it.
    compile(cells, macro, locked ? "[settings]\nedit_locks = { change_plain_labels = \"always\" }\n\n" : "");
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, "B1"), "long\t1");
    EXPECT_EQ(cell(r.cells, "B3"), "long\t3");
    // Sorting 3, 1, 2 in column B takes the rows in the order 2, 3, 1. Unlocked, column A follows
    // and reads p2, p3, p1; locked, it still reads p1, p2, p3 beside the sorted numbers.
    EXPECT_EQ(cell(r.cells, "A1"), locked ? "plain-label\t'p1" : "plain-label\t'p2") << r.cells;
    EXPECT_EQ(cell(r.cells, "A3"), locked ? "plain-label\t'p3" : "plain-label\t'p1") << r.cells;
  }
}

// Command 3003 asks for the range, the start, the step and the stop. {BS} erases the one character
// offered before a number is typed, and Enter alone accepts it, which is how the third case gets
// its step of 0.
TEST_F(DataGroupEngine, FillWritesASequenceUpToItsStop) {
  // From 1 by 2 up to 6 the fill writes 1, 3 and 5; the next value, 7, is past the stop, so A4 and
  // A5 lose their 9s. A cell that had contents is then dumped as empty, while one that never
  // existed stays (none): in the fall from 10 to 2, A5 is the first kind and A4 the second. A
  // whole result such as 0.75 + 0.25 is dumped as long.
  const Case cases[] = {
      {"a stop before the range's end empties the rest", "A4 = 9\nA5 = 9\n",
       "{CHARCODE 1005}{CHARCODE 3003}A1..A5~{BS}1~{BS}2~{BS}6~",
       {{"A1", "long\t1"}, {"A2", "long\t3"}, {"A3", "long\t5"}, {"A4", "empty\t"}, {"A5", "empty\t"}}},
      {"column by column", "", "{CHARCODE 1005}{CHARCODE 3003}A1..B3~{BS}1~{BS}1~{BS}100~",
       {{"A1", "long\t1"}, {"A3", "long\t3"}, {"B1", "long\t4"}, {"B3", "long\t6"}}},
      {"a step of 0 is never past the stop", "", "{CHARCODE 1005}{CHARCODE 3003}A1..A3~{BS}7~~~",
       {{"A1", "long\t7"}, {"A3", "long\t7"}}},
      {"a negative step down to its stop", "A5 = 9\n", "{CHARCODE 1005}{CHARCODE 3003}A1..A5~{BS}10~{BS}-3~{BS}2~",
       {{"A1", "long\t10"}, {"A2", "long\t7"}, {"A3", "long\t4"}, {"A4", "(none)"}, {"A5", "empty\t"}}},
      {"a negative step with the stop above the start empties all", "A1 = 9\n",
       "{CHARCODE 1005}{CHARCODE 3003}A1..A3~{BS}1~{BS}-1~{BS}5~", {{"A1", "empty\t"}, {"A2", "(none)"}}},
      {"protection refuses the cells it covers", "A1 = 9\n", "{CHARCODE 3003}A1..A2~{BS}1~{BS}1~{BS}5~",
       {{"A1", "long\t9"}, {"A2", "(none)"}}},
      {"a fractional step", "", "{CHARCODE 1005}{CHARCODE 3003}A1..A3~{BS}0.5~{BS}0.25~{BS}1~",
       {{"A1", "real\t0.5"}, {"A2", "real\t0.75"}, {"A3", "long\t1"}}},
  };
  for (const Case& c : cases) check(c);
}

// Command 3024 asks for the values and then the bins, and writes the counts in the column to the
// right of the bins. The row after the last bin counts what is larger than it.
TEST_F(DataGroupEngine, DistributionCountsValuesIntoBins) {
  // In the first case 5 and 10 fall in the bin of 10, 15 in that of 20, none in that of 30, and 35
  // goes to E4. In the second the label in D2 leaves 10 as the only bin: 5 and the NA make 2 in
  // E1, 15 is above the bin and goes to E2, and the ERR goes to E4. The label among the values is
  // not counted.
  const Case cases[] = {
      {"values on the bin edges count in that bin", "A1 = 5\nA2 = 10\nA3 = 15\nA4 = 35\nD1 = 10\nD2 = 20\nD3 = 30\n",
       "{CHARCODE 1005}{CHARCODE 3024}A1..A4~D1..D3~",
       {{"E1", "long\t2"}, {"E2", "long\t1"}, {"E3", "long\t0"}, {"E4", "long\t1"}}},
      {"a label ends the bins; ERR below the bin range, NA in its first row",
       "A1 = 5\nA2 = \"@ERR\"\nA3 = 15\nA4 = \"@NA\"\nA5 = { label = \"t\" }\nD1 = 10\nD2 = { label = \"x\" }\nD3 = 30\n",
       "{CHARCODE 1005}{CHARCODE 3024}A1..A5~D1..D3~",
       {{"E1", "long\t2"}, {"E2", "long\t1"}, {"E3", "long\t0"}, {"E4", "long\t1"}}},
      {"left at the values prompt", "A1 = 5\nD1 = 10\n", "{CHARCODE 1005}{CHARCODE 3024}{ESC}{ESC}", {{"E1", "(none)"}}},
  };
  for (const Case& c : cases) check(c);
}

// The DIF file the engine wrote into the test's directory ("" when none).
std::string difFileIn(const std::string& dir) {
  // File names here can differ in case, so each spelling is tried and the first one with any text
  // wins. A file left by an earlier case would be found just as well, which is why the loops call
  // removeDifFiles first.
  for (const char* name : {"/OUT.DIF", "/out.DIF", "/out.dif", "/OUT.dif"}) {
    std::string text = readAll(dir + name);
    if (!text.empty()) return text;
  }
  return "";
}

// Clears the way for an export: with a file of that name present the command asks about replacing
// it, and that question would take the answer the macro meant for the range. Names that do not
// exist are passed over.
void removeDifFiles(const std::string& dir) {
  for (const char* name : {"/OUT.DIF", "/out.DIF", "/out.dif", "/OUT.dif"}) std::remove((dir + name).c_str());
}

// Covers what a DIF value can be: whole, fractional and negative numbers, a text with quotation
// marks and a comma, an NA, and in B2 a cell that does not exist.
constexpr const char* kExportCells =
    "A1 = 1\nA2 = { label = 'say \"hi\", x' }\nB1 = 2.5\nC1 = -0.125\nC2 = \"@NA\"\n";

// Command 3000 asks for the name, the range and the orientation: R makes each column a tuple, C
// each row. VECTORS gives the length of a tuple and TUPLES their number, so A1..C1 by rows is 3
// and 1. The missing B2 is written as an empty text, which keeps its tuple at full length, and
// marks inside a text are not doubled.
TEST_F(DataGroupEngine, DifExportWritesTuplesOfColumnsOrRows) {
  const char* header = "TABLE\n0,1\n\"\"\nVECTORS\n";
  struct DifCase {
    const char* what;
    const char* macro;
    std::string file;
  } cases[] = {
      {"columns as tuples", "{CHARCODE 3000}out~A1..B2~R~",
       std::string(header) + "0,2\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n0,1\nV\n1,0\n\"say \"hi\", x\"\n"
                             "-1,0\nBOT\n0,2.5\nV\n1,0\n\"\"\n-1,0\nEOD\n"},
      {"rows as tuples, Enter for columns not taken", "{CHARCODE 3000}out~A1..C1~C~",
       std::string(header) + "0,3\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n0,1\nV\n0,2.5\nV\n0,-0.125\nV\n"
                             "-1,0\nEOD\n"},
      {"Enter takes columns", "{CHARCODE 3000}out~A1..A1~~",
       std::string(header) + "0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n0,1\nV\n-1,0\nEOD\n"},
  };
  for (const DifCase& c : cases) {
    SCOPED_TRACE(c.what);
    removeDifFiles(dir_);
    compile(kExportCells, c.macro);
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole file is compared byte for byte, line ends included.
    EXPECT_EQ(difFileIn(dir_), c.file);
  }
}

// An existing file is replaced only when the user says so.
TEST_F(DataGroupEngine, DifExportAsksBeforeReplacingAFile) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace);
    // Written again on each pass, because the first pass replaces it.
    writeAll(dir_ + "/OUT.DIF", "old\n");
    compile(kExportCells, std::string("{CHARCODE 3000}OUT~") + (replace ? "Y" : "N") + "~A1..A1~~");
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string text = readAll(dir_ + "/OUT.DIF");
    if (replace) EXPECT_EQ(text.rfind("TABLE\n", 0), 0u) << text;
    else EXPECT_EQ(text, "old\n");
  }
}

// Command 3001 asks for the name and the orientation, then writes from the pointer: with R each
// tuple fills a column, with C a row. Numbers come in as real even when whole, so 7 is dumped as
// real, not long.
TEST_F(DataGroupEngine, DifImportPutsTuplesAtThePointer) {
  // Two tuples of two values: 1.5 with a quoted text that has marks inside, then a text without
  // quotation marks and 7. The damaged files below are made from this one or shorten its header.
  std::string good =
      "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n\"\"\n"
      "-1,0\nBOT\n0,1.5\nV\n1,0\n\"a \"q\", b\"\n-1,0\nBOT\n1,0\nplain\n0,7\nV\n-1,0\nEOD\n";
  // The header takes twelve lines; this one lacks the last, the empty text after 0,0.
  std::string header11 = "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n";
  std::string noV = good;
  // Spoils only the last value, so the three before it show that what was read up to the error
  // stays on the sheet.
  noV.replace(noV.find("0,7\nV"), 5, "0,7\nX");
  // The last four characters are EOD and its line end.
  std::string noEod = good.substr(0, good.size() - 4) + "END\n";
  struct ImportCase {
    const char* what;
    std::string file;
    const char* macro;
    std::vector<Expect> expected;
  } cases[] = {
      {"columns at the pointer", good, "{CHARCODE 1005}{RIGHT 3}{DOWN}{CHARCODE 3001}IN~R~",
       {{"D2", "real\t1.5"}, {"D3", "label\t'a \"q\", b"}, {"E2", "label\t'plain"}, {"E3", "real\t7"}}},
      {"rows at the pointer", good, "{CHARCODE 1005}{CHARCODE 3001}IN~C~",
       {{"A1", "real\t1.5"}, {"B1", "label\t'a \"q\", b"}, {"A2", "label\t'plain"}, {"B2", "real\t7"}}},
      {"a header of 11 lines writes nothing", header11, "{CHARCODE 1005}{CHARCODE 3001}IN~R~",
       {{"A1", "(none)"}}},
      {"a number without V stops there", noV, "{CHARCODE 1005}{CHARCODE 3001}IN~R~",
       {{"A1", "real\t1.5"}, {"B1", "label\t'plain"}, {"B2", "(none)"}}},
      {"data not ended by EOD keeps what was read", noEod, "{CHARCODE 1005}{CHARCODE 3001}IN~R~",
       {{"A1", "real\t1.5"}, {"B2", "real\t7"}}},
      {"protection refuses the values", good, "{CHARCODE 3001}IN~R~", {{"A1", "(none)"}}},
      {"a file that is not there: its message, nothing read", good, "{CHARCODE 1005}{CHARCODE 3001}NONE~R~",
       {{"A1", "(none)"}}},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(dir_ + "/IN.DIF", c.file);
    // The sheet starts without cells, so any value found afterwards came from the file.
    compile("", c.macro);
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    enginetest::expectCells(r.cells, c.expected);
  }
}

TEST_F(DataGroupEngine, DifRoundTripReproducesTheValues) {
  for (const char* orientation : {"R", "C"}) {
    SCOPED_TRACE(orientation);
    removeDifFiles(dir_);
    std::string o = orientation;
    // Four steps right of A1 is E1, clear of the exported A1..C2. Both commands get the same
    // orientation, so the block comes back unturned: A2 is found in E2, C1 in G1.
    compile(kExportCells, "{CHARCODE 1005}{CHARCODE 3000}out~A1..C2~" + o + "~{RIGHT 4}{CHARCODE 3001}out~" + o + "~");
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A1 was the whole number 1; the way through DIF makes it a real.
    EXPECT_EQ(cell(r.cells, "E1"), "real\t1");
    EXPECT_EQ(cell(r.cells, "E2"), "label\t'say \"hi\", x");
    EXPECT_EQ(cell(r.cells, "F1"), "real\t2.5");
    EXPECT_EQ(cell(r.cells, "G1"), "real\t-0.125");
  }
}

// DIF files written by Gnumeric and LibreOffice (tests/exchange/files)
// import with tuples as rows, as both write them. LibreOffice doubles a
// quotation mark inside a text; the import takes one off each end only,
// so the doubled marks stay.
TEST_F(DataGroupEngine, DifFilesOfOtherProgramsImport) {
  struct Other {
    const char* file;
    const char* quoted;
  } others[] = {{"gnumeric.dif", "label\t'say \"hi\", x"}, {"libreoffice.dif", "label\t'say \"\"hi\"\", x"}};
  for (const Other& o : others) {
    SCOPED_TRACE(o.file);
    // Copied under a short name into the directory the engine runs in, where the macro's IN finds
    // it.
    writeAll(dir_ + "/IN.DIF", readAll(std::string(TALYX_EXCHANGE_FILES) + "/" + o.file));
    compile("", "{CHARCODE 1005}{CHARCODE 3001}IN~C~");
    EngineResult r = run("{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, "A1"), "label\t'name");
    EXPECT_EQ(cell(r.cells, "B1"), "label\t'amount");
    EXPECT_EQ(cell(r.cells, "A2"), o.quoted);
    EXPECT_EQ(cell(r.cells, "B2"), "real\t2.5");
    EXPECT_EQ(cell(r.cells, "A3"), "label\t'plain");
    EXPECT_EQ(cell(r.cells, "B3"), "real\t-7");
  }
}

// Asks the shell whether it can find the program. The name goes into the command unquoted, so it
// must be a plain word.
bool onPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A class of its own gives these tests their own suite name, by which they can be selected apart
// from the rest, with all the helpers inherited.
class DifInterop : public DataGroupEngine {};

// Other programs read what the engine exports, on request: ssconvert and
// LibreOffice headless turn it into CSV.
TEST_F(DifInterop, GnumericAndLibreOfficeReadTheEnginesDif) {
  // Only the presence of the variable counts: set to 0 it runs the test too.
  if (std::getenv("TALYX_INTEROP") == nullptr) GTEST_SKIP() << "runs with TALYX_INTEROP=1 (ctest -L interop)";
  // The comma in the second text makes the CSV writers quote it, so a text cut at the comma would
  // show. Rows are exported as tuples, which puts each sheet row on one CSV line.
  compile("A1 = { label = \"name\" }\nB1 = 2.5\nA2 = { label = \"plain, x\" }\nB2 = -7\n",
          "{CHARCODE 3000}OUT~A1..B2~C~");
  EngineResult r = run("{ESC}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_FALSE(difFileIn(dir_).empty());
  std::string want = "name,2.5\n\"plain, x\",-7\n";
  // Counts the programs that took part, so that a machine with neither reports the test as skipped
  // rather than passed.
  int ran = 0;
  if (onPath("ssconvert")) {
    std::string command = "cd '" + dir_ + "' && ssconvert OUT.DIF gnumeric.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readAll(dir_ + "/gnumeric.csv"), want) << "ssconvert";
    ++ran;
  }
  if (onPath("soffice")) {
    // HOME points into the test's directory, which keeps LibreOffice's profile away from the
    // user's own. The result is named after its source, hence lo/OUT.csv.
    std::string command = "cd '" + dir_ + "' && HOME='" + dir_ +
                          "' soffice --headless --convert-to csv --outdir lo OUT.DIF >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readAll(dir_ + "/lo/OUT.csv"), want) << "LibreOffice";
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "neither ssconvert nor soffice is installed";
}

// A fixed-width export down column A, cut by its format lines into B..D.
constexpr const char* kExport =
    "A1 = \"|L>>*V>*D>>>>>>>>\"\n"
    "A2 = \"'abc 12 01-Feb-93\"\n"
    "A3 = \"'xyzw 7 02-Feb-93\"\n"
    "A4 = 5\n"
    "A5 = \"'ab 1200\"\n"
    "A6 = \"|**V>>>\"\n"
    "A7 = \"'   345 more\"\n"
    "A8 = \"'xy  12\"\n";

// Command 3034 makes a format line from the line at the pointer, 3036 takes the lines to parse,
// 3037 the place for the fields, 3038 clears both and 3039 parses.
TEST_F(DataGroupEngine, ParseCutsLinesIntoFields) {
  // Eight rows of kExport give five rows of fields: the format lines in A1 and A6 and the number
  // in A4 produce none and leave no gap, so A5 lands in row 3 and A7 in row 4. In the made format
  // line each field is a letter and one > for each further character: 12 gives V>, the blank *,
  // and abcdef L>>>>>.
  const Case cases[] = {
      {"label, number and date; a label running past its marks; a format line further down", kExport,
       "{CHARCODE 1005}{CHARCODE 3036}A1..A8~{CHARCODE 3037}B1~{CHARCODE 3039}",
       {{"B1", "label\t'abc"}, {"C1", "long\t12"}, {"D1", "long\t34001"}  /* @DATE(93,2,1) */,
        {"B2", "label\t'xyzw"}, {"C2", "long\t7"}, {"D2", "long\t34002"},
        // "ab 1200": the label field takes "ab", the number "1200" (it runs on
        // past its marks up to the date field's reach).
        {"B3", "label\t'ab"}, {"C3", "long\t1200"},
        // Under "**V>>>": the number, then the rest of the line (from the blank
        // after the number) as a label.
        {"B4", "long\t345"}, {"C4", "label\t' more"},
        // Text before the first marked field: the whole line, one label.
        {"B5", "label\t'xy  12"}, {"C5", "(none)"}}},
      {"no format line first: nothing", "A1 = \"'abc\"\nA2 = \"'abc 12\"\n",
       "{CHARCODE 1005}{CHARCODE 3036}A1..A2~{CHARCODE 3037}B1~{CHARCODE 3039}", {{"B1", "(none)"}}},
      {"an invalid format line: nothing", "A1 = \"|L>*>V\"\nA2 = \"'abc 12\"\n",
       "{CHARCODE 1005}{CHARCODE 3036}A1..A2~{CHARCODE 3037}B1~{CHARCODE 3039}", {{"B1", "(none)"}}},
      {"cleared ranges: a beep and nothing", kExport,
       "{CHARCODE 1005}{CHARCODE 3036}A1..A8~{CHARCODE 3037}B1~{CHARCODE 3038}{CHARCODE 3039}", {{"B1", "(none)"}}},
      {"a format line made from a sample line, the sample moved down", "A1 = \"'12 abcdef\"\nA2 = \"'x\"\n",
       "{CHARCODE 1005}{CHARCODE 3034}",
       {{"A1", "plain-label\t|V>*L>>>>>"}, {"A2", "plain-label\t'12 abcdef"}, {"A3", "plain-label\t'x"}}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
