// The compiler proper: a SourceApplication becomes the description that
// the builder writes.
//
// Owns nothing that outlives a call, but borrows engine-wide state of the
// formula engine while it runs, because it compiles every formula with the
// engine's own parser (formula/parser.h): the used area (`sheet`), the
// range name lookup, the add-in table and the international notation are
// set from the source first and put back afterwards. So the same formula
// text means the same in the source as in a cell entry at run time.
//
// For each formula: the parser's code becomes a formula unit (header 257,
// or 258 where integer arithmetic is safe, see integerSafe below; a
// formula that is one cell reference takes the unit's single-reference
// form). The units go into the formula list in natural recalculation
// order (compile.cpp: recalculationOrder). The message table is the
// default catalogue (compiler/catalogue.h) with the author's texts over
// it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/builder.h"
#include "compiler/exprtree.h"
#include "compiler/source.h"

// False when any formula is refused (every refusal is in *errors);
// circular references and other things worth a word go to *warnings.
bool compileApplication(const SourceApplication& source, ApplicationDescription* out,
                        std::vector<SourceProblem>* errors, std::vector<SourceProblem>* warnings);

// The reader and the compiler in one run, so that one run lists every
// error: the formulas are compiled even when the reader found errors
// elsewhere. The errors come in source position order (problems of the
// whole file first). False when any error was found; *out is then not to
// be written.
bool compileSourceText(std::string_view text, const std::string& fileName, SourceApplication* source,
                       ApplicationDescription* out, std::vector<SourceProblem>* errors,
                       std::vector<SourceProblem>* warnings);
// The same for the source file at `path`.
bool compileSourceFile(const std::string& path, SourceApplication* source, ApplicationDescription* out,
                       std::vector<SourceProblem>* errors, std::vector<SourceProblem>* warnings);

// The order in which formulas are evaluated: every formula after the
// formulas whose cells it reads (directly or through a range); of the
// formulas that are free to go next, the first in store order (column by
// column, each column from the top). A circular reference is broken at the
// first cell of the cycle in that order, which then goes as if its
// references into the cycle were satisfied. `reads` gives, for formula i,
// the indices of the formulas it reads. Each cycle found is appended to
// *cycles as the formula indices in store order.
struct FormulaCell {
  int column;
  int row;
};
std::vector<int> recalculationOrder(const std::vector<FormulaCell>& cells, const std::vector<std::vector<int>>& reads,
                                    std::vector<std::vector<int>>* cycles);

// What a formula's value can be, for the integer-safety rule: any value
// (a real may come), or whole numbers within [lo, hi] and/or texts.
struct ValueRange {
  bool any = true;
  bool whole = false;
  bool text = false;
  int64_t lo = 0, hi = 0;
};
// The cells whose values are known to the rule: the formula cells that
// are themselves integer-safe (and cannot be typed over), and protected
// plain labels (texts). Every other cell may hold a real.
using CellValueLookup = ValueRange (*)(void* context, int column, int row);
// The value range of the tree's result. The formula is integer-safe when
// the result is not `any`: then integer arithmetic (header 258) gives the
// same value as real arithmetic for every input the cells can hold.
ValueRange formulaValueRange(const ExprTree& tree, CellValueLookup lookup, void* context);

// The unit of compiled expression code (the parser's code with its final
// 508 removed, or a single reference): header, target, flags.
std::vector<uint8_t> formulaUnit(int column, int row, const std::vector<uint8_t>& parserCode, bool integerMode);
