// Formulas: their recalculation order, integer or real arithmetic, and
// the units they become.
#include "talyxc_fixture.h"

#include "formula/code.h"

namespace {

using talyxctest::compileText;
using talyxctest::formulaAt;
using talyxctest::formulaOrder;
using talyxctest::problems;

// Small application sources are compiled in memory and the formula records that come out are
// examined. A parameterised test splices its case, a [cells] table or a single formula, into a
// source text; the result is then checked for the order of the formula list, for the header word
// at the start of a unit, or for the message of a refusal. Further tests pin the exact bytes of a
// unit and call the functions of the engine's primitive table by name. The tests hand no results
// to one another, so their order does not matter.
struct OrderCase {
  const char* name;
  const char* cells;      // the [cells] table
  const char* order;      // the formula list, in order
  const char* warning;    // a part of the one warning, or "" for none
};

class RecalculationOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RecalculationOrder, PutsWhatIsReadFirst) {
  const OrderCase& c = GetParam();
  // The table header goes in front of the case's text, so a case can open another table after its
  // cells, as ThroughAName does with [names].
  auto compiled = compileText(std::string("[cells]\n") + c.cells);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  EXPECT_EQ(formulaOrder(compiled.description), c.order);
  if (*c.warning == '\0') {
    EXPECT_TRUE(compiled.warnings.empty()) << problems(compiled.warnings);
  } else {
    // The count is asserted before the first warning is indexed. The case holds only a part of the
    // message, so a cycle must give one warning for the whole loop, not one per cell.
    ASSERT_EQ(compiled.warnings.size(), 1u) << problems(compiled.warnings);
    EXPECT_NE(compiled.warnings[0].message.find(c.warning), std::string::npos) << compiled.warnings[0].message;
  }
}

// In Diamond, E1 holds no formula, so D1 comes first; B1 and C1 are then both ready and go in
// store order, and A1 is last. In CycleBehindAChain, B1 reads no formula and goes first; C1 and D1
// read each other, so the loop is opened at C1, after which A1 and D1 are both ready and store
// order puts A1 ahead. A1 only reads the loop and must not be named in the warning. The semicolon
// in SelfReference's warning likewise proves that the list ends before A2.
INSTANTIATE_TEST_SUITE_P(
    Talyxc, RecalculationOrder,
    ::testing::Values(
        // Independent formulas go in store order: column by column, each from the top.
        OrderCase{"StoreOrder", "B2 = \"@TRUE\"\nA5 = \"@FALSE\"\nA1 = \"@PI\"\n", "A1 A5 B2", ""},
        OrderCase{"Chain", "A1 = \"+A2+1\"\nA2 = \"+A3+1\"\nA3 = \"+C9\"\n", "A3 A2 A1", ""},
        OrderCase{"Diamond", "A1 = \"+B1+C1\"\nB1 = \"+D1*2\"\nC1 = \"+D1*3\"\nD1 = \"+E1\"\n", "D1 B1 C1 A1", ""},
        OrderCase{"ThroughARange", "A1 = \"@SUM(B1..B3)\"\nB2 = \"+C1\"\nC1 = \"+Z1\"\n", "C1 B2 A1", ""},
        OrderCase{"ThroughAName", "A1 = \"@SUM(PARTS)\"\nB3 = \"+Z1\"\n[names]\nPARTS = \"B1..B5\"\n", "B3 A1", ""},
        OrderCase{"TwoCycle", "A1 = \"+B1+1\"\nB1 = \"+A1+1\"\nC1 = \"+B1\"\n", "A1 B1 C1",
                  "circular reference: A1, B1; evaluated in the order that starts at A1"},
        OrderCase{"SelfReference", "A1 = \"+A1+1\"\nA2 = \"+A1\"\n", "A1 A2", "circular reference: A1;"},
        OrderCase{"CycleBehindAChain", "A1 = \"+C1\"\nC1 = \"+D1\"\nD1 = \"+C1+B1\"\nB1 = \"+Z9\"\n", "B1 C1 A1 D1",
                  "circular reference: C1, D1"}),
    [](const auto& test) { return std::string(test.param.name); });

// The formula is spliced between double quotes in the source, so a quote inside it needs a
// backslash there, which is why the text case is escaped twice in C++.
struct ArithmeticCase {
  const char* formula;   // in C1
  bool integer;          // header 258
};

class UnitArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

