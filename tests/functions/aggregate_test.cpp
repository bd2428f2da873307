// The aggregates over cells, ranges and values: what each step counts,
// the NA and ERR rules, empty ranges, and the finished kinds.
#include <cmath>

#include "function_fixture.h"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::I;
using formulatest::L;
using formulatest::NA;
using formulatest::R;

// Adds two ways to put a cell in place without a number: blank gives the empty state, marker gives
// the NA or ERR state. Both use the real kind, so a test that needs a blank differs from one that
// needs a missing cell, which is simply never placed.
class Aggregates : public FunctionTest {
 public:
  static void blank(const char* name) { place(name, CellHeader(kKindReal | kValueEmpty)); }
  static void marker(const char* name, ValueState state) { place(name, CellHeader(kKindReal | state)); }
};

// Column A: three numbers, one label, two blanks.
TEST_F(Aggregates, RangesCountLabelsButNotBlanks) {
  setLongCell("A1", 4);
  setNumber("A2", 2.5);
  setLabel("A3", "x");
  blank("A4");
  setLongCell("A5", 6);
  blank("A6");
  // The label is worth 0 but still counts: 4 + 2.5 + 0 + 6 = 12.5 over 4 cells, so the average is
  // 3.125 and not 12.5 / 3. One real among the cells makes MIN and MAX real, even where a long
  // wins, as 4 does over 2.5 in A1..A2.
  expectAll({
      {"SumAccumulator Range A1..A6 CountRange @COUNT", L(4)},
      {"SumAccumulator Range A1..A6 SumRange @SUM", R(12.5)},
      {"SumAccumulator Range A1..A6 SumRange @AVG", R(12.5 / 4)},
      {"MinAccumulator Range A1..A6 MinRange @MIN", R(0)},     // the label offers 0
      {"MaxAccumulator Range A1..A6 MaxRange @MAX", R(6)},     // long and real: a real
      {"MaxAccumulator Range A1..A2 MaxRange @MAX", R(4)},
      {"MinAccumulator Range A4..A6 MinRange @MIN", L(6)},     // blanks skipped
      {"MinAccumulator Range A1..A1 MinRange @MIN", L(4)},
      {"MinAccumulator Range A2..A2 MinRange @MIN", R(2.5)},
  });
}

// B1 and B2 are blank and B3 is missing, while Z1..Z9 holds no cell at all. With nothing to count,
// SUM and COUNT give 0 and the others ERR. A single label is enough to avoid that: its average is
// 0 / 1.
TEST_F(Aggregates, EmptyRangesAndLabelOnlyRanges) {
  blank("B1");
  blank("B2");
  setLabel("C2", "x");
  expectAll({
      {"SumAccumulator Range B1..B3 SumRange @SUM", R(0)},
      {"SumAccumulator Range B1..B3 CountRange @COUNT", L(0)},
      {"SumAccumulator Range B1..B3 SumRange @AVG", ERR()},
      {"SumAccumulator Range B1..B3 VarRange @VAR", ERR()},
      {"MinAccumulator Range B1..B3 MinRange @MIN", ERR()},
      {"MaxAccumulator Range Z1..Z9 MaxRange @MAX", ERR()},
      {"SumAccumulator Range C1..C3 SumRange @AVG", R(0)},
      {"MinAccumulator Range C1..C3 MinRange @MIN", L(0)},
  });
}

TEST_F(Aggregates, NamedCellsAndValues) {
  setLongCell("A1", 5);
  blank("A2");
  // Summing by name passes over the blank A2 and the missing A9, so the count stays 1, whereas MIN
  // takes both as 0. Strings count as values and offer 0, which is why 'x' beats -3 in MAX. The
  // last case is won by an Int, yet is real because -2.5 was met too.
  expectAll({
      {"SumAccumulator Int 1 SumValue Real 0.5 SumValue @SUM", R(1.5)},
      {"SumAccumulator Int 1 SumValue Long 70000 SumValue @SUM", L(70001)},
      {"SumAccumulator SumCell A1 SumCell A2 SumCell A9 @SUM", L(5)},
      {"SumAccumulator SumCell A1 SumCell A2 SumCell A9 @COUNT", L(1)},
      {"SumAccumulator Str 'x' CountValue Int 3 CountValue @COUNT", L(2)},
      // A missing or blank named cell is offered as 0.
      {"MinAccumulator MinCell A9 Int 5 MinValue @MIN", L(0)},
      {"MinAccumulator MinCell A2 MinCell A1 @MIN", L(0)},
      {"MaxAccumulator Real -2.5 MaxValue Int -3 MaxValue @MAX", R(-2.5)},
      {"MaxAccumulator Str 'x' MaxValue Int -3 MaxValue @MAX", L(0)},
      {"MinAccumulator Real -2.5 MinValue Int -3 MinValue @MIN", R(-3)},
  });
}

