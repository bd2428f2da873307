// The formula fixture with the function library installed, and a table
// runner for stand-alone expressions.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "../formula/formula_fixture.h"
#include "formula/parser.h"
#include "functions/functions.h"

namespace functionstest {

using formulatest::Val;

class FunctionTest : public formulatest::FormulaTest {
 public:
  void SetUp() override {
    FormulaTest::SetUp();
    registerAllFunctions();
  }

  // Formula text as an author writes it, compiled by the parser and run
  // as a stand-alone expression; ERR (and a failure) when it does not
  // compile.
  static Val formula(std::string_view text) {
    std::vector<uint8_t> code;
    int position = 0;
    if (!compileText(text, &code, &position)) {
      ADD_FAILURE() << text << " does not compile (" << position << ")";
      return formulatest::ERR();
    }
    int level = valueStack.level;
    runExpression(code.data(), int(code.size()));
    Val v = formulatest::valOf(stackTop());
    valueStack.level = level;
    return v;
  }
};

struct Case {
  const char* source;
  Val expected;
};

inline void expectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(formulatest::FormulaTest::eval(c.source), c.expected) << c.source;
}

inline void expectFormulas(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(FunctionTest::formula(c.source), c.expected) << c.source;
}

// The same sources as formula units in integer mode; the unit's cell
// holds the result (integers are stored as longs).
inline void expectAllInIntegerMode(std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(formulatest::FormulaTest::unitResult(c.source, true), c.expected) << c.source;
}

}  // namespace functionstest
