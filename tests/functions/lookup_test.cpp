// The lookups, "@INDEX", the range dimensions, "@@" and the cell
// attributes, each called from formula text as an author writes it.
#include <string>
#include <vector>

#include "function_fixture.h"
#include "store/cellfunc.h"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::I;
using formulatest::L;
using formulatest::NA;
using formulatest::R;
using formulatest::S;

using Lookups = FunctionTest;

TEST_F(Lookups, NumericKeysStopAtTheFirstKeyNotLessAndTakeTheRowBeforeAGreaterOne) {
  // Keys 1, 3, 7 with values beside them; a second table with unsorted keys.
  setNumber("A1", 1), setLabel("B1", "one");
  setNumber("A2", 3), setLabel("B2", "three");
  setNumber("A3", 7), setLabel("B3", "seven");
  setNumber("D1", 1), setNumber("D2", 3), setNumber("D3", 7), setNumber("D4", 2);
  setNumber("E1", 10), setNumber("E2", 30), setNumber("E3", 70), setNumber("E4", 20);
  expectFormulas({
      {"@VLOOKUP(5,A1..B3,1)", S("three")},
      {"@VLOOKUP(7,A1..B3,1)", S("seven")},
      {"@VLOOKUP(9,A1..B3,1)", S("seven")},
      {"@VLOOKUP(1,A1..B3,1)", S("one")},
      {"@VLOOKUP(0,A1..B3,1)", ERR()},
      {"@VLOOKUP(5,A1..B3,0)", R(3)},   // numeric keys give the key itself at offset 0
      {"@VLOOKUP(9,D1..E4,1)", R(20)},  // unsorted: runs off the end to the last row
      {"@VLOOKUP(2.5,D1..E4,1)", R(10)},
      {"@VLOOKUP(5,A1..B3,2)", ERR()},  // offset past the range
      {"@VLOOKUP(5,A1..B3,-1)", ERR()},
      {"@VLOOKUP(5,A1..B3,@NA)", NA()},
      {"@VLOOKUP(@NA,A1..B3,1)", NA()},
      {"@VLOOKUP(@ERR,A1..B3,1)", ERR()},
      {"@VLOOKUP(@NA,A1..B3,\"x\")", ERR()},   // the offset is looked at first
  });
}

TEST_F(Lookups, KeysThatAreLabelsBlankNaOrErr) {
  // A label key is passed over, a missing key counts as 0, NA and ERR
  // keys reached by the search are the result.
  setLabel("A1", "head"), setNumber("B1", 100);
  setNumber("B2", 200);   // A2 missing: key 0
  setNumber("A3", 5), setNumber("B3", 300);
  setNumber("A5", 1), setNumber("B5", 1);
  place("A6", CellHeader(kKindReal | kValueNa)), setNumber("B6", 2);
  setNumber("A7", 9);   // B7 missing: the result is 0
  expectFormulas({
      {"@VLOOKUP(0,A1..B3,1)", R(200)},
      {"@VLOOKUP(4,A1..B3,1)", R(200)},
      {"@VLOOKUP(5,A1..B3,1)", R(300)},
      {"@VLOOKUP(1,A5..B7,1)", R(1)},
      {"@VLOOKUP(2,A5..B7,1)", NA()},
      {"@VLOOKUP(9,A7..B7,1)", I(0)},
  });
}

TEST_F(Lookups, StringKeysMatchExactlyAndOffsetZeroGivesThePosition) {
  setLabel("A1", "a"), setNumber("B1", 1);
  setLabel("A2", "B"), setNumber("B2", 2);
  setLabel("A3", "b"), setNumber("B3", 3);
  setNumber("A4", 4), setNumber("B4", 4);
  expectFormulas({
      {"@VLOOKUP(\"b\",A1..B4,1)", R(3)},
      {"@VLOOKUP(\"b\",A1..B4,0)", I(2)},
      {"@VLOOKUP(\"B\",A1..B4,0)", I(1)},
      {"@VLOOKUP(\"bb\",A1..B4,1)", ERR()},
      {"@VLOOKUP(\"\",A1..B4,1)", ERR()},
  });
}

TEST_F(Lookups, ARunOfEqualLabelsIsOneKeyPerRow) {
  setNumber("A1", 1), setNumber("B1", 10);
  place("A2", kKindPlainLabel);
  ASSERT_TRUE(setCellText("run", 3));   // A2..A4 hold the same label
  setNumber("B3", 30), setNumber("B4", 40);
  setNumber("A5", 7), setNumber("B5", 70);
  expectFormulas({
      {"@VLOOKUP(\"run\",A1..B5,0)", I(1)},
      {"@VLOOKUP(\"run\",A1..B5,1)", I(0)},   // B2 is missing
      {"@VLOOKUP(7,A1..B5,1)", R(70)},
      {"@VLOOKUP(5,A1..B5,1)", R(40)},        // the row before the key 7: the run's last row
      {"@VLOOKUP(8,A1..B5,1)", R(70)},
      {"@HLOOKUP(\"run\",A3..B4,1)", S("run")},   // A4, inside the run
  });
}

