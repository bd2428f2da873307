// Macro text into codes, argument text into arguments, repeat counts.
#include "macro/macrotext.h"

#include <cmath>

#include "formula/evaluator.h"
#include "macro/keycodes.h"

namespace {

// Cuts macro text into tokens, splits argument text and evaluates repeat counts. readMacroToken
// handles plain characters itself and passes each "{" to readGroup, which finds the end of the
// group with readGroupEnd and the keyword with lookupWritten. The name and argument in a token are
// views into the caller's text, so they hold while that text stays unchanged. The argument can
// then go to splitMacroArguments or repeatCount; the latter works on the evaluator's shared value
// stack and restores its level.
constexpr char kPrecompiledPlain = 0x01;
constexpr char kPrecompiledRepeatable = 0x02;

char upperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The closing brace of argument text that starts at `from`; a "}" between
// double quotes does not count. npos when the text ends first.
size_t closingBrace(std::string_view text, size_t from) {
  bool quoted = false;
  for (size_t i = from; i < text.size(); ++i) {
    // A doubled quote switches twice and so changes nothing, which keeps a "}" after it protected
    // within the same quoted text.
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == '}' && !quoted) return i;
  }
  return std::string_view::npos;
}

// The keyword of a name as written. Names longer than any keyword are
// nobody's, and are not copied.
KeywordHit lookupWritten(std::string_view name) {
  // The length test also protects the fixed buffer below. A name of exactly kMaxKeywordName fits,
  // as the view carries its length and needs no terminator.
  if (name.empty() || name.size() > kMaxKeywordName) return KeywordHit{};
  char upper[kMaxKeywordName];
  for (size_t i = 0; i < name.size(); ++i) upper[i] = upperAscii(name[i]);
  return lookupKeyword(std::string_view(upper, name.size()));
}

// Clears what a half-read group left in the token and moves to the end of the text, so the next
// read finds nothing instead of meeting the same group again.
bool syntaxError(std::string_view text, size_t start, size_t* position, MacroToken* out) {
  *out = MacroToken{};
  out->kind = MacroTokenKind::kSyntaxError;
  out->start = start;
  *position = text.size();
  return true;
}

// After a group's name (or precompiled code) at `at`: "}" ends the group,
// a blank starts its argument text. False when the group is not closed.
bool readGroupEnd(std::string_view text, size_t at, size_t* next, MacroToken* out) {
  if (at >= text.size()) return false;
  if (text[at] == '}') {
    *next = at + 1;
    return true;
  }
  if (text[at] != ' ') return false;
  size_t close = closingBrace(text, at + 1);
  if (close == std::string_view::npos) return false;
  // Set even when nothing follows the blank: "{DOWN }" has an argument, and it is empty.
  out->hasArgument = true;
  out->argument = text.substr(at + 1, close - at - 1);
  *next = close + 1;
  return true;
}

