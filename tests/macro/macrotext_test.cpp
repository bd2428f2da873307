// The macro text reader, the argument split and repeat counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formula/evaluator.h"
#include "macro/keycodes.h"
#include "macro/macrotext.h"
#if __has_include("formula/parser.h")
#include "formula/parser.h"
// Tells the repeat count tests below to install the full parser and to include the rows that need
// it.
#define MACRO_TESTS_HAVE_PARSER 1
#endif

namespace {

// Tokens in a line: a code (with "*" when repeatable and "[argument]"),
// "call NAME" for an unknown name, "pause", "/X", "refused N", "error@N".
std::string readAll(std::string_view text, bool lineEditorActive = false) {
  std::string shown;
  size_t position = 0;
  // Declared outside the loop because the call that returns false also fills it in: its kind is
  // checked after the loop.
  MacroToken token;
  while (readMacroToken(text, &position, lineEditorActive, &token)) {
    if (!shown.empty()) shown += ' ';
    switch (token.kind) {
      case MacroTokenKind::kCode:
        if (token.unknownName) {
          EXPECT_EQ(token.code, kCmdMacSub);
          // The name is shown as written, so {foo} gives "call foo"; only the keyword lookup
          // ignores case.
          shown += "call " + std::string(token.name);
        } else {
          shown += std::to_string(token.code);
        }
        if (token.repeatable) shown += '*';
        if (token.hasArgument) shown += "[" + std::string(token.argument) + "]";
        break;
      case MacroTokenKind::kPause: shown += "pause"; break;
      case MacroTokenKind::kOldCommand: shown += "/X"; break;
      case MacroTokenKind::kRefusedCharacter: shown += "refused " + std::to_string(token.code); break;
      case MacroTokenKind::kSyntaxError:
        shown += "error@" + std::to_string(token.start);
        EXPECT_EQ(position, text.size()) << "a syntax error takes the rest of the text";
        break;
      case MacroTokenKind::kEnd: shown += "end?"; break;
    }
  }
  EXPECT_EQ(token.kind, MacroTokenKind::kEnd);
  return shown;
}

struct ReaderCase {
  const char* text;
  const char* tokens;
};

// A registered name would be read as a code instead of a call, so each test starts without any.
class MacroReader : public ::testing::Test {
 protected:
  void SetUp() override { clearKeywordRegistrations(); }
  void TearDown() override { clearKeywordRegistrations(); }
};

TEST_F(MacroReader, CharactersTildeAndControlCharacters) {
  // Bytes from 0x80 up have to come out positive, as 224 and 255, and "}" outside a group is an
  // ordinary character. A refused control character does not stop the reading. "/X" is one token
  // without its letter, which the next read returns: "/Xg" gives "/X" and then 103. The literal
  // with \x01 is split because the "b" after it would count as a hex digit.
  const ReaderCase cases[] = {
      {"", ""},
      {"ab ~", "97 98 32 13"},
      {"\xE0\xFF}", "224 255 125"},
      {"a\x01" "b\x1F", "97 refused 1 98 refused 31"},
      {"/", "47"},
      {"/a", "47 97"},
      {"/Xg", "/X 103"},
      {"/xQ", "/X 81"},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readAll(c.text), c.tokens) << c.text;
  // While the line editor collects an entry, "/" is just a character.
  EXPECT_EQ(readAll("/Xg", true), "47 88 103");
}

TEST_F(MacroReader, BraceGroups) {
  // A group ends at the first "}" outside quotes, and a doubled quote does not end the quoted
  // part. One blank separates name and argument; a second one belongs to the argument, as in "[
  // 2]". Empty groups and comments yield no token at all. "?" and "~" have their special meaning
  // only when alone in the group: with an argument they are calls.
  const ReaderCase cases[] = {
      {"{down}{Down}{DOWN}{d}", "480* 480* 480* 480*"},
      {"{L 3}{r}{u}", "475*[3] 477* 472*"},
      {"{DOWN  2}", "480*[ 2]"},
      {"{}{; any text}x{;}", "120"},
      {"{{}{~}", "123 126"},
      {"{?}", "pause"},
      {"{INS 5}", "482[5]"},
      {"{MENU}{BEEP 2}", "47 7*[2]"},
      {"{BRANCH}{branch A1}", "277 277[A1]"},
      {"{DRILLRESTRICTOFF}", "939"},
      {"{LET A1,\"}\"}", "286[A1,\"}\"]"},
      {"{LET A1,\"say \"\"}\"\"\"}x", "286[A1,\"say \"\"}\"\"\"] 120"},
      {"{FOO}", "call FOO"},
      {"{foo 1,2}", "call foo[1,2]"},
      {"{x}", "call x"},
      {"{DRILLRESTRICTOFFX}", "call DRILLRESTRICTOFFX"},
      {"{? 1}{~ 2}", "call ?[1] call ~[2]"},
      {"{ DOWN}", "call [DOWN]"},
      {"{ }", "call  "},
      {"{{x}", "call {x"},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readAll(c.text), c.tokens) << c.text;
}

// The error is placed at the opening brace, and tokens before it are still delivered: "ab{DOWN"
// gives 97, 98 and an error at 2. In {LET A1,"} the open quote hides the brace, so the group never
// closes.
TEST_F(MacroReader, GroupsWithoutTheirClosingBraceAreSyntaxErrors) {
  const ReaderCase cases[] = {
      {"{GETLABEL \"Name:\",A1", "error@0"},
      {"ab{DOWN", "97 98 error@2"},
      {"{DOWN 3", "error@0"},
      {"{", "error@0"},
      {"x{d", "120 error@1"},
      {"{;unclosed comment", "error@0"},
      {"{LET A1,\"}", "error@0"},
      {"{DOWN}{", "480* error@6"},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(readAll(c.text), c.tokens) << c.text;
}

// A first byte of 1 or 2 marks the form, 2 meaning repeatable; the code follows in two bytes, so
// E0 01 is 224 + 256 = 480. After them only a blank with an argument or the closing brace may
// come. A code need not be in the keyword table: 363 is passed on as it is. The strings carry
// their length, because a zero byte would end a plain literal.
TEST_F(MacroReader, PrecompiledGroupsCarryTheirCodeLowByteFirst) {
  using namespace std::string_literals;
  const std::pair<std::string, const char*> cases[] = {
      {"{\x02\xE0\x01}"s, "480*"},
      {"{\x01\x1D\x01 A1}x"s, "285[A1] 120"},
      {"{\x02\x7D\x00}"s, "125*"},                   // a code byte may be "}"
      {"{\x01\x6B\x01}{down}{\x01\x0F\x01 A1,\"}\"}"s, "363 480* 271[A1,\"}\"]"},
      {"{\x01\xE0"s, "error@0"},
      {"{\x01\xE0\x01"s, "error@0"},
      {"{\x01\xE0\x01x}"s, "error@0"},
      {"{\x01\xE0\x01 A1"s, "error@0"},
      {"{\x01\x00\x00}"s, "error@0"},                // no key has code 0
      {"{\x01\xFF\xFF}"s, "error@0"},                // nor a negative one
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(readAll(text), tokens) << text;
}

// The reader upper-cases the name before looking it up, so "zed" finds ZED; the match is on the
// whole name, so ZEDS stays a call.
TEST_F(MacroReader, RegisteredKeywordsAreNotCalls) {
  ASSERT_EQ(registerKeyword("ZED", [](int, int) {}), 301);
  EXPECT_EQ(readAll("{zed 1}{ZEDS}"), "301[1] call ZEDS");
}

TEST_F(MacroReader, PositionsLetTheCallerResumeBehindEachToken) {
  std::string_view text = "a{DOWN 2}{}b";
  size_t position = 0;
  MacroToken token;
  ASSERT_TRUE(readMacroToken(text, &position, false, &token));
  EXPECT_EQ(token.start, 0u);
  EXPECT_EQ(position, 1u);
  ASSERT_TRUE(readMacroToken(text, &position, false, &token));
  EXPECT_EQ(token.start, 1u);
  EXPECT_EQ(position, 9u);
  EXPECT_EQ(token.name, "DOWN");
  // Name and argument are views into the caller's text, not copies, so the text has to outlive the
  // token.
  EXPECT_EQ(token.name.data(), text.data() + 2);
  EXPECT_EQ(token.argument.data(), text.data() + 7);
  ASSERT_TRUE(readMacroToken(text, &position, false, &token));
  EXPECT_EQ(token.start, 11u) << "the empty group is passed over";
  EXPECT_EQ(token.code, 'b');
  EXPECT_FALSE(readMacroToken(text, &position, false, &token));
  EXPECT_EQ(position, text.size());
  position = 99;   // beyond the text: nothing is read
  EXPECT_FALSE(readMacroToken(text, &position, false, &token));
  EXPECT_LE(position, text.size());
}

// ---- the argument split -------------------------------------------------------------

// Arguments as "[text]" each, followed by ":V" or ":S" for a type suffix.
std::string split(std::string_view text, char separator = ',', bool keepSecond = false) {
  // The array has a fixed size, and arguments beyond it are dropped: ten in the text give eight.
  MacroArgument arguments[kMaxMacroArguments];
  int count = splitMacroArguments(text, separator, keepSecond, arguments);
  std::string shown;
  for (int i = 0; i < count; ++i) {
    shown += "[" + arguments[i].text + "]";
    if (arguments[i].type == ArgumentType::kValue) shown += ":V";
    if (arguments[i].type == ArgumentType::kString) shown += ":S";
  }
  return shown;
}

struct SplitCase {
  const char* text;
  char separator;
  // Leaves the quotes on the second argument, and on no other.
  bool keepSecond;
  const char* arguments;
};

// ";" splits whatever the chosen separator is, while "," splits only when chosen. An empty text
// has no arguments, but a separator at the end adds an empty one. A stray ")" does not upset the
// nesting, whereas an unclosed "(" holds the rest together; a parenthesis inside quotes does not
// count.
TEST(MacroArguments, SplitAtSeparatorsOutsideQuotesAndParentheses) {
  const SplitCase cases[] = {
      {"", ',', false, ""},
      {"A1", ',', false, "[A1]"},
      {"A1,5", ',', false, "[A1][5]"},
      {"A1;5", ',', false, "[A1][5]"},
      {"A1,5", ';', false, "[A1,5]"},
      {"A1.5;2", '.', false, "[A1][5][2]"},
      {"A1,", ',', false, "[A1][]"},
      {",,", ',', false, "[][][]"},
      {"@SUM(A1,B2;C3),3", ',', false, "[@SUM(A1,B2;C3)][3]"},
      {"@IF(@A(1,2),3,4),5", ',', false, "[@IF(@A(1,2),3,4)][5]"},
      {")a,b", ',', false, "[)a][b]"},
      {"(a,b", ',', false, "[(a,b]"},
      {"\"a,b\",c", ',', false, "[a,b][c]"},
      {"\"(\",x", ',', false, "[(][x]"},
      {" A1, 2", ',', false, "[ A1][ 2]"},
      {"1,2,3,4,5,6,7,8,9,10", ',', false, "[1][2][3][4][5][6][7][8]"},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(split(c.text, c.separator, c.keepSecond), c.arguments) << c.text;
}

// Only a quote at both ends is taken off, so "a"&"b" becomes a"&"b and a lone quote stays. Doubled
// quotes left inside become single ones. An unclosed quote hides the separators after it. A kept
// second argument also keeps its doubled quotes.
TEST(MacroArguments, QuotesAreRemovedExceptFromTheSecondOfLet) {
  const SplitCase cases[] = {
      {"\"Name:\",A1", ',', false, "[Name:][A1]"},
      {"\"\"", ',', false, "[]"},
      {"\"", ',', false, "[\"]"},
      {"\"say \"\"hi\"\"\"", ',', false, "[say \"hi\"]"},
      {"a\"\"b", ',', false, "[a\"b]"},
      {"\"a\"&\"b\"", ',', false, "[a\"&\"b]"},
      {"\"open,x", ',', false, "[\"open,x]"},
      {"A1,\"}\"", ',', false, "[A1][}]"},
      {"A1,\"}\"", ',', true, "[A1][\"}\"]"},
      {"A1,\"a\"\"b\"", ',', true, "[A1][\"a\"\"b\"]"},
      {"\"A1\",\"x\",\"y\"", ',', true, "[A1][\"x\"][y]"},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(split(c.text, c.separator, c.keepSecond), c.arguments) << c.text;
}

// Shortened forms such as "v", "val" and "Str" count in either case, but longer words such as
// VALUES do not and stay in the text. The last colon decides, so A1:B2:v is the range A1:B2 as a
// value. A colon inside quotes is text, while one behind the closing quote starts a suffix.
TEST(MacroArguments, TypeSuffixes) {
  const SplitCase cases[] = {
      {"X:v", ',', false, "[X]:V"},
      {"X:val", ',', false, "[X]:V"},
      {"X:VALUE", ',', false, "[X]:V"},
      {"X:Value,Y:S", ',', false, "[X]:V[Y]:S"},
      {"X:Str", ',', false, "[X]:S"},
      {"X:string", ',', false, "[X]:S"},
      {"X:", ',', false, "[X:]"},
      {"X:VALUES", ',', false, "[X:VALUES]"},
      {"X:STRINGS", ',', false, "[X:STRINGS]"},
      {"X:Q", ',', false, "[X:Q]"},
      {"A1:B2", ',', false, "[A1:B2]"},
      {"A1:B2:v", ',', false, "[A1:B2]:V"},
      {"\"a:v\"", ',', false, "[a:v]"},
      {"\"a\":s", ',', false, "[a]:S"},
      {"A1,\"x\":s", ',', true, "[A1][\"x\"]:S"},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(split(c.text, c.separator, c.keepSecond), c.arguments) << c.text;
}

// ---- repeat counts ------------------------------------------------------------------

#ifndef MACRO_TESTS_HAVE_PARSER
// Number entry as it reads plain numbers, where the parser is not part of
// the build; the counts below are those of the full parser too.
void plainNumberEntry() {
  std::string text(topText());
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The whole text has to be a number. The empty text needs its own test: strtod reads nothing
  // from it and stops at its end, which would pass as 0.
  if (text.empty() || end != text.c_str() + text.size()) setTopErr();
  else setTopReal(value);
}
#endif

// The parser hooks and the value stack are global, so the hooks are saved and put back for the
// tests that follow.
class RepeatCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = parserHooks;
#ifdef MACRO_TESTS_HAVE_PARSER
    installParser();
#else
    parserHooks.readNumberEntry = plainNumberEntry;
#endif
    clearValueStack();
  }
  void TearDown() override {
    parserHooks = saved_;
    clearValueStack();
  }
  ParserHooks saved_{};
};

// Fractions are cut off, so 2.9 counts as 2 and 0.5 as 0. 32000 is the largest count honoured;
// 32001 falls back to 1, as unreadable text does.
TEST_F(RepeatCounts, BelowOneIsNoneAndUnreadableOrTooLargeIsOne) {
  const std::pair<const char*, int> cases[] = {
      {"5", 5}, {"1", 1}, {"32000", 32000}, {"0", 0}, {"-4", 0},
      {"40000", 1}, {"32001", 1}, {"X", 1}, {"", 1}, {"2.9", 2}, {"0.5", 0},
#ifdef MACRO_TESTS_HAVE_PARSER
      {"2+3", 5}, {"\"7\"", 1},   // a formula counts; a string does not
#endif
  };
  // Evaluating an argument uses the value stack. This entry shows that each call removes what it
  // pushed and leaves the values beneath alone.
  ASSERT_TRUE(pushString("below"));
  for (auto [argument, count] : cases) {
    EXPECT_EQ(repeatCount(argument), count) << '"' << argument << '"';
    EXPECT_EQ(valueStack.level, 1) << argument;
  }
  EXPECT_EQ(topText(), "below");
}

// ---- fuzz seeds ---------------------------------------------------------------------

// Seeds for the macro text fuzz target, written when TALYX_FUZZ_CORPUS
// names the fuzz smoke run's corpus directory.
TEST(MacroTextFuzzSeeds, FuzzSeedsAreWrittenOnRequest) {
  const char* root = std::getenv("TALYX_FUZZ_CORPUS");
  // An ordinary test run skips here and writes no files.
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TALYX_FUZZ_CORPUS is not set";
  std::string dir = std::string(root) + "/macrotext_fuzz";
  std::filesystem::create_directories(dir);
  using namespace std::string_literals;
  const std::pair<const char*, std::string> seeds[] = {
      {"keys", "ab~{DOWN 3}{d}{L 2}{esc}{{}{~}{?}"},
      {"commands", "{LET A1,\"}\"}{GETLABEL \"Name:\",B2}{BRANCH LOOP}{FOO 1;2}"},
      {"arguments", "@SUM(A1,B2;C3),\"a,b\",X:v,\"say \"\"hi\"\"\",Y:Str"},
      {"comments", "{}{; any text}/XGEND~/xq"},
      {"precompiled", "{\x02\xE0\x01 2}{\x01\x1D\x01 A1}{\x01\x6B\x01}"s},
      {"unclosed", "{GETLABEL \"Name:\",A1"},
      {"script", "{F1}{SHIFT-F12}{ALT-A}{CTRL-LEFT}{ENTER}\xC3\xA9\n"},
  };
  for (const auto& [name, text] : seeds) {
    // Binary, so that the line end in the last seed is written unchanged on every platform.
    std::ofstream out(dir + "/macrotext-" + name, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << name;
  }
}

}  // namespace
