// [names]: the range names, and the one check of a name that macros share.
#include "compiler/sourceread_internal.h"

namespace sourceread {

// Turns each key and its range text into a range name of the application, with the name folded to
// upper case. readNames parses the range first and passes only good ones to addName, which checks
// the length, claims the name in r.nameAt and then appends it to the description. That map is
// shared through the reader, so a name claimed by one caller is refused to the next.
void addName(Reader& r, const std::string& name, const CellRange& range, const SourcePosition& where) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper.empty() || upper.size() > 15) {
    error(r, where, "a range name has 1 to 15 characters: \"" + name + "\"");
    return;
  }
  // emplace leaves an existing entry alone, so it->second is still the first position when a
  // duplicate is reported. Because the key is folded, "Total" and "TOTAL" collide.
  auto [it, fresh] = r.nameAt.emplace(upper, where);
  if (!fresh) {
    error(r, where, "the range name \"" + upper + "\" is given twice (first at " + positionText(it->second) + ")");
    return;
  }
  r.app->description.rangeNames.push_back(RangeNameSpec{upper, range});
}

void readNames(Reader& r, const toml::table& root) {
  const toml::table* names = tableField(r, root, "names");
  if (names == nullptr) return;
  for (auto&& [key, node] : *names) {
    std::string text;
    if (!stringOf(r, node, "a range", &text)) continue;
    CellRange range;
    if (!parseRangeName(text, &range)) {
      error(r, node, "\"" + text + "\" is no range (A1, A1..C5 or A5..C*)");
      continue;
    }
    addName(r, std::string(key.str()), range, positionOf(r, key.source()));
  }
}

}  // namespace sourceread
