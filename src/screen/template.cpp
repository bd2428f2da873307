// Input templates: placeholder classes, numeric and built-in masks, and
// laying a text into a mask (see template.h).
#include "screen/template.h"

#include "screen/format.h"
#include "store/intl.h"

namespace {

// These tests cover ASCII only, so an accented letter is refused by the A, N and P placeholders
// and upper() leaves it unchanged.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The characters of a file name besides letters and digits.
constexpr std::string_view kFileNameMarks = "#$%&()*-.:@[\\]^_{}~";

// Where the numeric template's decimal point stands; -1 when it has none.
int decimalPointAt(std::string_view templ) {
  size_t at = templ.find(international.decimalChar);
  return at == std::string_view::npos ? -1 : int(at);
}

// Right-aligns the integer digits of `text` into the placeholders before
// the point and lays the decimals after it.
std::string layNumber(std::string_view templ, std::string_view text) {
  // Example with "." and "," as decimal and thousands characters: "1234.5" in "99,999.99" fills
  // positions 5, 4, 3 and, past the comma, 1, then puts the 5 after the point, giving " 1,234.5 ".
  std::string buffer = blankTemplateText(templ);
  int point = decimalPointAt(templ);
  size_t split = text.find(international.decimalChar);
  std::string_view whole = text.substr(0, split);
  std::string_view decimals = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

  // Without a decimal point the integer places run to the end of the template.
  int place = point < 0 ? int(templ.size()) : point;
  for (size_t i = whole.size(); i-- > 0;) {
    char c = whole[i];
    // The mask supplies its own separators. A comma in "1,234" would find no place accepting it
    // and end the loop, losing the 1.
    if (c == ' ' || c == international.thousandsChar) continue;
    char kept = 0;
    int at = previousPlaceholder(templ, place);
    while (at >= 0 && !templateAccepts(templ[size_t(at)], c, &kept)) at = previousPlaceholder(templ, at);
    if (at < 0) break;   // more digits than places: the rest is dropped
    buffer[size_t(at)] = kept;
    place = at;
  }
  if (point < 0) return buffer;
  int from = point + 1;
  // Decimals fill from the left and the excess is cut, not rounded: "1.999" in "9.99" becomes
  // "1.99".
  for (char c : decimals) {
    char kept = 0;
    int at = nextPlaceholder(templ, from);
    while (at < int(templ.size()) && !templateAccepts(templ[size_t(at)], c, &kept))
      at = nextPlaceholder(templ, at + 1);
    if (at >= int(templ.size())) break;
    buffer[size_t(at)] = kept;
    from = at + 1;
  }
  return buffer;
}

}  // namespace

bool isTemplatePlaceholder(char t) {
  switch (t) {
    case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y': case 'P':
      return true;
    default:
      return false;
  }
}

// *kept is written even when the character is refused, so it has meaning only after a true result.
bool templateAccepts(char t, char c, char* kept) {
  *kept = c;
  switch (t) {
    case '9': return isDigit(c);
    case '#': return isDigit(c) || c == ' ' || c == '+' || c == '-';
    case 'A': return isLetter(c);
    case 'N': return isLetter(c) || isDigit(c);
    case 'X': return true;
    case '!': *kept = upper(c); return true;
    case 'L': *kept = upper(c); return *kept == 'Y' || *kept == 'N' || *kept == 'T' || *kept == 'F';
    case 'Y': *kept = upper(c); return *kept == 'Y' || *kept == 'N';
    case 'P': return isLetter(c) || isDigit(c) || kFileNameMarks.find(c) != std::string_view::npos;
    default: return false;
  }
}

// The answer depends on the current international settings. An empty template, or one of
// separators alone, is not numeric.
bool isNumericTemplate(std::string_view templ) {
  bool digitPlace = false;
  for (char t : templ) {
    if (t == '9' || t == '#') digitPlace = true;
    else if (t != international.decimalChar && t != international.thousandsChar) return false;
  }
  return digitPlace;
}

