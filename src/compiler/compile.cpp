// The compiler proper: formulas, their order and arithmetic, the message
// table.
#include "compiler/compile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <set>

#include "codec/appformat.h"
#include "compiler/catalogue.h"
#include "formula/code.h"
#include "formula/parser.h"
#include "functions/addins.h"
#include "functions/functions.h"
#include "store/intl.h"

// ---------------------------------------------------------------------------
// Natural order

std::vector<int> recalculationOrder(const std::vector<FormulaCell>& cells, const std::vector<std::vector<int>>& reads,
                                    std::vector<std::vector<int>>* cycles) {
  // A topological sort: formulas with nothing left to wait for sit in a priority queue, and
  // placing one releases its readers. The strongly connected components are worked out beforehand,
  // since they both name the cycles and tell the main loop where a cycle may be broken once the
  // queue runs dry.
  size_t n = cells.size();
  // Store order compares the column first, then the row, so column 1 row 9 comes before column 2
  // row 1.
  auto before = [&](int a, int b) {
    return std::pair(cells[size_t(a)].column, cells[size_t(a)].row) <
           std::pair(cells[size_t(b)].column, cells[size_t(b)].row);
  };
  // readers[g]: the formulas that read formula g.
  std::vector<std::vector<int>> readers(n);
  // waiting[f] counts the distinct formulas that f reads and that are not placed yet; at 0, f is
  // free to go.
  std::vector<int> waiting(n, 0);
  for (size_t f = 0; f < n; ++f) {
    // The set drops duplicates, which arise when a formula names a cell twice or also covers it
    // with a range. Each pair must give exactly one reader entry and one count, because place()
    // takes off one per entry.
    std::set<int> distinct(reads[f].begin(), reads[f].end());
    for (int g : distinct) {
      readers[size_t(g)].push_back(int(f));
      ++waiting[f];
    }
  }
  // The queue keeps its greatest element on top, so the comparison is turned round to bring the
  // first cell in store order out first.
  auto later = [&](int a, int b) { return before(b, a); };
  std::priority_queue<int, std::vector<int>, decltype(later)> ready(later);
  for (size_t f = 0; f < n; ++f)
    if (waiting[f] == 0) ready.push(int(f));
  std::vector<int> order;
  std::vector<bool> placed(n, false);
  // The mark is set before the readers are walked, so a formula that reads itself, or a cycle
  // member placed early, is not queued a second time.
  auto place = [&](int f) {
    placed[size_t(f)] = true;
    order.push_back(f);
    for (int r : readers[size_t(f)])
      if (!placed[size_t(r)] && --waiting[size_t(r)] == 0) ready.push(r);
  };

  // Strongly connected components (Tarjan), to name the cycles.
  std::vector<int> index(n, -1), low(n, 0), component(n, -1);
  std::vector<bool> onStack(n, false);
  std::vector<int> stack;
  int counter = 0, components = 0;
  std::vector<std::vector<int>> members;
  // low[v] sinks to the smallest index that v can reach among the formulas still on the stack.
  // Edges run from a formula to those it reads, so a component is closed only after the components
  // it reads from.
  std::function<void(int)> visit = [&](int v) {
    index[size_t(v)] = low[size_t(v)] = counter++;
    stack.push_back(v);
    onStack[size_t(v)] = true;
    for (int w : reads[size_t(v)]) {
      if (index[size_t(w)] < 0) {
        visit(w);
        low[size_t(v)] = std::min(low[size_t(v)], low[size_t(w)]);
      } else if (onStack[size_t(w)]) {
        // A formula already off the stack belongs to a closed component and must not pull low[v]
        // down, or two separate components would merge.
        low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
      }
    }
    // v could reach nothing older than itself, so it is the root: everything above it on the
    // stack, v included, makes up one component.
    if (low[size_t(v)] == index[size_t(v)]) {
      members.emplace_back();
      int w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[size_t(w)] = false;
        component[size_t(w)] = components;
        members.back().push_back(w);
      } while (w != v);
      ++components;
    }
  };
  for (size_t v = 0; v < n; ++v)
    if (index[v] < 0) visit(int(v));
  if (cycles != nullptr) {
    for (auto& m : members) {
      // A component of one formula is a cycle only when that formula reads its own cell; otherwise
      // it is an ordinary formula and is not reported.
      bool selfRead = m.size() == 1 &&
                      std::find(reads[size_t(m[0])].begin(), reads[size_t(m[0])].end(), m[0]) != reads[size_t(m[0])].end();
      if (m.size() > 1 || selfRead) {
        // Afterwards m[0] is the cycle's first cell, on which the sort of the cycles below and the
        // warning in compileApplication rely.
        std::sort(m.begin(), m.end(), before);
        cycles->push_back(m);
      }
    }
    std::sort(cycles->begin(), cycles->end(), [&](const auto& a, const auto& b) { return before(a[0], b[0]); });
  }

  // Each pass either takes a formula from the queue or breaks a cycle. The queue is served first,
  // so a cycle is broken only when no free formula is left.
  while (order.size() < n) {
    if (!ready.empty()) {
      int f = ready.top();
      ready.pop();
      if (!placed[size_t(f)]) place(f);
      continue;
    }
    // Only formulas in or behind a cycle are left: break the first cycle
    // (in store order) that nothing outside it still holds up, at its
    // first cell.
    int pick = -1;
    // Components cannot wait for each other in a circle, so at least one always has no unplaced
    // formula outside it to wait for, and pick gets set. Example: A1 reads B1, B1 reads A1, C1
    // reads A1. C1 is held from outside, A1 comes before B1, so A1 is picked; that frees both
    // others and the order is A1, B1, C1.
    for (size_t f = 0; f < n; ++f) {
      if (placed[f]) continue;
      bool heldOutside = false;
      for (int g : reads[f])
        if (!placed[size_t(g)] && component[size_t(g)] != component[f]) heldOutside = true;
      if (!heldOutside && (pick < 0 || before(int(f), pick))) pick = int(f);
    }
    place(pick);
  }
  return order;
}

