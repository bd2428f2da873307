// Helpers for the application compiler's tests: compile a source text in
// memory and look at what came out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/source.h"

namespace talyxctest {

struct Compiled {
  bool ok = false;
  ApplicationDescription description;
  SourceApplication source;
  std::vector<SourceProblem> errors;
  std::vector<SourceProblem> warnings;
};

inline Compiled compileText(const std::string& text) {
  Compiled c;
  c.ok = readSourceText(text, "app.toml", &c.source, &c.errors) &&
         compileApplication(c.source, &c.description, &c.errors, &c.warnings);
  return c;
}

inline std::string problems(const std::vector<SourceProblem>& list) {
  std::string out;
  for (const SourceProblem& p : list) out += problemText(p) + "\n";
  return out;
}

// The cells of the formula list in recalculation order, as "A1 B2 ...".
inline std::string formulaOrder(const ApplicationDescription& d) {
  std::string out;
  for (const FormulaRecord& f : d.formulas) out += (out.empty() ? "" : " ") + cellNameText(f.column, f.row);
  return out;
}

inline const FormulaRecord* formulaAt(const ApplicationDescription& d, const std::string& cell) {
  for (const FormulaRecord& f : d.formulas)
    if (cellNameText(f.column, f.row) == cell) return &f;
  return nullptr;
}

inline const CellSpec* cellAt(const ApplicationDescription& d, const std::string& cell) {
  for (const CellSpec& c : d.cells)
    if (c.storeColumn <= 256 && cellNameText(c.storeColumn, c.row) == cell) return &c;
  return nullptr;
}

}  // namespace talyxctest
