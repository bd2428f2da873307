// The primitive table, walking code, and the check that refuses damaged
// code before it can run.
#include <gtest/gtest.h>

#include <vector>

#include "asm.h"
#include "formula/code.h"
#include "formula/walker.h"

namespace formulatest {
namespace {

std::vector<int> stepSizes(std::vector<uint8_t> code) {
  std::vector<int> sizes;
  CodeWalk walk;
  codeWalkStart(walk, code.data(), int(code.size()));
  CodeStep step;
  while (codeWalkNext(walk, &step)) sizes.push_back(step.size);
  if (walk.overrun) sizes.push_back(-1);
  return sizes;
}

TEST(CodeWalk, StepSizesFollowTheOperandLayouts) {
  struct Case {
    const char* source;
    std::vector<int> sizes;
  } cases[] = {
      {"Real 1.5 Long 7 Int 3", {10, 6, 4}},
      {"Str 'abc' StrConcat ''", {7, 4}},            // 4 plus the length word's count
      {"Cell A1 Range A1..B2 CellTruth C3", {5, 8, 5}},
      {"Choose 2 a b c a: b: c:", {10}},             // 4 plus twice N + 1
      {"App 2 160 @SUM #25 #4000", {4, 2, 2, 2}},    // unknown codes and empty ones: a word
      {"Jump x x: JumpIfFalse y y:", {4, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(stepSizes(assemble(c.source)), c.sizes) << c.source;
  EXPECT_EQ(stepSizes(unitCode("A1", "Int 1")), (std::vector<int>{7, 4}));
  EXPECT_EQ(stepSizes(singleReferenceUnit("A1", "B2")), (std::vector<int>{10}));
}

TEST(CodeWalk, StopsAtOperandsThatRunPastTheEnd) {
  std::vector<uint8_t> code = assemble("Int 1 Str 'abcdef'");
  code.resize(code.size() - 2);
  EXPECT_EQ(stepSizes(code), (std::vector<int>{4, -1}));
}

TEST(PrimitiveTable, FusedAndResolvedFormsKeepTheirPlainFormsLayout) {
  for (int code = kOpCellNegate; code <= kOpCellNot; ++code) {
    EXPECT_EQ(primitiveInfo(code).operand, Operand::kCell) << code;
    EXPECT_EQ(primitiveInfo(code + 204).operand, Operand::kResolved) << code;
    EXPECT_EQ(primitiveInfo(code + 150).operand, Operand::kRecordCell) << code;
  }
  for (int code : {25, 30, 122, 255, 280, 300, 301, 312, 316, 321, 325, 328, 341, 345, 355, 364,
                   368, 428, 430, 480, 486, 502}) {
    EXPECT_EQ(primitiveInfo(code).family, Family::kEmpty) << code;
    EXPECT_EQ(primitiveInfo(code).operand, Operand::kNone) << code;
  }
  EXPECT_EQ(primitiveByMnemonic("@SUM"), kOpSum);
  EXPECT_EQ(primitiveByMnemonic("CellAdd"), kOpCellAdd);
  EXPECT_EQ(primitiveByMnemonic("NoSuch"), -1);
}

TEST(CodeCheck, RefusesExpressionsThatCouldLeaveTheirCode) {
  struct Case {
    const char* source;
    bool standalone;
    CodeCheck expected;
  } cases[] = {
      {"Int 1 Int 2 Add", false, CodeCheck::kOk},
      {"Int 1 ExpressionEnd", true, CodeCheck::kOk},
      {"Int 1", true, CodeCheck::kMisplaced},                   // no end
      {"Int 1 ExpressionEnd", false, CodeCheck::kMisplaced},    // would end the program early
      {"#600", false, CodeCheck::kUnknownCode},
      {"BlockLink 7", false, CodeCheck::kMisplaced},
      {"ProgramEnd", false, CodeCheck::kMisplaced},
      {"ResolvedCell 12", false, CodeCheck::kMisplaced},
      {"Jump x Int 5 x:", false, CodeCheck::kOk},                // to the unit's end
      {"Jump x ExpressionEnd x:", true, CodeCheck::kBadJump},    // past the end
      {"Int 1 word 452 word 1 Int 2", false, CodeCheck::kBadJump},  // into an operand
      {"x: Int 1 JumpBack x", false, CodeCheck::kOk},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> code = assemble(c.source);
    EXPECT_EQ(checkExpression(code.data(), int(code.size()), c.standalone), c.expected) << c.source;
  }
}

TEST(CodeCheck, RefusesJumpsAndChoicesOutsideTheCode) {
  // Raw distances, as a damaged file could carry them.
  struct Case {
    std::vector<uint8_t> code;
    CodeCheck expected;
  } cases[] = {
      {{0xC5, 0x01, 0x10, 0x00}, CodeCheck::kBadJump},                 // 453 back past the start
      {{0xC4, 0x01, 0xFF, 0x7F}, CodeCheck::kBadJump},                 // 452 far forward
      {{0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00}, CodeCheck::kBadJump},   // choice end outside
      {{0x30, 0x00, 0xFF, 0x7F}, CodeCheck::kOverrun},                 // table runs past
      {{0x06, 0x00, 0x20, 0x00, 0x41}, CodeCheck::kOverrun},           // string runs past
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkExpression(c.code.data(), int(c.code.size()), false), c.expected);
  // The NA and ERR path of a jump-if-false lands 4 bytes before its target.
  std::vector<uint8_t> noElse = assemble("Int 1 JumpIfFalse x x:");
  EXPECT_EQ(checkExpression(noElse.data(), int(noElse.size()), false), CodeCheck::kBadJump);
  std::vector<uint8_t> ifElse = assemble("Int 1 JumpIfFalse e Int 2 Jump x e: Int 3 x:");
  EXPECT_EQ(checkExpression(ifElse.data(), int(ifElse.size()), false), CodeCheck::kOk);
}

TEST(CodeCheck, RefusesUnitsWithBadHeadersOrLengths) {
  std::vector<uint8_t> good = unitCode("A1", "Int 1");
  int bytes = 0;
  EXPECT_EQ(checkUnit(good.data(), int(good.size()), &bytes), CodeCheck::kOk);
  EXPECT_EQ(bytes, 11);

  std::vector<uint8_t> longer = good;
  longer.push_back(0xFF);   // bytes behind the unit are not part of it
  EXPECT_EQ(checkUnit(longer.data(), int(longer.size()), &bytes), CodeCheck::kOk);
  EXPECT_EQ(bytes, 11);

  std::vector<uint8_t> shortRecord(good.begin(), good.end() - 1);
  EXPECT_EQ(checkUnit(shortRecord.data(), int(shortRecord.size()), &bytes), CodeCheck::kOverrun);

  std::vector<uint8_t> resolvedHeader = good;
  resolvedHeader[0] = uint8_t(kOpResolvedRealUnit);
  EXPECT_EQ(checkUnit(resolvedHeader.data(), int(resolvedHeader.size()), &bytes), CodeCheck::kBadHeader);

  std::vector<uint8_t> single = singleReferenceUnit("A1", "B2");
  EXPECT_EQ(checkUnit(single.data(), int(single.size()), &bytes), CodeCheck::kOk);
  single[6] |= 0x40;   // a handle from another run
  EXPECT_EQ(checkUnit(single.data(), int(single.size()), &bytes), CodeCheck::kBadHeader);

  std::vector<uint8_t> huge(16400, 0);
  huge[0] = uint8_t(kOpRealUnit);
  huge[1] = 1;
  huge[5] = 0xFF;
  huge[6] = 0x3F;   // 16383 bytes of expression: more than a block holds
  EXPECT_EQ(checkUnit(huge.data(), int(huge.size()), &bytes), CodeCheck::kTooLong);

  EXPECT_EQ(checkUnit(good.data(), 3, &bytes), CodeCheck::kBadHeader);
}

}  // namespace
}  // namespace formulatest