// ---------------------------------------------------------------------------
// Integer safety

namespace {

// Bounds are computed in 64 bits and compared with these 32-bit limits afterwards, so the check
// itself does not overflow.
constexpr int64_t kLongMin = INT32_MIN, kLongMax = INT32_MAX;

ValueRange anyValue() { return ValueRange{}; }
// A result that may leave the 32-bit range counts as unknown, which keeps the formula real under
// kAuto. Example: 2000000000 + 2000000000 gives 4000000000, above 2147483647, so the sum is `any`.
ValueRange wholeRange(int64_t lo, int64_t hi) {
  if (lo < kLongMin || hi > kLongMax) return anyValue();
  return ValueRange{false, true, false, lo, hi};
}
ValueRange textValue() { return ValueRange{false, false, true, 0, 0}; }
ValueRange truthValue() { return wholeRange(0, 1); }

// The value may come from either side. Bounds are taken only from a side that can be a number, so
// the zeros stored with a pure text do not widen them: a text united with [5, 9] stays [5, 9] with
// both flags set.
ValueRange unite(const ValueRange& a, const ValueRange& b) {
  if (a.any || b.any) return anyValue();
  ValueRange out{false, a.whole || b.whole, a.text || b.text, 0, 0};
  if (a.whole && b.whole) out.lo = std::min(a.lo, b.lo), out.hi = std::max(a.hi, b.hi);
  else if (a.whole) out.lo = a.lo, out.hi = a.hi;
  else if (b.whole) out.lo = b.lo, out.hi = b.hi;
  return out;
}

// The numbers an operand stands for in arithmetic: texts count as 0.
void numberBounds(const ValueRange& v, int64_t* lo, int64_t* hi) {
  *lo = v.whole ? v.lo : 0;
  *hi = v.whole ? v.hi : 0;
  // A value that may also be a text must let 0 in: [5, 9] or a text becomes [0, 9].
  if (v.text) *lo = std::min<int64_t>(*lo, 0), *hi = std::max<int64_t>(*hi, 0);
}

// What stays the same through the whole recursion of rangeOf; only the node index changes.
struct RangeReader {
  const ExprTree& tree;
  CellValueLookup lookup;
  void* context;
};

// Works from the leaves up: each node's range follows from the ranges of its children. Calls leave
// the first switch and are handled below it, after their arguments are known.
ValueRange rangeOf(const RangeReader& r, int i) {
  const ExprNode& n = r.tree.nodes[size_t(i)];
  auto child = [&](size_t k) { return rangeOf(r, n.children[k]); };
  switch (n.kind) {
    case ExprKind::kInteger:
    case ExprKind::kLong: return wholeRange(n.integer, n.integer);
    case ExprKind::kString: return textValue();
    // Precision depends on the caller's table here: a formula cell that has not been decided yet
    // comes back as `any`.
    case ExprKind::kCell: return r.lookup(r.context, n.cell.column, n.cell.row);
    case ExprKind::kReal:
    case ExprKind::kRange:
    case ExprKind::kRangeValue:
    case ExprKind::kIndirect: return anyValue();
    case ExprKind::kUnary: {
      ValueRange x = child(0);
      if (x.any) return x;
      if (n.code == kOpNot) return truthValue();
      int64_t lo, hi;
      numberBounds(x, &lo, &hi);
      // Negation swaps the bounds: [2, 5] becomes [-5, -2]. The lowest 32-bit number has no
      // positive counterpart, so a range that starts there turns into `any`.
      return wholeRange(-hi, -lo);
    }
    case ExprKind::kBinary: {
      ValueRange a = child(0), b = child(1);
      // This holds for comparisons too: their result is a truth value, but which one can hang on a
      // fraction that integer arithmetic would lose.
      if (a.any || b.any) return anyValue();
      int64_t alo, ahi, blo, bhi;
      numberBounds(a, &alo, &ahi);
      numberBounds(b, &blo, &bhi);
      switch (n.code) {
        case kOpAdd: return wholeRange(alo + blo, ahi + bhi);
        // The smallest difference takes the largest subtrahend: [1, 5] - [2, 3] gives [1 - 3, 5 -
        // 2] = [-2, 3].
        case kOpSubtract: return wholeRange(alo - bhi, ahi - blo);
        case kOpMultiply: {
          // With mixed signs an extreme can lie at any corner: [-2, 3] * [4, 5] has the products
          // -8, -10, 12 and 15, hence [-10, 15]. Factors within 32 bits keep each product within
          // 64.
          int64_t p[] = {alo * blo, alo * bhi, ahi * blo, ahi * bhi};
          return wholeRange(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
        }
        case kOpConcat: return textValue();
        case kOpDivide:
        case kOpPower: return anyValue();   // division truncates, powers go through reals
        default: return truthValue();       // comparisons and logic
      }
    }
    case ExprKind::kCall: break;
  }
  std::vector<ValueRange> args;
  for (size_t k = 0; k < n.children.size(); ++k) args.push_back(child(k));
  auto allKnown = [&](size_t from) {
    for (size_t k = from; k < args.size(); ++k)
      if (args[k].any) return false;
    return true;
  };
  switch (n.code) {
    case kOpTrue:
    case kOpFalse: return truthValue();
    case kOpNa:
    case kOpErr: return wholeRange(0, 0);   // NA and ERR travel alike in both modes
    case kOpIsNa:
    case kOpIsErr:
    case kOpIsNumber:
    case kOpIsString: return truthValue();  // a rounded real is still a number
    case kOpIf: {
      // An unknown condition makes the result unknown even when both branches are known, since a
      // fraction could choose another branch. Otherwise either branch may come: 5 or "x" gives the
      // number range [5, 5] plus text.
      if (args.size() != 3 || args[0].any) return anyValue();
      return unite(args[1], args[2]);
    }
    case kOpChoose: {
      if (args.empty() || args[0].any) return anyValue();
      // Starts with neither numbers nor texts, the neutral value for unite(), so the alternatives
      // alone decide the range.
      ValueRange out{false, false, false, 0, 0};
      for (size_t k = 1; k < args.size(); ++k) out = unite(out, args[k]);
      return out;
    }
    case kOpExact: return allKnown(0) ? truthValue() : anyValue();
    case kOpLength:
    case kOpFind: return allKnown(0) ? wholeRange(0, kMaxStringLength) : anyValue();
    case kOpCode: return allKnown(0) ? wholeRange(0, 255) : anyValue();
    case kOpUpper:
    case kOpLower:
    case kOpProper:
    case kOpTrim:
    case kOpClean:
    case kOpChar:
    case kOpLeft:
    case kOpRight:
    case kOpMid:
    case kOpReplace:
    case kOpRepeat: return allKnown(0) ? textValue() : anyValue();
    case kOpAbs: {
      if (!allKnown(0) || args.size() != 1) return anyValue();
      int64_t lo, hi;
      numberBounds(args[0], &lo, &hi);
      // The larger magnitude of the two ends is the upper bound: [-7, 3] gives [0, 7]. The lower
      // bound is simply 0, which is wide but correct.
      return wholeRange(0, std::max(std::abs(lo), std::abs(hi)));
    }
    case kOpRows:
    // The argument's range is not asked for: the count comes from the extent of a range, not from
    // the values in it.
    case kOpCols: return wholeRange(0, kLastSheetRow);
    // A function not listed above counts as unknown, so a new one keeps its formulas real under
    // kAuto until a case is added here.
    default: return anyValue();
  }
}

}  // namespace

ValueRange formulaValueRange(const ExprTree& tree, CellValueLookup lookup, void* context) {
  if (tree.root < 0) return anyValue();
  return rangeOf(RangeReader{tree, lookup, context}, tree.root);
}

std::vector<uint8_t> formulaUnit(int column, int row, const std::vector<uint8_t>& parserCode, bool integerMode) {
  std::vector<uint8_t> expression = parserCode;
  if (expression.size() >= 2 && readWord(expression.data() + expression.size() - 2) == kOpExpressionEnd)
    expression.resize(expression.size() - 2);
  // Five bytes are a two-byte kOpCell and a three-byte cell, so the whole formula is one cell
  // reference.
  bool single = expression.size() == 5 && readWord(expression.data()) == kOpCell;
  std::vector<uint8_t> unit(kUnitHeaderBytes);
  writeWord(unit.data(), integerMode ? kOpIntUnit : kOpRealUnit);
  writeCodeCell(unit.data() + 2, column, row);
  if (single) {
    // In this form the flag takes the place of the kOpCell word; only the three cell bytes follow,
    // hence the length 3.
    writeWord(unit.data() + 5, kUnitSingleReference | 3);
    unit.insert(unit.end(), expression.begin() + 2, expression.end());
  } else {
    // The length shares its word with the flags, so it is masked to keep it out of their bits.
    writeWord(unit.data() + 5, int(expression.size()) & kUnitLengthMask);
    unit.insert(unit.end(), expression.begin(), expression.end());
  }
  return unit;
}

// ---------------------------------------------------------------------------
// The engine state the parser reads, set from the source for one run

namespace {

// Kept at file level because the two callbacks below take no context argument. ParserState fills
// it before parsing and empties it afterwards.
std::vector<std::string> g_nameEntries;

int nameCount() { return int(g_nameEntries.size()); }
// Rows count from 1: row 1 is element 0 of the vector, and row 0 is refused like a row past the
// end.
bool nameEntry(int row, std::string* text) {
  if (row < 1 || row > int(g_nameEntries.size())) return false;
  *text = g_nameEntries[size_t(row) - 1];
  return true;
}
const RangeNameSource kSourceNames{nameCount, nameEntry};

// Sets the engine state in its constructor and undoes it in its destructor, so every way out of
// the parsing block cleans up. It must be alive for each compileText() call, and since the state
// is global, two must not overlap.
struct ParserState {
  WorksheetValues sheetBefore;
  InternationalSettings intlBefore;

