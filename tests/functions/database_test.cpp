// The database statistics over criteria ranges, the criteria compiler and
// the wildcard match.
#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula/program.h"
#include "function_fixture.h"
#include "functions/criteria.h"
#include "store/cellfunc.h"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::I;
using formulatest::L;
using formulatest::NA;
using formulatest::R;

// The table A1..C7 (NAME, SIZE, PRICE); A6 is missing, C5 blank.
class Database : public FunctionTest {
 public:
  void SetUp() override {
    FunctionTest::SetUp();
    setLabel("A1", "NAME"), setLabel("B1", "Size"), setLabel("C1", "PRICE");
    setLabel("A2", "Smith"), setNumber("B2", 3), setNumber("C2", 10);
    setLabel("A3", "small"), setNumber("B3", 7), setNumber("C3", 20.5);
    setLabel("A4", "Jones"), setNumber("B4", 1), setNumber("C4", 5);
    setLabel("A5", "Sm"), setNumber("B5", 3), place("C5", CellHeader(kKindReal | kValueEmpty));
    setNumber("B6", 9), setNumber("C6", 100);
    setLabel("A7", "X"), setNumber("B7", 2), setNumber("C7", 1);
  }

  // Criteria cells from E1 on: "name=..." labels, numbers, "" blank.
  struct Criterion {
    const char* cell;
    const char* label;     // nullptr: the number
    double number;
  };
  static void setCriteria(std::initializer_list<Criterion> cells) {
    for (const Criterion& c : cells) {
      if (c.label == nullptr)
        setNumber(c.cell, c.number);
      else if (*c.label == 0)
        place(c.cell, CellHeader(kKindStyledLabel | kValueEmpty));
      else
        setLabel(c.cell, c.label);
    }
  }
};

struct CriteriaCase {
  const char* what;
  const char* range;
  std::vector<Database::Criterion> cells;
  double sum;      // of PRICE
  int count;
};

TEST_F(Database, CriteriaSelectRecordsByNumberTextWildcardNegationOrAndAnd) {
  const std::vector<CriteriaCase> cases = {
      {"number", "E1..E2", {{"E1", "SIZE", 0}, {"E2", nullptr, 3}}, 10, 1},   // the blank C5 is passed over
      {"text, any case of the field name", "E1..E2", {{"E1", "name", 0}, {"E2", "Jones", 0}}, 5, 1},
      {"text in other case", "E1..E2", {{"E1", "NAME", 0}, {"E2", "jones", 0}}, 5, 1},
      {"wildcard *", "E1..E2", {{"E1", "NAME", 0}, {"E2", "SM*", 0}}, 30.5, 2},
      {"wildcard ?", "E1..E2", {{"E1", "NAME", 0}, {"E2", "J?NES", 0}}, 5, 1},
      {"a lone ?", "E1..E2", {{"E1", "NAME", 0}, {"E2", "?", 0}}, 1, 1},
      {"negated", "E1..E2", {{"E1", "NAME", 0}, {"E2", "~SM*", 0}}, 6, 2},   // not the missing name
      {"rows are alternatives", "E1..E3", {{"E1", "NAME", 0}, {"E2", "Jones", 0}, {"E3", "X", 0}}, 6, 2},
      {"cells of a row must all accept", "E1..F2",
       {{"E1", "NAME", 0}, {"F1", "SIZE", 0}, {"E2", "SM*", 0}, {"F2", nullptr, 3}}, 10, 1},
      {"a blank cell in a row", "E1..F2",
       {{"E1", "NAME", 0}, {"F1", "SIZE", 0}, {"E2", "SM*", 0}, {"F2", "", 0}}, 30.5, 2},
      {"a blank row adds nothing", "E1..E4",
       {{"E1", "NAME", 0}, {"E2", "Jones", 0}, {"E3", "", 0}, {"E4", "X", 0}}, 6, 2},
      {"a label that compiles as a formula", "E1..E2", {{"E1", "SIZE", 0}, {"E2", "+B2>2", 0}}, 130.5, 3},
      {"a formula label reaching other fields", "E1..E2",
       {{"E1", "SIZE", 0}, {"E2", "+C2<10#AND#B2<5", 0}}, 6, 2},
      {"no test selects every record", "E1..E2", {{"E1", "NAME", 0}, {"E2", "", 0}}, 136.5, 5},
  };
  for (const CriteriaCase& c : cases) {
    for (int row = 1; row <= 4; ++row)
      for (int column = 5; column <= 6; ++column)
        if (findCell(column, row)) {
          ASSERT_TRUE(deleteCells(column, row, column, row));
        }
    for (const Database::Criterion& cell : c.cells) setCriteria({cell});
    std::string range = c.range;
    EXPECT_EQ(formula("@DSUM(A1..C7,2," + range + ")"), R(c.sum)) << c.what;
    EXPECT_EQ(formula("@DCOUNT(A1..C7,2," + range + ")"), L(c.count)) << c.what;
  }
}

