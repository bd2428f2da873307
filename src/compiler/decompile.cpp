// The decompiler: expression trees printed as formula text.
#include "compiler/decompile.h"

#include <cstdio>
#include <cstring>

#include "compiler/source.h"
#include "formula/code.h"
#include "formula/parser.h"
#include "store/intl.h"

namespace {

// The parser's operator levels; operands and calls bind tightest.
int levelOf(int code) {
  // operatorLevel() gives 0 for a code that is no operator; 9 stands in for it here, so that such
  // a code ranks as binding tightest.
  int level = operatorLevel(code);
  return level == 0 ? 9 : level;
}

// Subtraction and negation share one sign; which is meant follows from where it stands when the
// text is parsed again.
const char* operatorText(int code) {
  switch (code) {
    case kOpAdd: return "+";
    case kOpSubtract:
    case kOpNegate: return "-";
    case kOpMultiply: return "*";
    case kOpDivide: return "/";
    case kOpPower: return "^";
    case kOpEqual: return "=";
    case kOpNotEqual: return "<>";
    case kOpLessEqual: return "<=";
    case kOpGreaterEqual: return ">=";
    case kOpLess: return "<";
    case kOpGreater: return ">";
    case kOpAnd: return "#AND#";
    case kOpOr: return "#OR#";
    case kOpNot: return "#NOT#";
    case kOpConcat: return "&";
    default: return "?";
  }
}

struct Printer {
  const ExprTree& tree;
  const std::vector<AddInSpec>& addIns;
};

// Declared ahead because operand() and print() call each other down the tree.
std::string print(const Printer& p, int i);

bool isOperatorNode(const ExprNode& n) { return n.kind == ExprKind::kUnary || n.kind == ExprKind::kBinary; }

// A child in parentheses where the parser would otherwise group it
// differently. `parent` is the operator's code, `right` the side.
std::string operand(const Printer& p, int parent, int child, bool right) {
  const ExprNode& c = p.tree.nodes[size_t(child)];
  std::string text = print(p, child);
  if (!isOperatorNode(c)) return text;
  int pl = levelOf(parent), cl = levelOf(c.code);
  bool parentPrefix = parent == kOpNegate || parent == kOpNot;
  bool wrap;
  // A prefix operator as child needs parentheses only when it binds more loosely than its parent.
  // Binary operators group from the left, so an equal level is wrapped on the right side alone:
  // a-(b-c) keeps its parentheses, while (a-b)-c prints as a-b-c.
  if (c.kind == ExprKind::kUnary) wrap = parentPrefix ? cl < pl : pl > cl;
  else if (parentPrefix) wrap = cl <= pl;
  else wrap = right ? cl <= pl : cl < pl;
  return wrap ? "(" + text + ")" : text;
}

// An add-in number that is not in the list still prints, under the general name @APP.
std::string addInName(const Printer& p, int number) {
  for (const AddInSpec& a : p.addIns)
    if (a.number == number) return a.name;
  return "@APP";
}

std::string print(const Printer& p, int i) {
  const ExprNode& n = p.tree.nodes[size_t(i)];
  switch (n.kind) {
    case ExprKind::kInteger:
    case ExprKind::kLong: return std::to_string(n.integer);
    case ExprKind::kReal: return numberText(n.real);
    case ExprKind::kString: {
      std::string out = "\"";
      // A quote inside the text is doubled, so that it does not end the string when read back: a"b
      // prints as "a""b".
      for (char c : n.text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      return out + "\"";
    }
    case ExprKind::kCell: return cellNameText(n.cell.column, n.cell.row);
    case ExprKind::kRange:
    case ExprKind::kRangeValue: {
      // A range whose corners coincide prints as one cell, B2 instead of B2..B2.
      CellRange r = n.range;
      return cellNameText(r.firstColumn, r.firstRow) +
             (r.firstColumn == r.lastColumn && r.firstRow == r.lastRow
                  ? ""
                  : ".." + cellNameText(r.lastColumn, r.lastRow));
    }
    case ExprKind::kIndirect: return "@@(" + print(p, n.children[0]) + ")";
    case ExprKind::kUnary: return std::string(operatorText(n.code)) + operand(p, n.code, n.children[0], true);
    case ExprKind::kBinary:
      return operand(p, n.code, n.children[0], false) + operatorText(n.code) +
             operand(p, n.code, n.children[1], true);
    case ExprKind::kCall: {
      std::string name;
      // For kOpApp the selector holds the add-in's number; kOpApp itself as selector means the
      // general @APP form.
      if (n.code == kOpApp) name = n.selector == kOpApp ? "@APP" : addInName(p, n.selector);
      else name = primitiveInfo(n.code).name;
      // A function that takes no arguments prints without parentheses, since the parser refuses an
      // argument list there.
      bool noList = n.code != kOpApp && primitiveInfo(n.code).parseArgs == 0;
      if (noList) return name;
      std::string out = name + "(";
      for (size_t k = 0; k < n.children.size(); ++k) {
        if (k > 0) out += international.argumentSeparator;
        out += print(p, n.children[k]);
      }
      return out + ")";
    }
  }
  return "?";
}

bool readsBackAs(const std::string& text, double value) {
  // The bytes are compared, not the values, so that 0 and -0, which are equal as numbers, count as
  // different.
  StackEntry n{};
  if (!readNumberText(text, &n) || n.kind != ValueKind::kReal) return false;
  return std::memcmp(&n.real, &value, sizeof value) == 0;
}

}  // namespace

std::string numberText(double value) {
  char buffer[40];
  auto notation = [&] {
    for (char* c = buffer; *c != 0; ++c)
      if (*c == '.') *c = international.decimalChar;
  };
  // Tries one significant digit more each time and stops at the first text that reads back
  // exactly: 0.25 fails with one digit and succeeds with two. Seventeen digits are enough to tell
  // any two doubles apart.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    // The decimal character has to be put in before the check, because readNumberText() expects
    // the notation that `international` holds.
    notation();
    if (readsBackAs(buffer, value)) return buffer;
  }
  // Reached when no attempt read back as the same real; the full seventeen digits are then the
  // closest text.
  std::snprintf(buffer, sizeof buffer, "%.17G", value);
  notation();
  return buffer;
}

