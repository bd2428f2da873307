// The characters of a source that the TOML reader is not handed.
//
// The TOML library asks, of characters outside strings and of a few inside
// them, whether they are white space; for some characters outside ASCII
// (many accented letters, Greek letters) that question reaches a state the
// library holds impossible, and its answer is undefined. TOML allows no
// such character there anyway: outside strings and comments only ASCII
// may stand, and in a multi-line basic string a backslash may be followed
// only by an escape letter or by the white space of a line continuation.
// So these are refused here first, with a message that says where, and
// the library never meets them.
#include "compiler/sourcescan.h"

namespace {

enum class Scan { kValue, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };

bool startsWith(std::string_view text, size_t at, std::string_view what) {
  return text.compare(at, what.size(), what) == 0;
}

bool asciiSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool scanSourceCharacters(std::string_view text, SourceCharacterProblem* problem) {
  Scan state = Scan::kValue;
  int line = 1, column = 1;
  // In a multi-line basic string: what follows a backslash (its escape
  // letter, or the white space of a line continuation and then the first
  // character of the continued text).
  bool afterBackslash = false, continuing = false;
  auto fail = [&](const char* why) {
    problem->line = line;
    problem->column = column;
    problem->message = why;
    return false;
  };
  size_t i = 0;
  // A byte-order mark opens a file; it is no character of the text.
  if (startsWith(text, 0, "\xEF\xBB\xBF")) i = 3;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t step = 1;
    switch (state) {
      case Scan::kValue:
        if (c == '#') {
          state = Scan::kComment;
        } else if (startsWith(text, i, "\"\"\"")) {
          state = Scan::kMultiBasic;
          step = 3;
        } else if (startsWith(text, i, "'''")) {
          state = Scan::kMultiLiteral;
          step = 3;
        } else if (c == '"') {
          state = Scan::kBasic;
        } else if (c == '\'') {
          state = Scan::kLiteral;
        } else if (c >= 0x80) {
          return fail("a character that is not ASCII stands outside quotes; write it inside a string");
        }
        break;
      case Scan::kComment:
        if (c == '\n') state = Scan::kValue;
        break;
      case Scan::kBasic:
        if (c == '\\' && i + 1 < text.size()) {
          step = 2;
        } else if (c == '"' || c == '\n') {
          state = Scan::kValue;
        }
        break;
      case Scan::kLiteral:
        if (c == '\'' || c == '\n') state = Scan::kValue;
        break;
      case Scan::kMultiBasic:
        if (afterBackslash) {
          afterBackslash = false;
          if (c >= 0x80) return fail("a backslash in a string is followed by a character that is not ASCII");
          if (asciiSpace(c)) continuing = true;
          else if (c == '\\') afterBackslash = true;
          break;
        }
        if (continuing) {
          if (asciiSpace(c)) break;
          continuing = false;
          if (c >= 0x80)
            return fail("a line continued with a backslash goes on with a character that is not ASCII; "
                        "write it with an escape such as \\u00E9");
        }
        if (c == '\\') {
          afterBackslash = true;
        } else if (startsWith(text, i, "\"\"\"")) {
          // Up to two more quotes may belong to the text before the end.
          size_t quotes = 3;
          while (quotes < 5 && i + quotes < text.size() && text[i + quotes] == '"') ++quotes;
          state = Scan::kValue;
          step = quotes;
        }
        break;
      case Scan::kMultiLiteral:
        if (startsWith(text, i, "'''")) {
          size_t quotes = 3;
          while (quotes < 5 && i + quotes < text.size() && text[i + quotes] == '\'') ++quotes;
          state = Scan::kValue;
          step = quotes;
        }
        break;
    }
    // Positions count characters, as the TOML reader's do: continuation
    // bytes of UTF-8 take no column of their own.
    for (size_t k = 0; k < step && i + k < text.size(); ++k) {
      unsigned char b = static_cast<unsigned char>(text[i + k]);
      if (b == '\n') {
        ++line;
        column = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++column;
      }
    }
    i += step - 1;
  }
  return true;
}