// A1 is an input cell (it may receive a real), A2 an integer formula, A3
// a real formula, A4 a protected label.
TEST_P(UnitArithmetic, IsIntegerOnlyWhereTheResultCannotChange) {
  const ArithmeticCase& c = GetParam();
  auto compiled = compileText(std::string("[cells]\nA1 = { value = 5, input = true }\nA2 = \"+2*3\"\n"
                                          "A3 = \"+1/2\"\nA4 = \"'text\"\nC1 = \"") +
                              c.formula + "\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const FormulaRecord* f = formulaAt(compiled.description, "C1");
  // The lookup returns null when C1 became no formula, so the test must stop before the pointer is
  // used.
  ASSERT_NE(f, nullptr);
  // The first two bytes of a unit are its header word, and that word alone tells integer from real
  // arithmetic.
  EXPECT_EQ(readWord(f->code.data()), c.integer ? kOpIntUnit : kOpRealUnit) << c.formula;
}

// Overflow counts on the result, not on the operands: 2000000000 fits a signed 32-bit integer,
// whose limit is 2147483647, but the sum 4000000000 does not, nor does 65536*65536 = 4294967296.
// @SUM is expected to be real even over A2 alone, which is an integer formula.
INSTANTIATE_TEST_SUITE_P(Talyxc, UnitArithmetic,
                         ::testing::Values(ArithmeticCase{"+1+2", true}, ArithmeticCase{"+A2*4-1", true},
                                           ArithmeticCase{"+A2>3#AND#A2<9", true},
                                           ArithmeticCase{"@IF(A2>1,A2,0)", true}, ArithmeticCase{"+A4&\\\"!\\\"", true},
                                           ArithmeticCase{"@LENGTH(A4)", true},
                                           // Inputs may hold reals, which integer units round.
                                           ArithmeticCase{"+A1+1", false}, ArithmeticCase{"+A3", false},
                                           // Division truncates and powers go through reals in integer units.
                                           ArithmeticCase{"+A2/2", false}, ArithmeticCase{"+A2^2", false},
                                           ArithmeticCase{"+2.5*1", false}, ArithmeticCase{"@SUM(A2..A2)", false},
                                           // Past 32 bits an integer unit gives ERR where a real one goes on.
                                           ArithmeticCase{"+2000000000+2000000000", false},
                                           ArithmeticCase{"+65536*65536", false}, ArithmeticCase{"@PI", false}));

// The arithmetic field overrides the choice in both directions: +1+2 would be an integer unit by
// itself and is made real, while a division, which would be real, is made integer.
TEST(TalyxcFormula, AnAuthorMayFixTheArithmetic) {
  auto compiled = compileText(
      "[cells]\nA1 = { formula = \"+1+2\", arithmetic = \"real\" }\nA2 = { formula = \"+B9/2\", arithmetic = "
      "\"integer\" }\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  EXPECT_EQ(readWord(formulaAt(compiled.description, "A1")->code.data()), kOpRealUnit);
  EXPECT_EQ(readWord(formulaAt(compiled.description, "A2")->code.data()), kOpIntUnit);
}

// Words are stored low byte first. In the expected bytes 1,3,0 is the target B3, with the column
// counted from 0 and the row from 1. The first 11 is the length of the code behind the flags word:
// 5 bytes for CELL A1, 4 for INT 2 and 2 for the operator, whose own code is the second 11.
TEST(TalyxcFormula, UnitsCarryTheirTargetAndTheParsersCode) {
  auto compiled = compileText("[cells]\nB3 = \"+A1*2\"\nC4 = \"+B3\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const FormulaRecord* f = formulaAt(compiled.description, "B3");
  ASSERT_NE(f, nullptr);
  // Header, target B3, flags with the length, then CELL A1, INT 2, "*"
  // without the parser's final 508.
  std::vector<uint8_t> expected = {1, 1, 1, 3, 0, 11, 0, 1, 0, 0, 1, 0, 5, 0, 2, 0, 11, 0};
  EXPECT_EQ(f->code, expected);
  // A single reference takes the unit's short form.
  const FormulaRecord* g = formulaAt(compiled.description, "C4");
  ASSERT_NE(g, nullptr);
  // Header 2, target 3, flags 2 and a cell of 3 bytes make 10. The size is asserted first because
  // the reads below go up to the last byte.
  ASSERT_EQ(g->code.size(), 10u);
  // The length is 3, not 5: the short form marks the reference in the flags word and leaves out
  // the CELL code in front of the cell.
  EXPECT_EQ(readWord(g->code.data() + 5), kUnitSingleReference | 3);
  // The cell comes back with its column counted from 1, so B is 2 although the byte in the unit is
  // 1.
  EXPECT_EQ(readCodeCell(g->code.data() + 7).column, 2);
  EXPECT_EQ(readCodeCell(g->code.data() + 7).row, 3);
}

// The used area ends at column D, so E1 is one column too far. The message has to name the cell
// that holds the formula.
TEST(TalyxcFormula, AReferenceOutsideTheUsedAreaIsRefused) {
  auto compiled = compileText("[worksheet]\nused_area = \"D20\"\n[cells]\nA1 = \"+E1\"\n");
  ASSERT_FALSE(compiled.ok);
  ASSERT_EQ(compiled.errors.size(), 1u);
  EXPECT_NE(compiled.errors[0].message.find("bad formula in A1"), std::string::npos) << compiled.errors[0].message;
}

// A refused formula says where and what was expected there.
struct RefusalCase {
  const char* formula;   // in cell A1; the worksheet's used area is D20
  const char* says;
};

class FormulaRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FormulaRefusals, SayWhatWasExpected) {
  const RefusalCase& c = GetParam();
  // The formula stands in single quotes, a TOML literal string, so cases with double quotes need
  // no escaping. BOX is defined so that +BOX+E1 gets past the name and fails at E1.
  auto compiled = compileText(std::string("[worksheet]\nused_area = \"D20\"\n[names]\nBOX = \"A1..B2\"\n") +
                              "[cells]\nA1 = '" + c.formula + "'\n");
  ASSERT_FALSE(compiled.ok);
  // One fault must give one error; a parser that carried on and reported what follows from it
  // would fail here.
  ASSERT_EQ(compiled.errors.size(), 1u) << problems(compiled.errors);
  EXPECT_NE(compiled.errors[0].message.find(c.says), std::string::npos) << compiled.errors[0].message;
}

// Characters count from 1, and the place is often the last character read when the fault shows,
// not the first of the faulty part: in @SUM(CRATE) the name fills characters 6 to 10 and 10 is
// reported, and in (1)(2) it is the final parenthesis at 6. The cases are named by index because
// formulas hold characters that a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Talyxc, FormulaRefusals,
    ::testing::Values(RefusalCase{"+B1*", "at character 4: an operand"},
                      RefusalCase{"@SUM(1,)", "at character 8: an operand"},
                      RefusalCase{"(1)(2)", "at character 6: an operator was expected"},
                      RefusalCase{"+(1+2", "at character 5: a closing parenthesis was expected"},
                      RefusalCase{"1+2)", "at character 4: this closing parenthesis has no opening one"},
                      RefusalCase{"+1,2", "at character 3: an argument separator outside"},
                      RefusalCase{"@IF(1,2)", "at character 8: the function has too few or too many arguments"},
                      RefusalCase{"@ROWS(5)", "at character 8: the function takes a range"},
                      RefusalCase{"@NOSUCH(1)", "at character 7: an unknown function name"},
                      RefusalCase{"@SUM", "at character 4: the function's arguments in parentheses"},
                      RefusalCase{"@PI(1)", "at character 3: the function takes no arguments"},
                      RefusalCase{"@SUM(CRATE)", "at character 10: an unknown range name"},
                      RefusalCase{"+BOX+E1", "at character 7: a reference outside the used area"},
                      RefusalCase{"+1+#XOR#2", "at character 4: \"#\" starts no logical operator"},
                      RefusalCase{"+\"abc", "at character 5: the text has no closing quote"}),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

// Every @function of the engine's name table, and an add-in the source
// declares, compiles: each is called with as many arguments as it takes,
// a range wherever the call loads a range register.
TEST(TalyxcFormula, EveryFunctionNameCompiles) {
  std::string source = "[addins]\n\"@SPREAD\" = 160\n[cells]\n";
  // Raised before each use, so the formulas fill C1, C2 and so on, and at the end it is also their
  // number.
  int row = 0;
  for (int code = 0; code < kPrimitiveCount; ++code) {
    const PrimitiveInfo& p = primitiveInfo(code);
    // Entries whose names do not start with "@" cannot be called from a formula; kOpApp and the
    // kEmpty family are passed over as well.
    if (p.name[0] != '@' || code == kOpApp || p.family == Family::kEmpty) continue;
    std::string call = p.name;
    if (p.parseArgs != 0) {
      // A parseArgs of 255 stands for a variable number of arguments, for which one is enough
      // here, except that kOpChoose is given three.
      int count = code == kOpChoose ? 3 : p.parseArgs == 255 ? 1 : p.parseArgs;
      ArgLayout layout = argumentLayout(p.argOrder);
      call += "(";
      for (int a = 0; a < count; ++a) {
        // Functions with a variable number of arguments get a range, apart from kOpChoose; for the
        // others the layout decides, argument by argument.
        bool range = p.parseArgs == 255 && code != kOpChoose;
        for (int s = 0; s < layout.count; ++s)
          if (layout.steps[s].argument == a && layout.steps[s].rangeRegister != 0) range = true;
        // kOpIndirect needs a text that names a cell, so it gets a quoted A1, escaped for the
        // source string. The ranges stay within columns A and B, so no formula in column C reads
        // another and no cycle arises.
        call += (a > 0 ? "," : "") + std::string(code == kOpIndirect ? "\\\"A1\\\"" : range ? "A1..B3" : "1");
      }
      call += ")";
    }
    source += "C" + std::to_string(++row) + " = \"" + call + "\"\n";
  }
  // The add-in is declared as @SPREAD and called as @Spread, so this also needs names to match
  // without regard to case.
  source += "C" + std::to_string(++row) + " = \"@Spread(A1..A3,2)\"\n";
  auto compiled = compileText(source);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors) << source;
  EXPECT_EQ(compiled.description.formulas.size(), size_t(row));
  // Guards the loop itself: if the table shrank or the filter skipped too much, the checks above
  // would still pass with few formulas.
  EXPECT_GT(row, 90);
}

}  // namespace
