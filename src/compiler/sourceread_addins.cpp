// [addins]: the add-in functions' names and numbers.
#include "compiler/sourceread_internal.h"

#include <algorithm>
#include <set>

#include "functions/addins.h"

namespace sourceread {

// Collects the add-in functions of [addins] into the application's description as pairs of number
// and name, refusing badly formed names and repeated or out-of-range numbers, and leaves the list
// sorted by number.
void readAddIns(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "addins");
  if (t == nullptr) return;
  std::set<long> numbers;
  for (auto&& [key, node] : *t) {
    std::string name(key.str());
    long number = 0;
    if (!integerOf(r, node, "an add-in's number", kFirstAddInNumber, kLastAddInNumber, &number)) continue;
    if (name.size() < 2 || name[0] != '@' || name.size() > kAddInNameMax) {
      error(r, positionOf(r, key.source()), "an add-in function is named as formulas write it: \"@NAME\"");
      continue;
    }
    if (!numbers.insert(number).second) {
      error(r, node, "the add-in number " + std::to_string(number) + " is given twice");
      continue;
    }
    r.app->description.addIns.push_back(AddInSpec{int(number), name});
  }
  // The table is keyed by name, so number order has to be made here; the set has kept the added
  // numbers distinct.
  std::sort(r.app->description.addIns.begin(), r.app->description.addIns.end(),
            [](const AddInSpec& a, const AddInSpec& b) { return a.number < b.number; });
}

}  // namespace sourceread