TEST_F(Database, StatisticsFieldAndRegisterErrors) {
  setCriteria({{"E1", "NAME", 0}, {"E2", "", 0}});
  setCriteria({{"G1", "COLOUR", 0}, {"G2", "red", 0}});
  setCriteria({{"H1", "NAME", 0}, {"H2", "nobody", 0}});
  setLabel("I2", "orphan");   // no field name above it
  expectFormulas({
      {"@DAVG(A1..C7,2,E1..E2)", R(136.5 / 5)},
      {"@DMIN(A1..C7,2,E1..E2)", R(1)},
      {"@DMAX(A1..C7,2,E1..E2)", R(100)},
      {"@DMAX(A1..C7,1,E1..E2)", R(9)},
      {"@DCOUNT(A1..C7,0,E1..E2)", L(5)},   // labels count; the missing name does not
      {"@DVAR(A1..C7,1,E1..E2)", formula("@VAR(B2..B7)")},
      {"@DSTD(A1..C7,1,E1..E2)", formula("@STD(B2..B7)")},
      {"@DAVG(A1..C7,2,H1..H2)", ERR()},    // nothing selected
      {"@DSUM(A1..C7,2,H1..H2)", R(0)},
      {"@DCOUNT(A1..C7,2,H1..H2)", L(0)},
      {"@DSUM(A1..C7,2,G1..G2)", ERR()},    // a field the table does not have
      {"@DSUM(A1..C7,2,I1..I2)", ERR()},    // a criteria cell without a field name
      {"@DSUM(A1..C7,3,E1..E2)", ERR()},
      {"@DSUM(A1..C7,-1,E1..E2)", ERR()},
      {"@DSUM(A1..C7,@NA,E1..E2)", NA()},
      {"@DSUM(A1..C7,\"1\",E1..E2)", ERR()},
      {"@DSUM(A1..C7,1.5,E1..E2)+1", R(26)},   // the field is truncated
  });
  // Nothing of the calls is left behind: the buffer and register 2.
  EXPECT_EQ(runtimeCode.fill, 0);
  EXPECT_LT(evaluator.rangeRegister[2].firstColumn, 1);
}

// A formula cell as criteria: its own code, with references into the
// table read relative to the record under test, and references outside
// the table staying where they are.
TEST_F(Database, FormulaCriteriaCellsUseTheirCodeRelativeToTheRecord) {
  setNumber("H1", 4);   // outside the table: the same for every record
  setLabel("E1", "SIZE");
  setFormulaCell("E2");
  setFormulaCell("F2");
  setLabel("F1", "PRICE");
  std::vector<uint8_t> greater, cheap;
  int at = 0;
  ASSERT_TRUE(compileText("+B2>H1", &greater, &at));
  ASSERT_TRUE(compileText("@ISNUMBER(C2)#AND#C2<50", &cheap, &at));
  auto unit = [](int column, int row, std::vector<uint8_t> code) {
    code.resize(code.size() - 2);   // the unit's expression has no 508
    std::vector<uint8_t> u = {uint8_t(kOpRealUnit), uint8_t(kOpRealUnit >> 8), uint8_t(column - 1),
                              uint8_t(row), uint8_t(row >> 8), uint8_t(code.size()), uint8_t(code.size() >> 8)};
    u.insert(u.end(), code.begin(), code.end());
    return FormulaRecord{int16_t(column), int16_t(row), u};
  };
  ASSERT_EQ(build({unit(5, 2, greater), unit(6, 2, cheap)}).result, BuildResult::kBuilt);
  ASSERT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);   // resolves the references too
  expectFormulas({
      {"@DSUM(A1..C7,2,E1..E2)", R(120.5)},     // sizes 7 and 9
      {"@DSUM(A1..C7,2,E1..F2)", R(20.5)},      // and a price below 50
      {"@DCOUNT(A1..C7,1,F1..F2)", L(5)},   // a blank price reads as the number 0
  });
  setNumber("H1", 0);
  EXPECT_EQ(formula("@DCOUNT(A1..C7,1,E1..E2)"), L(6));
}

