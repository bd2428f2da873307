// Reading formula code back into expression trees.
#include "compiler/exprtree.h"

#include "formula/code.h"

namespace {

// The selector byte of "@APP" that marks a user routine; its calls have one more stack entry than
// their argument count says.
constexpr int kAppUserRoutine = 114;

// The state that the reading functions pass along. Operand stacks are not part of it: each span
// has its own, holding indexes into `tree->nodes`.
struct TreeReader {
  const uint8_t* code;
  int length;
  ExprTree* tree;
  std::string problem;
};

// The node is named by its index, which stays good when the vector grows; a pointer or reference
// to a node may not.
int addNode(TreeReader& r, ExprNode node) {
  r.tree->nodes.push_back(std::move(node));
  return int(r.tree->nodes.size()) - 1;
}

// Keeps the first problem, the one nearest to the cause, and gives false so that a caller can
// refuse and return in one statement.
bool refuse(TreeReader& r, std::string why) {
  if (r.problem.empty()) r.problem = std::move(why);
  return false;
}

// Row edits leave what no formula text writes: a cell pushed past the last
// row, a range whose rows were all deleted. (A reference into deleted rows
// gives ERR, and reads as "@ERR".)
bool rowsDeleted(const uint8_t* code, int offset, int size) {
  int op = readWord(code + offset);
  const uint8_t* operand = code + offset + 2;
  // The code must be inside the primitive table before it is looked up; one outside it counts as
  // having no operand. A size of 5 means the two code bytes and at least three operand bytes.
  Operand kind = size >= 5 && op >= 0 && op < kPrimitiveCount ? primitiveInfo(op).operand : Operand::kNone;
  if (kind == Operand::kCell) return readCodeCell(operand).row > kLastSheetRow;
  // The first row is read as a signed number, so a row edited below 1 shows up as such and not as
  // a large row.
  if (kind == Operand::kRange) return readInt16(operand + 2) < 1 || readInt16(operand + 2) > kLastSheetRow;
  return false;
}

bool pop(TreeReader& r, std::vector<int>& stack, int* out) {
  if (stack.empty()) return refuse(r, "an operator finds too few operands");
  *out = stack.back();
  stack.pop_back();
  return true;
}

// A kRangeValue node does not count as a range here, so it may stand where a single value is
// wanted.
bool isRangeNode(const ExprTree& t, int i) {
  ExprKind k = t.nodes[size_t(i)].kind;
  return k == ExprKind::kRange || k == ExprKind::kIndirect;
}

int cellNode(TreeReader& r, const uint8_t* operand) {
  ExprNode n;
  n.kind = ExprKind::kCell;
  CodeCell c = readCodeCell(operand);
  n.cell = CellAddress{int16_t(c.column), int16_t(c.row)};
  return addNode(r, n);
}

int rangeNode(TreeReader& r, const uint8_t* operand, ExprKind kind = ExprKind::kRange) {
  ExprNode n;
  n.kind = kind;
  // The operand holds two column bytes counted from 0, then the two rows as words: column bytes 0
  // and 2 with rows 1 and 5 give columns 1 to 3, rows 1 to 5. The rows are taken as they are.
  n.range = CellRange{int16_t(operand[0] + 1), int16_t(readWord(operand + 2)), int16_t(operand[1] + 1),
                      int16_t(readInt16(operand + 4))};
  return addNode(r, n);
}

// `left` and `right` are in the order of the text. `rightFirst` says that the code computes the
// right operand before the left one, which the children alone would not show.
int binaryNode(TreeReader& r, int code, int left, int right, bool rightFirst) {
  ExprNode n;
  n.kind = ExprKind::kBinary;
  n.code = code;
  n.children = {left, right};
  n.rightFirst = rightFirst;
  return addNode(r, n);
}

int callNode(TreeReader& r, int code, std::vector<int> args) {
  ExprNode n;
  n.kind = ExprKind::kCall;
  n.code = code;
  n.children = std::move(args);
  return addNode(r, n);
}

// The binary operator of a fused "push, then op" form and the push it
// starts with; 0 when the code is none.
struct Fused {
  int op;
  bool swapped;
};
Fused fusedOperator(int code) {
  static constexpr int kRealOps[] = {270, 273, 276, 329, 332, 335, 338, 346, 349, 352, 365};
  static constexpr int kOps[] = {kOpAdd,   kOpSubtract, kOpMultiply,  kOpDivide, kOpPower,  kOpEqual,
                                 kOpNotEqual, kOpLessEqual, kOpGreaterEqual, kOpLess, kOpGreater};
  // Each entry of kRealOps starts a group of three neighbouring codes, and its index picks the
  // operator in kOps, so both lists must keep the same order. Code 274 is 273 + 1, found at index
  // 1, and gives kOpSubtract.
  for (int i = 0; i < 11; ++i) {
    if (code == kRealOps[i] || code == kRealOps[i] + 1 || code == kRealOps[i] + 2) return {kOps[i], false};
  }
  if (code == 281) return {kOpAnd, false};
  if (code == 282) return {kOpOr, false};
  if (code == kOpStrConcat) return {kOpConcat, false};
  // Indexed by the distance from kOpCellAdd, so the order here must follow the numbering of the
  // codes up to kOpCellOr.
  static constexpr int kCellOps[] = {kOpAdd,   kOpSubtract, kOpMultiply, kOpDivide, kOpPower, kOpEqual, kOpNotEqual,
                                     kOpLessEqual, kOpGreaterEqual, kOpLess, kOpGreater, kOpAnd, kOpOr};
  if (code >= kOpCellAdd && code <= kOpCellOr) return {kCellOps[code - kOpCellAdd], false};
  if (code == kOpCellConcat) return {kOpConcat, false};
  switch (code) {
    case kOpCellSwapSubtract:
    case kOpIntSwapSubtract:
    case kOpLongSwapSubtract:
    case kOpRealSwapSubtract: return {kOpSubtract, true};
    case kOpCellSwapDivide:
    case kOpIntSwapDivide:
    case kOpLongSwapDivide:
    case kOpRealSwapDivide: return {kOpDivide, true};
    case kOpCellSwapPower:
    case kOpIntSwapPower:
    case kOpLongSwapPower:
    case kOpRealSwapPower: return {kOpPower, true};
    default: return {0, false};
  }
}

// The pushed operand of a fused form as its own node.
int fusedOperandNode(TreeReader& r, int code, const uint8_t* operand) {
  // The primitive table, not the code's number, tells which kind of operand follows. That is why
  // fusedOperator can give one operator for several operand types.
  switch (primitiveInfo(code).operand) {
    case Operand::kCell: return cellNode(r, operand);
    case Operand::kInteger: {
      ExprNode n;
      n.kind = ExprKind::kInteger;
      n.integer = readInt16(operand);
      return addNode(r, n);
    }
    case Operand::kLong: {
      ExprNode n;
      n.kind = ExprKind::kLong;
      n.integer = readInt32(operand);
      return addNode(r, n);
    }
    case Operand::kReal: {
      ExprNode n;
      n.kind = ExprKind::kReal;
      n.real = readReal(operand);
      return addNode(r, n);
    }
    case Operand::kString: {
      ExprNode n;
      n.kind = ExprKind::kString;
      // The text is stored as a length word and then its bytes. Assigning by length does not stop
      // at a zero byte.
      n.text.assign(reinterpret_cast<const char*>(operand + 2), readWord(operand));
      return addNode(r, n);
    }
    default: return -1;
  }
}

bool isAggregateFinish(int code) {
  return (code >= kOpSum && code <= kOpMax) || code == kOpVar || code == kOpStd;
}

bool readSpan(TreeReader& r, int begin, int end, int* result);

// These tests go by ranges of code numbers, so they hold only while the codes of one family stay
// next to each other.
bool isAggregateStep(int code) {
  return (code >= kOpSumRange && code <= kOpVarValue) || (code >= kOpSumCell && code <= kOpVarCell) ||
         isAggregateFinish(code);
}

// A step of an aggregate (isAggregateStep): a range or value argument, a
// cell argument, or the finishing primitive; each works on the
// accumulator below it.
bool readAggregateStep(TreeReader& r, int code, const uint8_t* op, std::vector<int>& stack) {
  // The argument lies above its accumulator. For a sum over a range and a value, the accumulator
  // node is pushed first, the range step pops both, hangs the range under the accumulator and
  // pushes that back, and the value step does the same. The children thus end up in the order of
  // the steps.
  if (code >= kOpSumRange && code <= kOpVarValue) {
    int arg, acc;
    if (!pop(r, stack, &arg) || !pop(r, stack, &acc)) return false;
    // A negative code marks a call that is still collecting arguments.
    if (r.tree->nodes[size_t(acc)].code >= 0) return refuse(r, "an aggregate step without its accumulator");
    // Codes up to kOpVarRange take a range, the rest of this group a single value. The argument's
    // node has to be of the matching form.
    bool rangeStep = code <= kOpVarRange;
    if (rangeStep != isRangeNode(*r.tree, arg)) return refuse(r, "an aggregate step of the wrong form");
    r.tree->nodes[size_t(acc)].children.push_back(arg);
    stack.push_back(acc);
    return true;
  }
  if (code >= kOpSumCell && code <= kOpVarCell) {
    int acc;
    if (!pop(r, stack, &acc)) return false;
    if (r.tree->nodes[size_t(acc)].code >= 0) return refuse(r, "an aggregate step without its accumulator");
    r.tree->nodes[size_t(acc)].children.push_back(cellNode(r, op));
    stack.push_back(acc);
    return true;
  }
  // The finishing primitive.
  int acc;
  if (!pop(r, stack, &acc)) return false;
  if (r.tree->nodes[size_t(acc)].code >= 0) return refuse(r, "an aggregate without its accumulator");
  // Replacing the negative code closes the call: from here on the node is an ordinary value, and a
  // further aggregate step on it is refused.
  r.tree->nodes[size_t(acc)].code = code;
  stack.push_back(acc);
  return true;
}

// A fused "push, then operator" step: the pushed operand is the right one,
// or the left one for a swapped operator.
bool readFusedStep(TreeReader& r, int code, Fused f, const uint8_t* op, std::vector<int>& stack) {
  int left;
  // For a swapped operator this is in truth the right operand. With x on the stack and 10 in the
  // step, a plain subtract reads as x - 10 and a swapped one as 10 - x.
  if (!pop(r, stack, &left)) return false;
  int pushed = fusedOperandNode(r, code, op);
  if (f.swapped) stack.push_back(binaryNode(r, f.op, pushed, left, true));
  else stack.push_back(binaryNode(r, f.op, left, pushed, false));
  return true;
}

// "@CHOOSE" with its jump table at `op`, the table ending at `tableEnd`:
// each branch is read as a span of its own, and the step goes on at the
// branches' common end.
bool readChoose(TreeReader& r, const uint8_t* op, int tableEnd, int end, int* at, std::vector<int>& stack) {
  int index;
  if (!pop(r, stack, &index)) return false;
  int branches = readWord(op);
  std::vector<int> starts;
  // The table holds one offset for each branch and one more for the common end, counted from the
  // end of the table.
  for (int i = 0; i <= branches; ++i) starts.push_back(tableEnd + readWord(op + 2 + 2 * i));
  int commonEnd = starts.back();
  if (commonEnd > end) return refuse(r, "a choice jumps past the code");
  std::vector<int> args = {index};
  for (int i = 0; i < branches; ++i) {
    // The 4 bytes before the next branch are a jump, its code and its distance, and not part of
    // the value. With the table ending at 100 and offsets 0, 10 and 16, the first branch is 100 to
    // 106, its jump 106 to 110 and the second branch 110 to 116. The jump's distance must be 6,
    // since it counts from 110. The last branch has no jump.
    int branchEnd = i + 1 < branches ? starts[size_t(i) + 1] - 4 : commonEnd;
    if (branchEnd < starts[size_t(i)] || starts[size_t(i)] < tableEnd) return refuse(r, "a choice of odd shape");
    if (i + 1 < branches && (readWord(r.code + branchEnd) != kOpJump ||
                             branchEnd + 4 + readWord(r.code + branchEnd + 2) != commonEnd))
      return refuse(r, "a choice branch without its jump to the end");
    int value;
    // A branch is read with an empty stack of its own, so it cannot use up operands that belong to
    // the code around the choice.
    if (!readSpan(r, starts[size_t(i)], branchEnd, &value)) return false;
    args.push_back(value);
  }
  stack.push_back(callNode(r, kOpChoose, args));
  *at = commonEnd;
  return true;
}

// "@APP": a user routine (its cell, then the arguments) or an add-in.
bool readAppCall(TreeReader& r, const uint8_t* op, std::vector<int>& stack) {
  int count = op[0];
  int selector = op[1];
  // The routine's cell was pushed before the arguments, so a count of 2 takes three entries and
  // the cell becomes the first child.
  int n = selector == kAppUserRoutine ? count + 1 : count;
  if (int(stack.size()) < n) return refuse(r, "a call finds too few arguments");
  std::vector<int> args(stack.end() - n, stack.end());
  stack.resize(stack.size() - size_t(n));
  int node = callNode(r, kOpApp, args);
  r.tree->nodes[size_t(node)].selector = selector;
  stack.push_back(node);
  return true;
}

// A function of the name table over its fixed count of arguments.
bool readFunctionCall(TreeReader& r, int code, std::vector<int>& stack) {
  const PrimitiveInfo& info = primitiveInfo(code);
  int args = info.parseArgs;
  // 255 stands for a variable count, which gives no number of entries to take from the stack.
  if (args == 255) return refuse(r, "a variable argument list out of place");
  if (int(stack.size()) < args) return refuse(r, "a function finds too few arguments");
  std::vector<int> a(stack.end() - args, stack.end());
  stack.resize(stack.size() - size_t(args));
  // Back from the order in code to the text's argument order.
  ArgLayout layout = argumentLayout(info.argOrder);
  if (layout.count == args) {
    std::vector<int> text(a.size());
    // `steps[k].argument` is the text position of the k-th pushed value. If the code pushes
    // argument 1 and then argument 0, a[0] goes to text[1] and a[1] to text[0]. When the layout's
    // count differs from `args`, the order of the code is kept.
    for (int k = 0; k < layout.count; ++k) text[layout.steps[k].argument] = a[size_t(k)];
    a = std::move(text);
  }
  stack.push_back(callNode(r, code, a));
  return true;
}

// One step at `at`; may consume more (the branches of "@CHOOSE").
bool readStep(TreeReader& r, int* at, int end, std::vector<int>& stack) {
  int offset = *at;
  if (end - offset < 2) return refuse(r, "the code ends inside a step");
  int code = readWord(r.code + offset);
  const uint8_t* op = r.code + offset + 2;
  // The size is checked against the end of the span before any operand is read; the cases below
  // rely on that.
  int size = stepBytes(code, op, end - offset - 2);
  if (size < 0) return refuse(r, "operands run past the end of the code");
  *at = offset + size;
  if (rowsDeleted(r.code, offset, size)) return refuse(r, kDeletedReferenceProblem);

  switch (code) {
    case kOpReal:
    case kOpInt:
    case kOpLong:
    case kOpStr: {
      ExprNode n;
      if (code == kOpReal) n.kind = ExprKind::kReal, n.real = readReal(op);
      if (code == kOpInt) n.kind = ExprKind::kInteger, n.integer = readInt16(op);
      if (code == kOpLong) n.kind = ExprKind::kLong, n.integer = readInt32(op);
      if (code == kOpStr) n.kind = ExprKind::kString, n.text.assign(reinterpret_cast<const char*>(op + 2), readWord(op));
      stack.push_back(addNode(r, n));
      return true;
    }
    // The three codes give the same node, so the tree does not tell which of them was used.
    case kOpCell:
    case kOpCellTruth:
    case kOpCellArith: stack.push_back(cellNode(r, op)); return true;
    case kOpRange: stack.push_back(rangeNode(r, op)); return true;
    case kOpRange2:
    case kOpRange3: stack.push_back(rangeNode(r, op)); return true;
    case kOpRangeValue: stack.push_back(rangeNode(r, op, ExprKind::kRangeValue)); return true;
    case kOpDeletedCell: stack.push_back(callNode(r, kOpErr, {})); return true;
    // These change nothing on the stack and leave no node. Parentheses are therefore not recorded;
    // the grouping shows in the shape of the tree.
    case kOpSpill:
    case kOpCloseParen:
    case kOpPlus: return true;
    case kOpNegate:
    case kOpNot: {
      int x;
      if (!pop(r, stack, &x)) return false;
      ExprNode n;
      n.kind = ExprKind::kUnary;
      n.code = code;
      n.children = {x};
      stack.push_back(addNode(r, n));
      return true;
    }
    case kOpSwapSubtract:
    case kOpSwapDivide:
    case kOpSwapPower: {
      int left, right;   // the left operand was pushed last
      // For a - b the code pushes b and then a, so the first pop gives a. The children go back to
      // text order.
      if (!pop(r, stack, &left) || !pop(r, stack, &right)) return false;
      int ops[] = {kOpSubtract, kOpDivide, kOpPower};
      int which = code == kOpSwapSubtract ? 0 : code == kOpSwapDivide ? 1 : 2;
      stack.push_back(binaryNode(r, ops[which], left, right, true));
      return true;
    }
    case kOpSwapAtan2:
    case kOpSwapMod:
    case kOpSwapRound: {
      int first, second;
      if (!pop(r, stack, &first) || !pop(r, stack, &second)) return false;
      int f = code == kOpSwapAtan2 ? kOpAtan2 : code == kOpSwapMod ? kOpMod : kOpRound;
      ExprNode n;
      n.kind = ExprKind::kCall;
      n.code = f;
      n.children = {first, second};
      // As with the swapped operators, the children are in text order and this flag keeps the
      // order of the code.
      n.rightFirst = true;
      stack.push_back(addNode(r, n));
      return true;
    }
    case kOpRangeFromText:
    case kOpRangeFromText2:
    case kOpRangeFromText3: {
      int text;
      if (!pop(r, stack, &text)) return false;
      ExprNode n;
      n.kind = ExprKind::kIndirect;
      n.children = {text};
      stack.push_back(addNode(r, n));
      return true;
    }
    case kOpRangeValueFromText: {
      int text;
      if (!pop(r, stack, &text)) return false;
      ExprNode n;
      n.kind = ExprKind::kIndirect;
      n.code = kOpRangeValueFromText;
      n.children = {text};
      stack.push_back(addNode(r, n));
      return true;
    }
    case kOpSumAccumulator:
    case kOpMaxAccumulator:
    case kOpMinAccumulator: {
      ExprNode n;
      n.kind = ExprKind::kCall;
      n.code = -code;   // an accumulator until its finishing primitive
      stack.push_back(addNode(r, n));
      return true;
    }
    default: break;
  }

  if (isAggregateStep(code)) return readAggregateStep(r, code, op, stack);
  if (Fused f = fusedOperator(code); f.op != 0) return readFusedStep(r, code, f, op, stack);
  if (code == kOpCellNegate || code == kOpCellNot) {
    ExprNode n;
    n.kind = ExprKind::kUnary;
    n.code = code == kOpCellNegate ? kOpNegate : kOpNot;
    n.children = {cellNode(r, op)};
    stack.push_back(addNode(r, n));
    return true;
  }
  if (code >= kOpAdd && code <= kOpConcat && code != kOpNot && code != kOpPlus) {
    // The left operand was pushed first, so the right one comes off first. Taking them the other
    // way round would turn a - b into b - a.
    int right, left;
    if (!pop(r, stack, &right) || !pop(r, stack, &left)) return false;
    stack.push_back(binaryNode(r, code, left, right, false));
    return true;
  }
  // `offset + size` is the end of the jump table, from which the branch offsets count.
  if (code == kOpChoose) return readChoose(r, op, offset + size, end, at, stack);
  if (code == kOpApp) return readAppCall(r, op, stack);
  if (code >= kOpNa && code <= kOpDdb) return readFunctionCall(r, code, stack);
  // An unknown code makes the whole reading fail. Skipping it would leave the stack wrong for the
  // steps after it.
  return refuse(r, "the code " + std::to_string(code) + " has no place in formula text");
}

bool readSpan(TreeReader& r, int begin, int end, int* result) {
  std::vector<int> stack;
  int at = begin;
  // Steps are measured against the end of this span and not of the whole code, so a step in a
  // branch of a choice cannot reach into the jump behind it.
  while (at < end)
    if (!readStep(r, &at, end, stack)) return false;
  // An empty span is refused here too, since it leaves no value.
  if (stack.size() != 1) return refuse(r, "the code does not leave exactly one value");
  // The parser gives a range that stands as a value as its first cell.
  if (isRangeNode(*r.tree, stack[0])) return refuse(r, "a range out of place");
  *result = stack[0];
  return true;
}

// Visits a node before its children and keeps duplicates: A1+A1 gives A1 twice. For an indirect
// range it gives just the references inside the text expression, as the range itself is not known
// from the tree.
void collect(const ExprTree& t, int i, std::vector<CellAddress>* cells, std::vector<CellRange>* ranges) {
  const ExprNode& n = t.nodes[size_t(i)];
  if (n.kind == ExprKind::kCell) cells->push_back(n.cell);
  if (n.kind == ExprKind::kRange || n.kind == ExprKind::kRangeValue) ranges->push_back(n.range);
  for (int c : n.children) collect(t, c, cells, ranges);
}

}  // namespace

bool readExpressionTree(const uint8_t* code, int length, ExprTree* tree, std::string* problem) {
  *tree = ExprTree{};
  TreeReader r{code, length, tree, {}};
  int end = length;
  // The end mark leaves no value, so it is cut off first. Code without one is read to its full
  // length.
  if (end >= 2 && readWord(code + end - 2) == kOpExpressionEnd) end -= 2;
  int root;
  if (!readSpan(r, 0, end, &root)) {
    // `problem` may be null. The tree is emptied again on failure, so the caller does not see the
    // nodes made before the refusal.
    if (problem) *problem = r.problem;
    *tree = ExprTree{};
    return false;
  }
  // The root need not be the last node: an aggregate's node is made before those of its arguments.
  tree->root = root;
  return true;
}

// Adds to both vectors without clearing them, so a caller can gather from several trees. A tree
// without a root adds nothing.
void exprReferences(const ExprTree& tree, std::vector<CellAddress>* cells, std::vector<CellRange>* ranges) {
  if (tree.root >= 0) collect(tree, tree.root, cells, ranges);
}