// With the date/time flag set, the decimals bits hold the kind instead of a number of places.
int dateTimeKind(uint16_t numberWord) {
  if (!(numberWord & kNumDateTime)) return 0;
  int kind = numberWord & kNumDecimalsMask;
  return kind >= 1 && kind <= 9 ? kind : 0;
}

std::string builtInTemplate(uint16_t styleWord, uint16_t numberWord) {
  // Yes/no is tested first and so wins over any date/time kind.
  if (styleWord & kStyleYesNo) return "L";
  int kind = dateTimeKind(numberWord);
  std::string s(1, international.dateIntl == 3 ? '.' : international.dateIntl == 4 ? '-' : '/');
  bool hms = international.timeIntl == 4;
  std::string t(1, international.timeIntl == 2 ? '.' : international.timeIntl == 3 ? ',' : ':');
  // The year has three places: it may be typed as an offset from 1900.
  switch (kind) {
    case 1: return "99-AAA-999";
    case 2: return "99-AAA";
    case 3: return "AAA-999";
    case 4: return "99" + s + "99" + s + "999";
    case 5: return "99" + s + "999";
    // The A is a letter placeholder and can take A or P, while the M is a literal that stays in
    // place.
    case 6: return "99:99:99 AM";
    case 7: return "99:99 AM";
    case 8: return hms ? "99h99m99s" : "99" + t + "99" + t + "99";
    case 9: return hms ? "99h99m" : "99" + t + "99";
    default: return {};
  }
}

// The buffer keeps the template's length, so one index serves both; the laying functions rely on
// this.
std::string blankTemplateText(std::string_view templ) {
  std::string buffer(templ);
  for (char& c : buffer)
    if (isTemplatePlaceholder(c)) c = ' ';
  return buffer;
}

std::string layIntoTemplate(std::string_view templ, std::string_view text) {
  if (isNumericTemplate(templ)) return layNumber(templ, text);
  std::string buffer = blankTemplateText(templ);
  int at = 0;
  const int length = int(templ.size());
  for (char c : text) {
    if (at >= length) break;
    // Typed separators are optional: "12/31/95" and "123195" both give "12/31/95 " in "99/99/999".
    // Placeholders are excluded here, so an "A" typed at an A place is stored, not stepped over.
    if (!isTemplatePlaceholder(templ[size_t(at)]) && templ[size_t(at)] == c) {
      ++at;
      continue;
    }
    char kept = 0;
    int place = nextPlaceholder(templ, at);
    while (place < length && !templateAccepts(templ[size_t(place)], c, &kept))
      place = nextPlaceholder(templ, place + 1);
    // The position stays put, so the next character is tried from the same place.
    if (place >= length) continue;   // nothing further takes it
    buffer[size_t(place)] = kept;
    at = place + 1;
  }
  return buffer;
}

bool templateTextFilled(std::string_view templ, std::string_view buffer) {
  for (size_t i = 0; i < templ.size() && i < buffer.size(); ++i)
    if (isTemplatePlaceholder(templ[i]) && buffer[i] != ' ') return true;
  return false;
}

// Blanks inside and literals after them survive: "12/  /   " from "99/99/999" returns "12/  /". An
// untouched mask returns "", so its literals alone never count as an entry.
std::string templateResultText(std::string_view templ, std::string_view buffer) {
  if (!templateTextFilled(templ, buffer)) return {};
  size_t end = buffer.find_last_not_of(' ');
  return std::string(buffer.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The search includes `from` itself, so callers pass the position plus one to move on.
int nextPlaceholder(std::string_view templ, int from) {
  const int length = int(templ.size());
  for (int i = from < 0 ? 0 : from; i < length; ++i)
    if (isTemplatePlaceholder(templ[size_t(i)])) return i;
  return length;
}

// The search excludes `from`, so a result can be passed straight back to step further left, and
// the template's length starts it at the last character.
int previousPlaceholder(std::string_view templ, int from) {
  if (from > int(templ.size())) from = int(templ.size());
  for (int i = from - 1; i >= 0; --i)
    if (isTemplatePlaceholder(templ[size_t(i)])) return i;
  return -1;
}
