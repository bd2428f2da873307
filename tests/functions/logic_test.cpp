// The truth constants, the kind tests, and "@APP" reaching add-in routines.
#include <cstring>
#include <vector>

#include "function_fixture.h"
#include "functions/addins.h"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::I;
using formulatest::L;
using formulatest::NA;
using formulatest::R;

using LogicFunctions = FunctionTest;

// The kind tests answer 1 or 0 for every argument here, NA and ERR included, where most functions
// would hand those two on. NA and ERR both count as numbers, and the string '12' does not, since
// its text is not read as a number.
TEST_F(LogicFunctions, KindTestsLookAtTheArgumentUnconverted) {
  expectAll({
      {"@TRUE", I(1)},
      {"@FALSE", I(0)},
      {"@NA @ISNA", I(1)},
      {"@ERR @ISNA", I(0)},
      {"Int 0 @ISNA", I(0)},
      {"@ERR @ISERR", I(1)},
      {"@NA @ISERR", I(0)},
      {"Str '' @ISERR", I(0)},
      {"Int 1 @ISNUMBER", I(1)},
      {"Long 70000 @ISNUMBER", I(1)},
      {"Real 0.5 @ISNUMBER", I(1)},
      {"@NA @ISNUMBER", I(1)},
      {"@ERR @ISNUMBER", I(1)},
      {"Str '12' @ISNUMBER", I(0)},
      {"Str '' @ISSTRING", I(1)},
      {"Int 1 @ISSTRING", I(0)},
      {"@NA @ISSTRING", I(0)},
  });
}

// A3 is placed from a header alone: kind real with the NA value mark, so the result shows that a
// cell's NA reaches the test unconverted.
TEST_F(LogicFunctions, KindTestsReadCells) {
  setLabel("A1", "text");
  setNumber("A2", 2.5);
  place("A3", CellHeader(kKindReal | kValueNa));
  expectAll({
      {"Cell A1 @ISSTRING", I(1)},
      {"Cell A2 @ISNUMBER", I(1)},
      {"Cell A3 @ISNA", I(1)},
      {"Cell A9 @ISNUMBER", I(1)},   // a missing cell reads as 0
  });
}

// ---------------------------------------------------------------------------
// "@APP" with add-in selectors

struct AddInCall {
  int reason = 0;
  int number = 0;
  // Counts the calls since SetUp.
  int calls = 0;
};
// A routine is handed only its reason and number and returns nothing, so what it saw is left here
// for the test to read.
AddInCall lastCall;

// Adds its two arguments, which it finds on the stack below its result.
void addTwo(int reason, int number) {
  // The old count is read before the assignment replaces the record, so the calls add up.
  lastCall = {reason, number, lastCall.calls + 1};
  // The first argument lies one below the top. Both must be read before the push, which moves the
  // top; an argument that is not an integer counts as 0.
  double a = stackAt(valueStack.level - 1).kind == ValueKind::kInteger ? stackAt(valueStack.level - 1).integer : 0;
  double b = stackTop().kind == ValueKind::kInteger ? stackTop().integer : 0;
  pushReal(a + b);
}
void leavesNothing(int, int) {}
// With leavesNothing, covers both sides of the rule that a routine leaves exactly one result.
void leavesTwo(int, int) {
  pushInteger(1);
  pushInteger(2);
}

class AddInCalls : public FunctionTest {
 public:
  // The base fixture installs the functions first; the add-in records are then declared on top of
  // them.
  void SetUp() override {
    FunctionTest::SetUp();
    lastCall = {};
    // The zero fill also ends the names, because declare copies them without their terminator.
    std::vector<uint8_t> records(3 * kAddInRecordBytes, 0);
    declare(records, 0, 160, "@SPREAD(");
    declare(records, 1, 161, "@IDLE");
    declare(records, 2, 162, "@BROKEN");
    loadAddIns(records.data(), 3);
  }
  void TearDown() override {
    clearAddIns();
    FunctionTest::TearDown();
  }
  // The selector goes into byte 0 and the name follows it. Nothing checks the length, so a name
  // must fit into kAddInRecordBytes - 1 bytes.
  static void declare(std::vector<uint8_t>& records, int index, int number, const char* name) {
    uint8_t* record = records.data() + index * kAddInRecordBytes;
    record[0] = uint8_t(number);
    std::memcpy(record + 1, name, std::strlen(name));
  }
};

TEST_F(AddInCalls, ARegisteredRoutineGetsReasonAndNumberAndItsResultReplacesTheArguments) {
  // The lookup by name ignores case and the opening parenthesis of the declared "@SPREAD(", and
  // returns the declared selector.
  ASSERT_EQ(registerAddInFunction("@spread", addTwo), 160);
  EXPECT_EQ(eval("Int 2 Int 3 App 2 160"), R(5));
  EXPECT_EQ(lastCall.reason, kAddInReasonCall);
  EXPECT_EQ(lastCall.number, 160);
  // The outer 1 lies under the two arguments and must survive the call: 2 + 3 gives 5, and Add
  // makes it 6.
  EXPECT_EQ(eval("Int 1 Int 2 Int 3 App 2 160 Add"), R(6));
}

// Selector 161 is declared but has no routine, which gives NA just as the undeclared 200 does. ERR
// is kept for a routine that ran and left the wrong number of results.
TEST_F(AddInCalls, ASlotWithoutRoutineGivesNaAndAWrongResultCountGivesErr) {
  ASSERT_EQ(registerAddInFunction("@BROKEN", leavesNothing), 162);
  expectAll({
      {"Int 1 App 1 161", NA()},
      {"App 0 161", NA()},
      {"Int 1 App 1 200", NA()},   // a selector no record declared
      {"Int 1 App 1 162", ERR()},
  });
  // Index 2 is the record declared with selector 162.
  addInTable[2].routine = leavesTwo;
  EXPECT_EQ(eval("Int 1 App 1 162"), ERR());
}

TEST_F(AddInCalls, UserRoutineSlotsNobodyServesGiveErr) {
  // The macro commands serve the user routines; without them there is no
  // result.
  expectAll({
      {"Int 1 Str 'aaadummy' App 1 114", ERR()},
      {"Str 'JJJDUMMY' App 0 114", ERR()},
  });
  EXPECT_EQ(lastCall.calls, 0);
}

}  // namespace
}  // namespace functionstest