TEST_F(Lookups, HorizontalLookupWalksTheFirstRow) {
  setNumber("A1", 1), setNumber("B1", 3), setNumber("C1", 7);
  setLabel("A2", "one"), setLabel("B2", "three"), setLabel("C2", "seven");
  setLabel("A3", "x"), setLabel("B3", "y"), setLabel("C3", "z");
  expectFormulas({
      {"@HLOOKUP(5,A1..C3,1)", S("three")},
      {"@HLOOKUP(7,A1..C3,2)", S("z")},
      {"@HLOOKUP(0,A1..C3,1)", ERR()},
      {"@HLOOKUP(5,A1..C3,3)", ERR()},
      {"@HLOOKUP(\"three\",A2..C3,1)", S("y")},
  });
}

TEST_F(Lookups, IndexDimensionsAndIndirectReference) {
  setNumber("C3", 33);
  setNumber("B2", 22);
  setLabel("A1", "B2");
  addRangeName("PLACE", CellRange{2, 2, 3, 3});
  expectFormulas({
      {"@INDEX(A1..C3,2,2)", R(33)},
      {"@INDEX(A1..C3,1,1)", R(22)},
      {"@INDEX(A1..C3,0,0)", S("B2")},
      {"@INDEX(A1..C3,3,0)", ERR()},
      {"@INDEX(A1..C3,0,-1)", ERR()},
      {"@INDEX(A1..C3,@NA,0)", ERR()},
      {"@INDEX(A1..C3,1.9,1)", R(22)},   // offsets are truncated
      {"@INDEX(A1..C3,2,1)", I(0)},      // a missing cell as "CELL" reads it
      {"@COLS(A1..C3)", I(3)},
      {"@ROWS(A1..C7)", I(7)},
      {"@COLS(B5)", I(1)},
      {"@@(\"C3\")", R(33)},
      {"@@(A1)", R(22)},
      {"@@(\"B2..C3\")", R(22)},
      {"@@(\"place\")", R(22)},
      {"@@(\"nowhere\")", ERR()},
      {"@@(3)", ERR()},
      {"@@(@NA)", ERR()},
  });
}

TEST_F(Lookups, CellAttributes) {
  setNumber("B2", 2.5, kProtectedMark);
  setLabel("C2", "styled");
  place("D2", CellHeader(kKindPlainLabel | kAlignCentre));
  ASSERT_TRUE(setCellText("plain"));
  setLabel("E2", "result", kFormulaMark);
  place("F2", CellHeader(kKindReal | kValueErr));
  ASSERT_EQ(internStyle(0, 0, 0), 0);                // style 0, the other labels' style
  int centred = internStyle(kAlignCentre, 0, 0);   // the alignment lies in the style's attrWord
  ASSERT_GT(centred, 0);
  setLabel("G2", "middle", CellHeader(centred));
  sheet.columnWidth[1] = 14;
  expectFormulas({
      {"@CELL(\"type\",A1)", S("b")},
      {"@CELL(\"TYPE\",B2)", S("v")},
      {"@CELL(\"type\",C2)", S("l")},
      {"@CELL(\"type\",E2)", S("v")},
      {"@CELL(\"type\",F2)", S("v")},
      {"@CELL(\"Address\",B2)", S("$B$2")},
      {"@CELL(\"address\",IV32000)", S("$IV$32000")},
      {"@CELL(\"row\",B2..C9)", I(2)},
      {"@CELL(\"col\",B2)", I(2)},
      {"@CELL(\"contents\",B2)", R(2.5)},
      {"@CELL(\"contents\",C2)", S("styled")},
      {"@CELL(\"protect\",A1)", I(1)},
      {"@CELL(\"protect\",B2)", I(1)},
      {"@CELL(\"protect\",C2)", I(0)},
      {"@CELL(\"protect\",D2)", I(1)},
      {"@CELL(\"width\",B2)", I(14)},
      {"@CELL(\"width\",C2)", I(9)},
      {"@CELL(\"prefix\",C2)", S("'")},
      {"@CELL(\"prefix\",D2)", S("^")},
      {"@CELL(\"prefix\",G2)", S("^")},
      {"@CELL(\"prefix\",E2)", S("")},
      {"@CELL(\"prefix\",B2)", S("")},
      {"@CELL(\"filename\",B2)", S("")},
      {"@CELL(\"colour\",A1)", ERR()},
      {"@CELL(\"typ\",A1)", ERR()},
      {"@CELL(1,A1)", ERR()},
      {"@CELL(@NA,A1)", ERR()},
  });
}

TEST_F(Lookups, CellPointerReadsThePointerAndTheDataFileFromTheirSource) {
  setNumber("C4", 4);
  cellInfoSource.cellPointer = [] { return CellAddress{3, 4}; };
  cellInfoSource.dataFileName = [] { return std::string("BUDGET.WK1"); };
  expectFormulas({
      {"@CELLPOINTER(\"contents\")", R(4)},
      {"@CELLPOINTER(\"address\")", S("$C$4")},
      {"@CELLPOINTER(\"filename\")", S("BUDGET.WK1")},
  });
  sheet.defaultColumnWidth[2] = 12;
  cellInfoSource.windowNumber = [] { return 2; };
  EXPECT_EQ(formula("@CELLPOINTER(\"width\")"), I(12));   // the second window's default
  cellInfoSource = CellInfoSource{};
  EXPECT_EQ(formula("@CELLPOINTER(\"address\")"), S("$A$1"));
  EXPECT_EQ(formula("@CELLPOINTER(\"width\")"), I(9));
}

}  // namespace
}  // namespace functionstest
