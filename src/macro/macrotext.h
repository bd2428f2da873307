// Macro text: how the text of a macro cell is cut into codes, how a
// command's argument text is split into arguments, and repeat counts.
//
// Owns nothing: the reader works on a cell's text and a read position that
// the caller keeps (one per macro level), and hands back views into that
// text, so reading a key allocates nothing. Looks names up in the keyword
// tables (macro/keycodes.h) and evaluates repeat counts through the
// formula evaluator's evaluate-text; sounds nothing and shows nothing: the
// caller beeps for a refused character and reports a syntax error.
//
// The text of one cell, read from the position on:
//
//   c            any other byte: code c              (below 32: refused)
//   ~            13 (Enter)
//   /X  /x       an old-style command, unless the line editor collects an entry
//   {}  {;...}   nothing; the reader reads on
//   {{}  {~}     123 and 126
//   {?}          the pause
//   {name}       the keyword's code; no keyword of that name: 299, a call
//   {name args}  the same with argument text (quotes protect "}")
//   {\x01 lo hi ...}  a precompiled keyword: code lo + 256 * hi, not repeatable
//   {\x02 lo hi ...}  the same, repeatable; then "}" or a blank, the arguments, "}"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Message of a brace group without its closing brace, a malformed command
// and bad arguments.
constexpr int kMessageBadMacro = 278;

enum class MacroTokenKind : uint8_t {
  kEnd,               // nothing is left of the text
  kCode,              // `code`: a character, key, command or registered keyword
  kPause,             // {?}
  kOldCommand,        // "/X": the command letter and its operands follow in the text
  kRefusedCharacter,  // a character below 32 (`code`): the caller beeps and reads on
  kSyntaxError,       // a brace group not closed, or a damaged precompiled group
};

struct MacroToken {
  MacroTokenKind kind = MacroTokenKind::kEnd;
  int code = 0;
  bool repeatable = false;
  // No keyword has the group's name: `code` is 299 and `name` is the
  // location of the subroutine to call.
  bool unknownName = false;
  bool hasArgument = false;   // a blank followed the name
  std::string_view name;      // as written; empty for characters and precompiled groups
  std::string_view argument;  // up to the closing brace, quotes kept
  size_t start = 0;           // where the token begins in the text
};

// Reads the token at *position and moves *position behind it. Empty groups
// and comments are passed over. A syntax error takes the rest of the text.
// False (kind kEnd) when nothing is left.
bool readMacroToken(std::string_view text, size_t* position, bool lineEditorActive,
                    MacroToken* out);

// ---- arguments ------------------------------------------------------------------
constexpr int kMaxMacroArguments = 8;

enum class ArgumentType : uint8_t { kNone, kValue, kString };

struct MacroArgument {
  std::string text;   // quotes removed, the type suffix cut off
  ArgumentType type = ArgumentType::kNone;
};

// Splits argument text at `separator` and ";" outside quotes and
// parentheses, keeping at most 8 arguments; gives their number (0 for an
// empty text). An argument written in quotes loses them, doubled quotes
// become one; with `keepSecondAsWritten` ({LET}) the second argument keeps
// its quotes as written. A trailing ":V", ":val", ":STRING" and the like
// is the argument's type suffix.
int splitMacroArguments(std::string_view argumentText, char separator, bool keepSecondAsWritten,
                        MacroArgument out[kMaxMacroArguments]);

// The suffix type of `text` (from its last colon), kNone when it has none.
ArgumentType argumentSuffix(std::string_view text, size_t* suffixStart);

// ---- repeat counts ----------------------------------------------------------------
constexpr int kMaxRepeatCount = 32000;

// The argument evaluated as a number, taken as an integer: below 1 gives
// 0 (the key is not delivered), an empty or unreadable count or one above
// 32000 gives 1. Uses the value stack and leaves it as it was.
int repeatCount(std::string_view argument);
