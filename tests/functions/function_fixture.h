// The formula fixture with the function library installed, and a table
// runner for stand-alone expressions.
#pragma once

#include <initializer_list>

#include "../formula/formula_fixture.h"
#include "functions/functions.h"

namespace functionstest {

using formulatest::Val;

class FunctionTest : public formulatest::FormulaTest {
 public:
  void SetUp() override {
    FormulaTest::SetUp();
    registerAllFunctions();
  }
};

struct Case {
  const char* source;
  Val expected;
};

inline void expectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(formulatest::FormulaTest::eval(c.source), c.expected) << c.source;
}

// The same sources as formula units in integer mode; the unit's cell
// holds the result (integers are stored as longs).
inline void expectAllInIntegerMode(std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(formulatest::FormulaTest::unitResult(c.source, true), c.expected) << c.source;
}

}  // namespace functionstest