// The group whose "{" is at `start`. Gives false for an empty group or a
// comment, which deliver nothing (*next is behind them).
bool readGroup(std::string_view text, size_t start, size_t* next, MacroToken* out) {
  // On a syntax error this returns true and may leave *next unset, so the caller must look at the
  // kind first.
  size_t q = start + 1;
  out->kind = MacroTokenKind::kCode;
  if (q >= text.size()) {
    out->kind = MacroTokenKind::kSyntaxError;
    return true;
  }
  if (text[q] == '}') {
    *next = q + 1;
    return false;
  }
  if (text[q] == ';') {
    // A comment ends at the first "}"; quotes do not protect one here, unlike in argument text.
    size_t close = text.find('}', q + 1);
    if (close == std::string_view::npos) {
      out->kind = MacroTokenKind::kSyntaxError;
      return true;
    }
    *next = close + 1;
    return false;
  }
  // Comes before the search for a blank or "}", because either code byte may have the value of one
  // of those characters.
  if (text[q] == kPrecompiledPlain || text[q] == kPrecompiledRepeatable) {
    if (q + 2 >= text.size()) {
      out->kind = MacroTokenKind::kSyntaxError;
      return true;
    }
    // Low byte first: bytes 0x2C 0x01 give 44 + 256 = 300. A high byte of 0x80 or more turns
    // negative in the cast and is refused below.
    auto code = static_cast<int16_t>(static_cast<uint8_t>(text[q + 1]) |
                                     static_cast<uint8_t>(text[q + 2]) << 8);
    // Code 0 and the negative values are no keys: only damage writes them.
    if (code <= 0 || !readGroupEnd(text, q + 3, next, out)) {
      out->kind = MacroTokenKind::kSyntaxError;
      return true;
    }
    out->code = code;
    out->repeatable = text[q] == kPrecompiledRepeatable;
    return true;
  }
  if (q + 1 >= text.size()) {
    out->kind = MacroTokenKind::kSyntaxError;
    return true;
  }
  size_t nameEnd = q + 1;   // one character followed by "}" or a blank
  if (text[q + 1] == '}') {
    // Other single characters fall through to the keyword lookup as names of one character.
    switch (text[q]) {
      case '{': out->code = '{'; *next = q + 2; return true;
      case '~': out->code = '~'; *next = q + 2; return true;
      case '?': out->kind = MacroTokenKind::kPause; *next = q + 2; return true;
      default: break;
    }
  } else if (text[q + 1] != ' ') {
    nameEnd = text.find_first_of(" }", q);
    if (nameEnd == std::string_view::npos) {
      out->kind = MacroTokenKind::kSyntaxError;
      return true;
    }
  }
  out->name = text.substr(q, nameEnd - q);
  if (!readGroupEnd(text, nameEnd, next, out)) {
    out->kind = MacroTokenKind::kSyntaxError;
    return true;
  }
  KeywordHit hit = lookupWritten(out->name);
  if (hit.code == 0) {
    // Not an error at this level: the interpreter gets a subroutine call, and key scripts try the
    // name in their own list. As repeatable stays false, the argument is not taken as a count.
    out->code = kCmdMacSub;
    out->unknownName = true;
  } else {
    out->code = hit.code;
    out->repeatable = hit.repeatable;
  }
  return true;
}

}  // namespace

bool readMacroToken(std::string_view text, size_t* position, bool lineEditorActive,
                    MacroToken* out) {
  // A position beyond the text counts as its end, so nothing is read outside the text.
  size_t p = *position < text.size() ? *position : text.size();
  for (;;) {
    *out = MacroToken{};
    out->start = p;
    if (p >= text.size()) {
      *position = p;
      return false;
    }
    auto ch = static_cast<uint8_t>(text[p]);
    if (ch == '{') {
      size_t next = p;
      bool delivers = readGroup(text, p, &next, out);
      if (out->kind == MacroTokenKind::kSyntaxError) return syntaxError(text, p, position, out);
      // Goes round again instead of returning, so any run of empty groups and comments is passed
      // over in one call.
      if (!delivers) {
        p = next;
        continue;
      }
      out->start = p;
      *position = next;
      return true;
    }
    *position = p + 1;
    if (ch == '~') {
      out->kind = MacroTokenKind::kCode;
      out->code = kKeyEnter;
    } else if (ch == '/' && !lineEditorActive && p + 1 < text.size() &&
               (text[p + 1] == 'X' || text[p + 1] == 'x')) {
      out->kind = MacroTokenKind::kOldCommand;
      *position = p + 2;
    } else if (ch < 32) {
      out->kind = MacroTokenKind::kRefusedCharacter;
      out->code = ch;
    } else {
      out->kind = MacroTokenKind::kCode;
      out->code = ch;
    }
    return true;
  }
}

// ---- arguments ------------------------------------------------------------------

