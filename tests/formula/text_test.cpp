// Evaluate-text through stand-in parser entries, nested evaluations, the
// error trap and the guarded routine.
#include <cctype>
#include <string>

#include "formula_fixture.h"

namespace formulatest {
namespace {

using EvaluateText = FormulaTest;

// Number entry of the stand-in: digits only.
void digitsOnly() {
  // ERR in place of the text tells evaluateText that this is no number, so that it goes on to the
  // compiler. Empty text counts as no number. The value is built up for other characters too but
  // is used only if all were digits: "42" gives 4, then 4 * 10 + 2.
  std::string_view text = topText();
  bool digits = !text.empty();
  int value = 0;
  for (char c : text) {
    digits = digits && std::isdigit(static_cast<unsigned char>(c));
    value = value * 10 + (c - '0');
  }
  if (digits)
    setTopInteger(value);
  else
    setTopErr();
}

// The stand-in compiler: "+N" is N + 1; "nest" calls an add-in that
// evaluates "+5" itself; anything else fails after the first character.
int compilePlusOne() {
  // The text is copied before the pop, because topText gives only a view of the value on the
  // stack.
  std::string text(topText());
  popValue();
  if (text == "nest") {
    emitPrimitive(kOpApp);
    emitByte(0);
    emitByte(160);
  } else if (text.size() > 1 && text[0] == '+' && std::isdigit(static_cast<unsigned char>(text[1]))) {
    emitPrimitive(kOpInt);
    emitWord(std::stoi(text.substr(1)));
    emitPrimitive(kOpIntAdd);
    emitWord(1);
  } else {
    sharedErrorFlag = 2;
    // A length of 0 reports the failure to the caller.
    return 0;
  }
  emitPrimitive(kOpExpressionEnd);
  // The length counts from compileStart, not from 0, since the buffer may already hold code of
  // evaluations further out.
  return runtimeCode.fill - runtimeCode.compileStart;
}

Val evaluated(std::string_view text, bool* ok) {
  pushString(text);
  *ok = evaluateText();
  // The result, or the unchanged text after a failure, must take the place of the pushed text,
  // which leaves exactly one value.
  EXPECT_EQ(valueStack.level, 1) << text;
  Val v = valOf(stackTop());
  clearValueStack();
  return v;
}

TEST_F(EvaluateText, NumbersFirstThenFormulas) {
  parserHooks.readNumberEntry = digitsOnly;
  parserHooks.compileFormula = compilePlusOne;
  bool ok = false;
  EXPECT_EQ(evaluated("42", &ok), I(42));
  EXPECT_TRUE(ok);
  EXPECT_EQ(evaluated("+41", &ok), I(42));
  EXPECT_TRUE(ok);
  EXPECT_EQ(runtimeCode.fill, 0);
  // Cleared so that the 2 checked below can come only from the failed compilation of "x+".
  sharedErrorFlag = 0;
  EXPECT_EQ(evaluated("x+", &ok), S("x+"));   // neither: the text stays
  EXPECT_FALSE(ok);
  EXPECT_EQ(sharedErrorFlag, 2);
}

// The outer code calls the add-in while it is still running from the buffer, so the inner "+5"
// must compile behind it and give back just its own bytes. The inner result 5 + 1 = 6 becomes the
// add-in's value and so the value of "nest".
TEST_F(EvaluateText, EvaluationsNestAndTheBufferComesBack) {
  parserHooks.readNumberEntry = digitsOnly;
  parserHooks.compileFormula = compilePlusOne;
  evaluatorHooks.callAddIn = [](int, int) {
    int fill = runtimeCode.fill;
    pushString("+5");
    evaluateText();
    EXPECT_EQ(runtimeCode.fill, fill);
  };
  runtimeCode.fill = 100;   // code of an evaluation further out
  bool ok = false;
  EXPECT_EQ(evaluated("nest", &ok), I(6));
  EXPECT_TRUE(ok);
  EXPECT_EQ(runtimeCode.fill, 100);
  EXPECT_EQ(errorTrapDepth(), 0);
}

// The compiler fails on both texts, as no digit follows a plus sign. Only the one with "<<" goes
// on to the file link, which must find the original text on the stack although the compiler popped
// it. With a single "<" the text stays and the evaluation fails.
TEST_F(EvaluateText, AFailedFormulaNamingAnotherFileGoesToTheFileLink) {
  parserHooks.compileFormula = compilePlusOne;
  parserHooks.evaluateFileLink = [] {
    EXPECT_EQ(topText(), "+<<other>>A1");
    setTopInteger(77);
    return true;
  };
  bool ok = false;
  EXPECT_EQ(evaluated("+<<other>>A1", &ok), I(77));
  EXPECT_TRUE(ok);
  EXPECT_EQ(evaluated("<other>>A1", &ok), S("<other>>A1"));
  EXPECT_FALSE(ok);
}

// Declared outside the test so that the hook lambda, which captures nothing, can write to it.
const char* trapMessage = nullptr;

TEST_F(EvaluateText, TrapContextsNestTwentyDeep) {
  evaluatorHooks.trapFailure = [](const char* where) { trapMessage = where; };
  for (int i = 0; i < kMaxTrapDepth; ++i) ASSERT_TRUE(errorTrapOn());
  EXPECT_FALSE(errorTrapOn());
  EXPECT_STREQ(trapMessage, ": errortrapon()");
  // The refused call above must not have changed the depth: exactly kMaxTrapDepth contexts can be
  // closed, and one more is refused.
  for (int i = 0; i < kMaxTrapDepth; ++i) ASSERT_TRUE(errorTrapOff());
  EXPECT_FALSE(errorTrapOff());
  EXPECT_STREQ(trapMessage, ": errortrapoff()");
}

TEST_F(EvaluateText, AGuardedRoutineThatFaultsLeavesErr) {
  runGuarded([](void*) { pushInteger(5); }, nullptr);
  EXPECT_EQ(valOf(stackTop()), I(5));
  runGuarded(
      [](void*) {
        pushInteger(6);
        raiseFault();
      },
      nullptr);
  // The 6 pushed before the fault is dropped and ERR takes its place, so only the earlier 5 and
  // the ERR remain. The trap context is closed on this path too.
  EXPECT_EQ(valueStack.level, 2);
  EXPECT_EQ(valOf(stackTop()), ERR());
  EXPECT_EQ(errorTrapDepth(), 0);
}

TEST_F(EvaluateText, EmittingStopsAtTheEndOfTheBuffer) {
  // Of the 3 free bytes the code takes 2. The word needs 2 more and is refused whole, without
  // writing half of it, so the single byte after it still fits and fills the buffer exactly.
  runtimeCode.fill = kRuntimeCodeBytes - 3;
  EXPECT_TRUE(emitPrimitive(kOpInt));
  EXPECT_FALSE(emitWord(5));
  EXPECT_TRUE(emitByte(5));
  EXPECT_FALSE(emitByte(5));
  EXPECT_EQ(runtimeCode.fill, kRuntimeCodeBytes);
}

}  // namespace
}  // namespace formulatest
