// The DIF reader: the data after the header, entry by entry.
#include "exchange/dif.h"

#include <cstdlib>

namespace {

constexpr int kHeaderLines = 12;

struct Lines {
  std::string_view text;
  size_t at = 0;
  // The next line without its line feed (and a carriage return before it);
  // false at the end of the text.
  bool next(std::string_view* line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    size_t stop = end == std::string_view::npos ? text.size() : end;
    *line = text.substr(at, stop - at);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    at = end == std::string_view::npos ? text.size() : end + 1;
    return true;
  }
};

bool skipHeader(Lines& lines) {
  std::string_view line;
  for (int i = 0; i < kHeaderLines; ++i)
    if (!lines.next(&line)) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The number text of an entry's first line read as a real; malformed text
// reads as far as it goes (0 when nothing does).
double numberOf(std::string_view s) {
  std::string text(trimmed(s));
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

bool difHeaderComplete(std::string_view text) {
  Lines lines{text};
  return skipHeader(lines);
}

DifRead readDif(std::string_view text, std::vector<DifTuple>* tuples) {
  tuples->clear();
  Lines lines{text};
  if (!skipHeader(lines)) return DifRead::kShortHeader;
  std::string_view first, second;
  for (;;) {
    if (!lines.next(&first)) return DifRead::kBadData;
    size_t comma = first.find(',');
    std::string_view typeText = trimmed(first.substr(0, comma));
    std::string_view numberText = comma == std::string_view::npos ? std::string_view{} : first.substr(comma + 1);
    int type = std::atoi(std::string(typeText).c_str());
    if (!lines.next(&second)) return DifRead::kBadData;
    if (type == -1) {
      if (trimmed(second) != "BOT") break;
      tuples->emplace_back();
      continue;
    }
    if (tuples->empty()) tuples->emplace_back();   // values before any "BOT" go to a first tuple
    DifEntry entry;
    if (type == 0) {
      if (trimmed(second) != "V") return DifRead::kBadData;
      entry.kind = DifKind::kNumber;
      entry.text = std::string(trimmed(numberText));
      entry.number = numberOf(numberText);
    } else {
      std::string_view s = second;
      if (!s.empty() && s.front() == '"') s.remove_prefix(1);
      if (!s.empty() && s.back() == '"') s.remove_suffix(1);
      entry.kind = s.empty() ? DifKind::kEmpty : DifKind::kText;
      entry.text = std::string(s);
    }
    tuples->back().push_back(std::move(entry));
  }
  return trimmed(second) == "EOD" ? DifRead::kDone : DifRead::kBadData;
}