ArgumentType argumentSuffix(std::string_view text, size_t* suffixStart) {
  // Only the last colon counts, so in "A1:B5:V" the range stays whole and ":V" is the suffix.
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return ArgumentType::kNone;
  std::string_view suffix = text.substr(colon);
  if (suffix.size() < 2) return ArgumentType::kNone;   // a colon alone
  auto beginsWord = [suffix](std::string_view word) {
    // A suffix may be cut short but not run on: ":VAL" matches, while the ":V5" of "A1:V5" does
    // not.
    if (suffix.size() > word.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
      if (upperAscii(suffix[i]) != word[i]) return false;
    return true;
  };
  ArgumentType type = ArgumentType::kNone;
  if (beginsWord(":VALUE")) type = ArgumentType::kValue;
  else if (beginsWord(":STRING")) type = ArgumentType::kString;
  // Written only when a suffix is found, so callers must not rely on it after kNone.
  if (type != ArgumentType::kNone && suffixStart != nullptr) *suffixStart = colon;
  return type;
}

namespace {

void finishArgument(std::string_view raw, bool asWritten, MacroArgument* out) {
  size_t suffixStart = 0;
  out->type = argumentSuffix(raw, &suffixStart);
  // The suffix goes before the quotes are looked at: "abc":S ends in a quote only once :S is gone.
  if (out->type != ArgumentType::kNone) raw = raw.substr(0, suffixStart);
  out->text.clear();
  if (asWritten) {
    out->text.assign(raw);
    return;
  }
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  for (size_t i = 0; i < raw.size(); ++i) {
    out->text.push_back(raw[i]);
    // Skips the second quote of a pair, so say ""hi"" becomes say "hi".
    if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
  }
}

}  // namespace

int splitMacroArguments(std::string_view argumentText, char separator, bool keepSecondAsWritten,
                        MacroArgument out[kMaxMacroArguments]) {
  // Without this the loop would report one empty argument for an empty text.
  if (argumentText.empty()) return 0;
  int count = 0;
  size_t begin = 0;
  bool quoted = false;
  int depth = 0;
  // Runs one step past the end, where the end acts as a separator and closes the last argument,
  // even inside an open quote or parenthesis. "1,2," split at commas gives three arguments, the
  // last empty.
  for (size_t i = 0; i <= argumentText.size(); ++i) {
    if (i < argumentText.size()) {
      char ch = argumentText[i];
      if (ch == '"') {
        quoted = !quoted;
        continue;
      }
      if (quoted) continue;
      if (ch == '(') {
        ++depth;
        continue;
      }
      if (ch == ')') {
        // A stray ")" is ignored; a negative depth would cancel the next "(" and split inside its
        // parentheses.
        if (depth > 0) --depth;
        continue;
      }
      if (depth > 0 || (ch != ';' && ch != separator)) continue;
    }
    finishArgument(argumentText.substr(begin, i - begin), count == 1 && keepSecondAsWritten,
                   &out[count]);
    // Stops before an index past the array; text after the eighth argument is dropped.
    if (++count == kMaxMacroArguments) break;
    begin = i + 1;
  }
  return count;
}

// ---- repeat counts ----------------------------------------------------------------

int repeatCount(std::string_view argument) {
  // "{DOWN }" writes no count, whatever an empty text reads as.
  if (argument.empty()) return 1;
  int level = valueStack.level;
  if (!pushString(argument)) return 1;
  int count = 1;
  // The evaluation must leave exactly one value in place of the pushed text; anything else keeps
  // the count at 1.
  if (evaluateText() && valueStack.level == level + 1) {
    const StackEntry& top = stackTop();
    // NAN fails both comparisons below, so a result that is not a number also keeps the count at
    // 1.
    double value = NAN;
    switch (top.kind) {
      case ValueKind::kInteger: value = top.integer; break;
      case ValueKind::kLong: value = top.longValue; break;
      // Fractions are cut, not rounded: 2.9 gives 2, and 0.5 gives 0, so the key is not delivered.
      case ValueKind::kReal: value = std::trunc(top.real); break;
      default: break;
    }
    if (value < 1) count = 0;
    else if (value <= kMaxRepeatCount) count = static_cast<int>(value);
  }
  // Drops the result, or whatever a failed evaluation left above the old level.
  valueStack.level = level;
  return count;
}
