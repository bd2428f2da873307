// The help source, read and written.
#include "compiler/helpsource.h"

namespace {

// Turns help text into screens of lines, and screens back into text. The parser makes one pass: a
// heading line grows the list of screens, and each content line goes to the last screen in that
// list. The writer puts back the marks the parser strips, the doubled "@" and the link ending, so
// the two must change together.
constexpr std::string_view kLinkStart = "{->";

// Takes at most five digits, so the sum can't overflow; callers check the range themselves.
bool wholeNumber(std::string_view digits, long* value) {
  if (digits.empty() || digits.size() > 5) return false;
  long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

bool failAt(std::string* error, int line, const std::string& why) {
  *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

}  // namespace

bool parseHelpSource(std::string_view text, HelpScreens* screens, std::string* error) {
  screens->clear();
  int lineNumber = 0;
  size_t from = 0;
  // A final newline ends the last line rather than starting an empty one.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return true;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 1 && line[0] == '@' && !(line.size() >= 2 && line[1] == '@')) {
      long n = 0;
      if (!wholeNumber(line.substr(1), &n) || n < 1 || n > 65535)
        return failAt(error, lineNumber, "a screen heading is \"@\" and a screen number 1 to 65535");
      // The list's size is the last number started, so this refuses a repeated number as well as a
      // lower one.
      if (size_t(n) <= screens->size())
        return failAt(error, lineNumber, "screen " + std::to_string(n) + " comes after screen " +
                                             std::to_string(screens->size()) + ": screens go in order");
      // "@4" straight after "@1" grows the list from 1 to 4 and leaves screens 2 and 3 empty.
      screens->resize(size_t(n));
      continue;
    }
    if (screens->empty()) return failAt(error, lineNumber, "the text starts with a screen heading such as \"@1\"");
    if (line.size() >= 2 && line[0] == '@') line.remove_prefix(1);
    HelpLine out;
    size_t link = line.rfind(kLinkStart);
    if (link != std::string_view::npos && line.back() == '}') {
      long n = 0;
      // For "Loans{->2}" the size is 10 and the mark is at 5, so this takes 10 - 5 - 3 - 1 = 1
      // character from position 8, the "2".
      std::string_view digits = line.substr(link + kLinkStart.size(), line.size() - link - kLinkStart.size() - 1);
      if (!wholeNumber(digits, &n) || n < 1 || n > 65535)
        return failAt(error, lineNumber, "a link is \"{->N}\" with a screen number 1 to 65535");
      out.link = int(n);
      line = line.substr(0, link);
    }
    out.text = std::string(line);
    std::vector<HelpLine>& screen = screens->back();
    if (screen.size() >= size_t(kHelpScreenLines))
      return failAt(error, lineNumber, "screen " + std::to_string(screens->size()) + " has more than 18 lines");
    screen.push_back(std::move(out));
  }
  return true;
}

std::string helpSourceText(const HelpScreens& screens) {
  std::string out;
  for (size_t n = 0; n < screens.size(); ++n) {
    // The last screen is written even when empty; without its heading, reading the text back would
    // give fewer screens.
    if (screens[n].empty() && n + 1 < screens.size()) continue;   // skipped numbers are empty screens
    out += "@" + std::to_string(n + 1) + "\n";
    for (const HelpLine& line : screens[n]) {
      if (!line.text.empty() && line.text[0] == '@') out += "@";
      out += line.text;
      if (line.link != 0) out += "{->" + std::to_string(line.link) + "}";
      out += "\n";
    }
  }
  return out;
}