TEST_F(Aggregates, NaAndErrDecideTheResultErrFirst) {
  setLongCell("A1", 1);
  marker("A2", kValueNa);
  marker("A3", kValueErr);
  // The order in which the markers are met does not matter: ERR wins both before and after NA. A
  // plain sum, variance or minimum that meets only NA gives NA.
  expectAll({
      {"SumAccumulator Range A1..A1 SumRange @NA SumValue @SUM", NA()},
      {"SumAccumulator @ERR SumValue @NA SumValue @SUM", ERR()},
      {"SumAccumulator @NA SumValue @ERR SumValue @AVG", ERR()},
      {"SumAccumulator Range A1..A2 SumRange @SUM", NA()},
      {"SumAccumulator Range A1..A3 SumRange @SUM", ERR()},
      {"SumAccumulator Range A1..A2 VarRange @STD", NA()},
      {"MinAccumulator Range A1..A2 MinRange @MIN", NA()},
      {"MaxAccumulator MaxCell A3 MaxCell A2 @MAX", ERR()},
      // Counting counts them, and an ERR met makes the count ERR.
      {"SumAccumulator Range A1..A2 CountRange @COUNT", L(2)},
      {"SumAccumulator @NA CountValue Int 7 CountValue @COUNT", L(2)},
      {"SumAccumulator Range A1..A3 CountRange @COUNT", ERR()},
      {"SumAccumulator @NA CountValue @ERR CountValue @COUNT", ERR()},
      {"SumAccumulator CountCell A3 CountCell A1 @COUNT", ERR()},
      // A reference to a deleted row is ERR.
      {"SumAccumulator SumCell A32001 @SUM", ERR()},
  });
}

// Works out (n * sum of squares - square of the sum) / n². For 1, 2, 3, 4 that is (4 * 30 - 10 *
// 10) / 16 = 1.25. The list must not be empty, or 0 / 0 gives a NaN that the test for a negative
// value lets through.
double populationVariance(std::initializer_list<double> values) {
  double n = 0, sum = 0, squares = 0;
  for (double v : values) {
    n += 1;
    sum += v;
    squares += v * v;
  }
  double v = (n * squares - sum * sum) / (n * n);
  // Rounding can leave equal values with a difference just below zero, which would be no valid
  // variance and would make a square root fail.
  return v < 0 ? 0 : v;
}

TEST_F(Aggregates, VarianceIsThePopulationVariance) {
  setLongCell("D1", 1);
  setLongCell("D2", 2);
  setLongCell("D3", 3);
  setLongCell("D4", 4);
  setNumber("E1", 0.1);
  setNumber("E2", 0.2);
  setNumber("E3", 0.3);
  // The label enters the variance as a 0, hence the fourth value in the expected list below.
  setLabel("E4", "x");
  for (const char* row : {"F1", "F2", "F3"}) setNumber(row, 0.1);
  expectAll({
      {"SumAccumulator Range D1..D4 VarRange @VAR", R(1.25)},
      {"SumAccumulator Range D1..D4 VarRange @STD", R(std::sqrt(1.25))},
      {"SumAccumulator Range E1..E4 VarRange @VAR", R(populationVariance({0.1, 0.2, 0.3, 0}))},
      {"SumAccumulator Range F1..F3 VarRange @VAR", R(populationVariance({0.1, 0.1, 0.1}))},
      {"SumAccumulator Int 2 VarValue Real 4.5 VarValue VarCell D4 @VAR",
       R(populationVariance({2, 4.5, 4}))},
  });
}

