// The formula fixture with the string, date and financial functions
// registered, the built-in international settings and a fixed clock
// (Wednesday 22 March 2023, 14:30:15), so that forms without a year and
// "@NOW" have a known answer.
#pragma once

#include "formula/formula_fixture.h"
#include "functions/datetime.h"
#include "functions/functions.h"
#include "store/intl.h"

namespace formulatest {

inline DateTime fixedClock() { return DateTime{2023, 3, 22, 14, 30, 15, 0}; }

class TextFunctionTest : public FormulaTest {
 public:
  void SetUp() override {
    FormulaTest::SetUp();
    registerStringFunctions();
    registerDateTimeFunctions();
    registerFinancialFunctions();
    functionClock = fixedClock;
  }
};

// One call and what it gives.
struct Case {
  std::string source;
  Val expected;
};

inline void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(FormulaTest::eval(c.source), c.expected) << c.source;
}

// A string literal for the assembler (quotes doubled).
inline std::string asmString(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace formulatest
