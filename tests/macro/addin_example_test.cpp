// The example add-in of docs/addins.md (examples/addin/spread.cpp), linked
// into this test program as an author links it into an engine: declared by
// the application, attached from a routine slot's start request, compiled
// from formula text and called through "@APP".
#include <cstring>
#include <vector>

#include "../examples/addin/spread.h"
#include "formula/parser.h"
#include "functions/addins.h"
#include "functions/function_fixture.h"
#include "macro/extension.h"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::NA;
using formulatest::R;

class SpreadAddIn : public FunctionTest {
 public:
  void SetUp() override {
    FunctionTest::SetUp();
    std::vector<uint8_t> records(kAddInRecordBytes, 0);
    records[0] = 160;
    std::memcpy(records.data() + 1, "@SPREAD(", 8);
    loadAddIns(records.data(), 1);
  }
  void TearDown() override {
    clearAddIns();
    resetExtensions();
    FunctionTest::TearDown();
  }
  static std::vector<uint8_t> compiled(std::string_view text) {
    std::vector<uint8_t> code;
    int position = 0;
    EXPECT_TRUE(compileText(text, &code, &position)) << text;
    return code;
  }
};

TEST_F(SpreadAddIn, TheSlotsStartRequestAttachesItOnceAndFormulasCallIt) {
  EXPECT_EQ(formula("@SPREAD(1,2)"), NA());   // declared, nobody serves it yet
  attachRoutine(1, spreadSlot);
  startRoutineSlots();
  EXPECT_EQ(attachSpread(), 0);           // a second attach is refused
  std::vector<uint8_t> code = compiled("@Spread(A1..A3,10)");
  ASSERT_GE(code.size(), 6u);
  const uint8_t* call = code.data() + code.size() - 6;   // "@APP" count selector, 508
  EXPECT_EQ(readWord(call), kOpApp);
  EXPECT_EQ(call[2], 2);
  EXPECT_EQ(call[3], 160);

  setNumber("A1", 1);
  setNumber("A2", 5);
  setLabel("A3", "text");
  EXPECT_EQ(formula("@Spread(A1..A3,10)"), R(9));
  EXPECT_EQ(formula("@SPREAD(A2)"), R(0));
  EXPECT_EQ(formula("@SPREAD(A1..A2)*2"), R(8));
  EXPECT_EQ(formula("@SPREAD(@NA,1)"), NA());
  EXPECT_EQ(formula("@SPREAD(\"x\")"), ERR());   // no number at all
  EXPECT_EQ(formula("@SPREAD()"), ERR());
  EXPECT_EQ(addInArguments().count, 0);      // outside a call
}

TEST_F(SpreadAddIn, ANameTheApplicationDoesNotDeclareIsRefused) {
  clearAddIns();
  EXPECT_EQ(attachSpread(), 0);
  std::vector<uint8_t> code;
  int position = 0;
  EXPECT_FALSE(compileText("@SPREAD(1)", &code, &position));
}

}  // namespace
}  // namespace functionstest