TEST_F(Aggregates, LongOverflowMovesIntoTheRealPart) {
  setLongCell("A1", 2147483647);
  setLongCell("A2", 1);
  setLongCell("A3", -2147483647);
  // 2147483647 is the largest 32-bit signed long, so adding 1 has to continue in a real. In A1..A3
  // the total comes back to 1, which would fit a long again, but the result stays real.
  expectAll({
      {"SumAccumulator Range A1..A2 SumRange @SUM", R(2147483648.0)},
      {"SumAccumulator Range A1..A3 SumRange @SUM", R(1)},
      {"SumAccumulator Range A1..A1 SumRange Range A3..A3 SumRange @SUM", R(0)},   // the longs cancel out
  });
}

TEST_F(Aggregates, ARunOfEqualLabelsCountsOncePerRowInsideTheRange) {
  // setCellText takes no cell name, so it has to follow the place call for the cell it fills.
  place("A1", kKindPlainLabel);
  ASSERT_TRUE(setCellText("same", 5));   // rows 1..5
  setLongCell("A7", 1);
  // Rows 1 to 5 give five labels and A7 one number, so the count is 6. Starting at A3 cuts the run
  // to rows 3 to 5, which leaves 3 + 1 = 4.
  expectAll({
      {"SumAccumulator Range A1..A9 CountRange @COUNT", L(6)},
      {"SumAccumulator Range A3..A9 CountRange @COUNT", L(4)},
      {"SumAccumulator Range A3..A4 SumRange @AVG", R(0)},
      {"MinAccumulator Range A2..A9 MinRange @MIN", L(0)},
  });
}

TEST_F(Aggregates, RangesGoColumnByColumnOverBothCornerOrders) {
  setLongCell("A1", 1);
  setLongCell("B2", 20);
  setNumber("C3", 0.5);
  // Both references name the block A1..C3 by different corners, so each must reach all three
  // cells: 1 + 20 + 0.5 = 21.5. The maximum 20 is real because of the 0.5 in C3.
  expectAll({
      {"SumAccumulator Range C3..A1 SumRange @SUM", R(21.5)},
      {"MaxAccumulator Range A3..C1 MaxRange @MAX", R(20)},
  });
}

TEST_F(Aggregates, BadRegistersAndMismatchedAccumulatorsGiveErr) {
  // With a number in A1 the range is not empty, so an ERR below comes from the bad name or the
  // wrong accumulator and not from the empty-range rule.
  setLongCell("A1", 1);
  expectAll({
      {"SumAccumulator Str 'NOSUCHNAME' RangeFromText SumRange @SUM", ERR()},
      {"SumAccumulator Str 'NOSUCHNAME' RangeFromText CountRange @COUNT", ERR()},
      {"SumAccumulator Range A1..A1 SumRange @MIN", ERR()},
      {"MaxAccumulator Range A1..A1 MaxRange @SUM", ERR()},
      {"SumAccumulator Range A1..A1 MaxRange @MAX", ERR()},
      {"Int 5 Range A1..A1 SumRange @SUM", ERR()},
  });
}

TEST_F(Aggregates, IntegerModeUnitsFinishAsLongs) {
  setLongCell("A1", 1);
  setLongCell("A2", 2);
  setNumber("A3", 2.5);
  // Results are rounded to the nearest long, halves upwards here: the average 1.5 becomes 2 and
  // the maximum 2.5 becomes 3, while the variance 0.25 becomes 0. An empty average is still ERR.
  expectAllInIntegerMode({
      {"SumAccumulator Range A1..A2 SumRange @AVG", L(2)},
      {"SumAccumulator Range A1..A3 SumRange @SUM", L(6)},
      {"SumAccumulator Range A1..A2 SumRange @COUNT", L(2)},
      {"MaxAccumulator Range A1..A3 MaxRange @MAX", L(3)},
      {"SumAccumulator Range A1..A2 VarRange @VAR", L(0)},
      {"SumAccumulator Range A9..A9 SumRange @AVG", ERR()},
  });
}

}  // namespace
}  // namespace functionstest