std::string exprText(const ExprTree& tree, const std::vector<AddInSpec>& addIns) {
  if (tree.root < 0) return {};
  Printer p{tree, addIns};
  return print(p, tree.root);
}

bool decompileExpression(const uint8_t* code, int length, const std::vector<AddInSpec>& addIns, std::string* text,
                         std::string* problem) {
  ExprTree tree;
  // On failure *text is left alone and readExpressionTree() has the say on *problem.
  if (!readExpressionTree(code, length, &tree, problem)) return false;
  *text = exprText(tree, addIns);
  return true;
}

bool decompileUnit(const std::vector<uint8_t>& unit, const std::vector<AddInSpec>& addIns, std::string* text,
                   bool* integerMode, std::string* problem) {
  // The size comes first, because the words at bytes 0 and 5 are read without a further check.
  if (unit.size() < size_t(kUnitHeaderBytes)) {
    *problem = "the unit is shorter than its header";
    return false;
  }
  int header = readWord(unit.data());
  if (header != kOpRealUnit && header != kOpIntUnit) {
    *problem = "the unit has no formula unit header";
    return false;
  }
  *integerMode = header == kOpIntUnit;
  int flags = readWord(unit.data() + 5);
  int length = flags & kUnitLengthMask;
  // The stored length must account for every byte after the header, so a cut or padded unit is
  // turned away before its code is read.
  if (size_t(kUnitHeaderBytes + length) != unit.size()) {
    *problem = "the unit's length disagrees with its record";
    return false;
  }
  if (flags & kUnitSingleReference) {
    // A single reference carries just the three cell bytes, without the kOpCell word, so it is
    // printed here and does not go through the expression reader.
    if (length != 3 || (flags & kUnitSingleResolved)) {
      *problem = "a single reference of odd shape";
      return false;
    }
    CodeCell c = readCodeCell(unit.data() + kUnitHeaderBytes);
    // A single reference into deleted rows gives ERR.
    if (c.row > kLastSheetRow) {
      *text = primitiveInfo(kOpErr).name;
      return true;
    }
    if (c.row < 1) {
      *problem = kDeletedReferenceProblem;
      return false;
    }
    *text = cellNameText(c.column, c.row);
    return true;
  }
  return decompileExpression(unit.data() + kUnitHeaderBytes, length, addIns, text, problem);
}
