// Formula text compiled by the parser, with the function library in place:
// compiled code run as a stand-alone expression, compared with assembled
// code where the layout matters, or refused with its error position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formula/parser.h"
#include "formula_fixture.h"
#include "functions/addins.h"
#include "functions/functions.h"
#include "store/intl.h"

namespace formulatest {

class ParserTest : public FormulaTest {
 public:
  void SetUp() override {
    FormulaTest::SetUp();   // a fresh engine
    registerAllFunctions();
    installParser();
  }

  // The compiled code of a text that must compile.
  static std::vector<uint8_t> compiled(std::string_view text) {
    std::vector<uint8_t> code;
    int position = -1;
    EXPECT_TRUE(compileText(text, &code, &position)) << text << " fails at " << position;
    EXPECT_EQ(position, 0) << text;
    return code;
  }
  // The code the parser should write, in assembler text; 508 is added.
  static std::vector<uint8_t> expected(std::string_view source) {
    return assemble(std::string(source) + " ExpressionEnd");
  }
  // The value of a text that must compile, run as a stand-alone expression.
  static Val value(std::string_view text) {
    std::vector<uint8_t> code = compiled(text);
    if (code.empty()) return Missing();
    int level = valueStack.level;
    runExpression(code.data(), int(code.size()));
    Val v = valOf(stackTop());
    valueStack.level = level;
    return v;
  }
  // The error position of a text that must fail (0 when it compiles).
  static int failure(std::string_view text) {
    std::vector<uint8_t> code{1, 2, 3};
    int position = 0;
    EXPECT_FALSE(compileText(text, &code, &position)) << text;
    EXPECT_TRUE(code.empty()) << text;
    EXPECT_EQ(sharedErrorFlag, position) << text;
    return position;
  }
};

}  // namespace formulatest