// A statistic computed by a formula unit during a recalculation, where
// the criteria run nested inside the unit's own run.
TEST_F(Database, StatisticsInsideARecalculation) {
  setCriteria({{"E1", "NAME", 0}, {"E2", "SM*", 0}});
  EXPECT_EQ(unitResult("Int 2 Range2 A1..C7 Range3 E1..E2 @DSUM Int 1 Add", false), R(31.5));
  EXPECT_EQ(unitResult("Int 2 Range2 A1..C7 Range3 E1..E2 @DSUM", true), L(31));   // 30.5 rounded, as integer units do
}

// A criteria formula may ask for a statistic itself, once; one more level
// of criteria does not compile, so criteria that refer to themselves end
// after two levels. The inner table J1..K4 is no range inside the outer
// input, so it stays where it is for every record.
TEST_F(Database, CriteriaNestOneLevel) {
  setCriteria({{"J1", "N", 0}, {"J2", nullptr, 1}, {"J3", nullptr, 2}, {"J4", nullptr, 3}});
  setCriteria({{"H1", "N", 0}, {"H2", nullptr, 2}});
  setCriteria({{"E1", "SIZE", 0}, {"E2", "@DCOUNT(J1..K4,0,H1..H2)>0", 0}});   // every record
  EXPECT_EQ(formula("@DSUM(A1..C7,1,E1..E2)"), R(25));
  // Level 2 refuses its criteria, so its ERR selects every record at
  // level 1, whose count is no ERR: level 0 selects nothing.
  setCriteria({{"L1", "N", 0}, {"L2", "@ISERR(@DCOUNT(J1..K4,0,L1..L2))", 0}});
  EXPECT_EQ(formula("@DCOUNT(J1..J4,0,L1..L2)"), L(0));
  EXPECT_EQ(runtimeCode.fill, 0);
  EXPECT_EQ(valueStack.level, 0);
}

TEST(Wildcard, PatternsAgainstFields) {
  struct Row {
    const char* field;
    const char* pattern;
    bool match;
  };
  const Row rows[] = {
      {"smith", "SM*", true},   {"Sm", "SM*", true},      {"S", "SM*", false},     {"xsm", "SM*", false},
      {"a", "?", true},         {"ab", "?", false},       {"", "?", false},        {"", "*", false},
      {"abc", "", false},       {"abc", "A?C", true},     {"abcd", "A?C", false},  {"abc", "ABC", true},
      {"abc", "~ABC", false},   {"abd", "~ABC", true},    {"", "~ABC", false},     {"ab", "~*", false},
      {"a*c", "A*", true},      {"abc", "*", true},       {"abc", "~", true},      {"~x", "~~X", false},
  };
  for (const Row& r : rows) EXPECT_EQ(wildcardMatch(r.field, r.pattern), r.match) << r.field << " / " << r.pattern;
}

TEST_F(Database, CriteriaStepThroughRecordsBothWaysForTheQuery) {
  setCriteria({{"E1", "NAME", 0}, {"E2", "SM*", 0}, {"E3", "X", 0}});
  evaluator.rangeRegister[2] = CellRange{1, 1, 3, 7};
  evaluator.rangeRegister[3] = CellRange{5, 1, 5, 3};
  ASSERT_TRUE(compileCriteria());
  EXPECT_EQ(criteriaRecordCount(), 6);
  std::vector<int> forward;
  criteriaSearch.step = 1;
  while (nextMatchingRecord()) forward.push_back(evaluator.currentRecordOffset);
  EXPECT_EQ(forward, (std::vector<int>{0, 1, 3, 5}));
  EXPECT_TRUE(criteriaSearch.ended);
  std::vector<int> backward;
  criteriaSearch.step = -1;
  criteriaSearch.ended = false;
  evaluator.currentRecordOffset = 6;
  while (nextMatchingRecord()) backward.push_back(evaluator.currentRecordOffset);
  EXPECT_EQ(backward, (std::vector<int>{5, 3, 1, 0}));
  EXPECT_TRUE(matchesCriteria(2) == false && matchesCriteria(3));
  runtimeCode.fill = 0;

  // A criteria cell whose field the table lacks fails with the flag set.
  setCriteria({{"E1", "WEIGHT", 0}});
  EXPECT_FALSE(compileCriteria());
  EXPECT_NE(sharedErrorFlag, 0);
  EXPECT_EQ(runtimeCode.fill, 0);
}

}  // namespace
}  // namespace functionstest