  explicit ParserState(const ApplicationDescription& d) : sheetBefore(sheet), intlBefore(international) {
    // Registration happens once per process and is not undone by the destructor.
    static bool functionsRegistered = false;
    if (!functionsRegistered) {
      registerAllFunctions();
      functionsRegistered = true;
    }
    // Formulas are written in the application's notation: its punctuation
    // gives the decimal character and the argument separator.
    internationalFromSettings(d.settings);
    sheet.lastColumnInUse = d.worksheet.lastColumnInUse;
    sheet.lastRowInUse = d.worksheet.lastRowInUse;
    std::vector<RangeNameSpec> names = d.rangeNames;
    // Only the copy is sorted by name; the description keeps its own order of range names.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    g_nameEntries.clear();
    for (const RangeNameSpec& n : names) {
      // A name that cannot be encoded gets no entry, so the rows of the others stay consecutive.
      std::string text;
      if (encodeRangeNameEntry(n.name, n.range, &text)) g_nameEntries.push_back(text);
    }
    setRangeNameSource(&kSourceNames);
    std::vector<uint8_t> records;
    for (const AddInSpec& a : d.addIns) {
      // The old size is the offset of the new record; the records lie one after another without
      // gaps, as loadAddIns() is given just the start and the count.
      size_t at = records.size();
      records.resize(at + kAddInRecordBytes);
      packAddInRecord(AddInRecord{a.number, a.name}, records.data() + at);
    }
    // Cleared first, so that add-ins from an earlier load do not mix with those of this source.
    clearAddIns();
    loadAddIns(records.data(), d.addIns.size());
  }
  ~ParserState() {
    // The source is withdrawn before its entries are emptied, so the engine does not look names up
    // in a cleared list.
    setRangeNameSource(nullptr);
    g_nameEntries.clear();
    clearAddIns();
    sheet = sheetBefore;
    international = intlBefore;
  }
};

// What the parser found wrong, in the author's words.
std::string refusalText(FormulaRefusal reason) {
  // kNone leaves the switch and ends at the general sentence after it, so the caller always gets a
  // text to show.
  switch (reason) {
    case FormulaRefusal::kNone: break;
    case FormulaRefusal::kOperandExpected:
      return "an operand (a number, text, cell, range, range name or function) was expected";
    case FormulaRefusal::kOperatorExpected: return "an operator was expected between two operands";
    case FormulaRefusal::kCloseExpected: return "a closing parenthesis was expected";
    case FormulaRefusal::kNothingToClose: return "this closing parenthesis has no opening one";
    case FormulaRefusal::kSeparatorMisplaced:
      return "an argument separator outside a function's arguments, or one argument too many";
    case FormulaRefusal::kArgumentCount: return "the function has too few or too many arguments";
    case FormulaRefusal::kRangeExpected: return "the function takes a range (a cell, range or range name) there";
    case FormulaRefusal::kUnknownFunction: return "an unknown function name";
    case FormulaRefusal::kOpenExpected: return "the function's arguments in parentheses were expected";
    case FormulaRefusal::kNoArgumentsTaken: return "the function takes no arguments";
    case FormulaRefusal::kUnknownName: return "an unknown range name (no [names] entry, macro name, cell or range)";
    case FormulaRefusal::kOutsideSheet: return "a reference outside the used area";
    case FormulaRefusal::kUnknownOperator: return "\"#\" starts no logical operator (#AND#, #OR#, #NOT#)";
    case FormulaRefusal::kUnclosedString: return "the text has no closing quote";
    case FormulaRefusal::kTooComplex: return "more operands or operators than a formula can hold";
    case FormulaRefusal::kTooLong: return "the formula's code is longer than 240 bytes";
  }
  return "the formula is refused";
}

// One per source formula, at the same index. When treeRead is false the code is still used for the
// unit, but the tree tells nothing about what the formula reads or yields.
struct Compiled {
  std::vector<uint8_t> code;   // the parser's, 508 included
  ExprTree tree;
  bool treeRead = false;
};

struct LookupContext {
  const std::map<std::pair<int, int>, ValueRange>* known;
};

// CellValueLookup is a plain function pointer, so the table travels through the context. A cell
// that is not in the table gets the default ValueRange, which is `any`.
ValueRange lookupCell(void* context, int column, int row) {
  auto* c = static_cast<LookupContext*>(context);
  auto it = c->known->find({column, row});
  return it == c->known->end() ? ValueRange{} : it->second;
}

// The corners may stand in either order, and a last row below 1 means through the last row in use:
// with 20 rows in use, a range from row 5 to row 0 covers rows 5 to 20.
bool insideRange(const CellRange& r, int column, int row, int lastRowInUse) {
  int lastRow = r.lastRow < 1 ? lastRowInUse : r.lastRow;
  return column >= std::min<int>(r.firstColumn, r.lastColumn) && column <= std::max<int>(r.firstColumn, r.lastColumn) &&
         row >= std::min<int>(r.firstRow, lastRow) && row <= std::max<int>(r.firstRow, lastRow);
}

// The first cell or range the formula reads beyond the used area, as
// text; "" when it reads inside it. A range that reaches through the last
// row (a last row of 0 or less) ends inside it.
std::string referenceOutside(const ExprTree& tree, const WorksheetSpec& sheet) {
  std::vector<CellAddress> cells;
  std::vector<CellRange> ranges;
  exprReferences(tree, &cells, &ranges);
  auto beyond = [&](int column, int row) { return column > sheet.lastColumnInUse || row > sheet.lastRowInUse; };
  for (const CellAddress& a : cells)
    if (beyond(a.column, a.row)) return cellNameText(a.column, a.row);
  for (const CellRange& r : ranges) {
    int lastRow = r.lastRow < 1 ? 1 : std::max<int>(r.firstRow, r.lastRow);
    if (beyond(std::max<int>(r.firstColumn, r.lastColumn), lastRow)) return rangeNameText(r);
  }
  return {};
}

}  // namespace

bool compileApplication(const SourceApplication& source, ApplicationDescription* out,
                        std::vector<SourceProblem>* errors, std::vector<SourceProblem>* warnings) {
  // All work is done on a copy, so *out stays as it was when a formula is refused.
  ApplicationDescription d = source.description;
  // The list may already hold errors from the reader; only those added here decide this function's
  // result.
  size_t errorsBefore = errors->size();
  const std::vector<SourceFormula>& formulas = source.formulas;
  std::vector<Compiled> compiled(formulas.size());
  {
    // The engine state is needed only while formulas are parsed; the closing brace of this block
    // puts it back before ordering starts.
    ParserState state(d);
    for (size_t i = 0; i < formulas.size(); ++i) {
      const SourceFormula& f = formulas[i];
      int position = 0;
      FormulaRefusal reason = FormulaRefusal::kNone;
      if (!compileText(f.text, &compiled[i].code, &position, true, &reason)) {
        // Keeps the character number within 1 and the text's length: position 4 gives 3, and the
        // message then shows the first three characters as the accepted part.
        int at = std::max(1, std::min(position - 1, int(f.text.size())));
        std::string shown = f.text.substr(0, size_t(at));
        errors->push_back(SourceProblem{f.where, "bad formula in " + cellNameText(f.column, f.row) + ": \"" + f.text +
                                                     "\" is refused at character " + std::to_string(at) + ": " +
                                                     refusalText(reason) + " (after \"" + shown + "\")"});
        continue;
      }
      std::string problem;
      compiled[i].treeRead = readExpressionTree(compiled[i].code.data(), int(compiled[i].code.size()),
                                                &compiled[i].tree, &problem);
      if (!compiled[i].treeRead) {
        warnings->push_back(SourceProblem{f.where, "the cells that " + cellNameText(f.column, f.row) +
                                                       " reads cannot be followed (" + problem +
                                                       "); it is ordered as if it read none and kept real"});
        continue;
      }
      // A range name may lie outside the used area (a macro's does), but a
      // formula reads only inside it, as a typed address already must:
      // what lies outside keeps no value, and no text could say it again.
      std::string outside = referenceOutside(compiled[i].tree, d.worksheet);
      if (!outside.empty())
        errors->push_back(SourceProblem{f.where, "bad formula in " + cellNameText(f.column, f.row) + ": \"" + f.text +
                                                     "\" reads " + outside + ", outside the used area " +
                                                     cellNameText(d.worksheet.lastColumnInUse,
                                                                  d.worksheet.lastRowInUse)});
    }
  }
  // Checked only after the loop, so that one run reports every refused formula.
  if (errors->size() != errorsBefore) return false;

  // Which formula cells each formula reads.
  std::map<std::pair<int, int>, int> formulaAt;
  std::vector<FormulaCell> cells;
  for (size_t i = 0; i < formulas.size(); ++i) {
    formulaAt[{formulas[i].column, formulas[i].row}] = int(i);
    cells.push_back(FormulaCell{formulas[i].column, formulas[i].row});
  }
  std::vector<std::vector<int>> reads(formulas.size());
  for (size_t i = 0; i < formulas.size(); ++i) {
    std::vector<CellAddress> refCells;
    std::vector<CellRange> refRanges;
    exprReferences(compiled[i].tree, &refCells, &refRanges);
    for (const CellAddress& a : refCells) {
      // A cell without a formula adds no entry, since there is nothing to evaluate before the
      // reader.
      auto it = formulaAt.find({a.column, a.row});
      if (it != formulaAt.end()) reads[i].push_back(it->second);
    }
    // A range is matched against each formula cell, its reader's own cell included; a formula
    // inside the range it reads thus becomes a cycle of one.
    for (const CellRange& r : refRanges)
      for (size_t g = 0; g < formulas.size(); ++g)
        if (insideRange(r, formulas[g].column, formulas[g].row, d.worksheet.lastRowInUse)) reads[i].push_back(int(g));
  }
  std::vector<std::vector<int>> cycles;
  std::vector<int> order = recalculationOrder(cells, reads, &cycles);
  for (const auto& cycle : cycles) {
    std::string names;
    for (int f : cycle) names += (names.empty() ? "" : ", ") + cellNameText(cells[size_t(f)].column, cells[size_t(f)].row);
    warnings->push_back(SourceProblem{
        formulas[size_t(cycle[0])].where,
        "circular reference: " + names + "; evaluated in the order that starts at " +
            cellNameText(cells[size_t(cycle[0])].column, cells[size_t(cycle[0])].row)});
  }
  // Members of a cycle stay real under kAuto even when their range looks known: kOpIsNa, for one,
  // gives a truth value whatever its argument is, so the range alone would not keep them out.
  std::set<int> cyclic;
  for (const auto& cycle : cycles) cyclic.insert(cycle.begin(), cycle.end());

  // What the cells can hold, for the integer rule: protected plain labels
  // hold texts; integer formula cells join as they are decided.
  std::map<std::pair<int, int>, ValueRange> known;
  std::map<std::pair<int, int>, CellHeader> headers;
  for (const CellSpec& c : d.cells) {
    if (c.storeColumn > kLastSheetColumn) continue;
    headers[{c.storeColumn, c.row}] = c.header;
    if (isPlainLabel(c.header) && (c.header & kProtectedMark) && !isLabelRun(c.header))
      known[{c.storeColumn, c.row}] = ValueRange{false, false, true, 0, 0};
  }
  // Holds a pointer to `known`, so ranges added in the loop below are seen by the formulas that
  // follow.
  LookupContext context{&known};
  d.formulas.clear();
  // The order matters for the ranges too. With A1 as 2*3 and B1 as A1+1, A1 is entered as [6, 6]
  // and B1 gets [7, 7]; taken the other way round, A1 would still be unknown and B1 would become
  // real.
  for (int f : order) {
    const SourceFormula& sf = formulas[size_t(f)];
    bool integer = false;
    ValueRange range;
    if (compiled[size_t(f)].treeRead) range = formulaValueRange(compiled[size_t(f)].tree, lookupCell, &context);
    switch (sf.arithmetic) {
      case Arithmetic::kAuto: integer = !range.any && !cyclic.count(f); break;
      case Arithmetic::kReal: integer = false; break;
      // The author's choice holds even when the range is `any`; such a cell is then not entered in
      // `known`, so its readers cannot build on it.
      case Arithmetic::kInteger: integer = true; break;
    }
    CellHeader h = headers[{sf.column, sf.row}];
    // A cell the user may type over, or one already typed over, can hold
    // anything.
    if (integer && (h & kProtectedMark) && !(h & kFormulaDetached) && !range.any)
      known[{sf.column, sf.row}] = range;
    d.formulas.push_back(
        FormulaRecord{sf.column, sf.row, formulaUnit(sf.column, sf.row, compiled[size_t(f)].code, integer)});
  }

  // The message table: the default catalogue under the author's texts.
  std::map<int, MessageSpec> messages;
  if (source.defaultMessages)
    for (const CatalogueMessage& m : defaultCatalogue()) messages[m.number] = MessageSpec{m.number, m.text, false};
  // Assigning by number replaces a default entry whole, its resident flag included; of two
  // author's texts with one number the later stays.
  for (const SourceMessage& m : source.messages) messages[m.number] = MessageSpec{m.number, m.text, m.resident};
  d.messages.clear();
  // The map yields its entries by number, so the table comes out sorted with each number once.
  for (auto& [number, m] : messages) d.messages.push_back(m);

  *out = std::move(d);
  return true;
}

// ---------------------------------------------------------------------------
// Reader and compiler in one run

namespace {

bool finishRun(bool read, const SourceApplication& source, ApplicationDescription* out,
               std::vector<SourceProblem>* errors, std::vector<SourceProblem>* warnings) {
  ApplicationDescription d;
  // Compiled even if reading failed, so that formula errors are listed together with the reader's.
  // The result goes to a local description, and *out is set only when both steps succeeded.
  bool compiled = compileApplication(source, &d, errors, warnings);
  auto before = [](const SourceProblem& a, const SourceProblem& b) {
    return std::pair(a.where.line, a.where.column) < std::pair(b.where.line, b.where.column);
  };
  // The reader's errors come before the compiler's in the list, so they are merged by position
  // here; the stable sort keeps the order of finding for problems at the same place.
  std::stable_sort(errors->begin(), errors->end(), before);
  std::stable_sort(warnings->begin(), warnings->end(), before);
  if (!read || !compiled) return false;
  *out = std::move(d);
  return true;
}

}  // namespace

bool compileSourceText(std::string_view text, const std::string& fileName, SourceApplication* source,
                       ApplicationDescription* out, std::vector<SourceProblem>* errors,
                       std::vector<SourceProblem>* warnings) {
  // The result is kept instead of returned at once, because finishRun() still has to compile what
  // was read into *source.
  bool read = readSourceText(text, fileName, source, errors);
  return finishRun(read, *source, out, errors, warnings);
}

bool compileSourceFile(const std::string& path, SourceApplication* source, ApplicationDescription* out,
                       std::vector<SourceProblem>* errors, std::vector<SourceProblem>* warnings) {
  bool read = readSourceFile(path, source, errors);
  return finishRun(read, *source, out, errors, warnings);
}
