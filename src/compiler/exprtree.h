// Expression trees of formula code: the code of one formula, read back
// into the operations and operands that the formula text wrote.
//
// Owns nothing global. The compiler reads every compiled formula into a
// tree to find the cells it reads (the recalculation order) and to decide
// whether integer arithmetic is safe for it; the decompiler prints trees
// as formula text. The reading follows the layouts the formula parser
// lays out (formula/parser_code.cpp): arguments in the order that the
// primitive table gives each function (formula/code.h, `ArgOrder`), range
// arguments as range loads among them, aggregates as an accumulator with
// one step per argument, "@CHOOSE" as a jump table over its branches, a
// binary operator whose right operand needs more of the stack computed
// right operand first (the swapped primitive, or the same primitive for
// the operators that do not care). The fused forms, which the parser does
// not emit but the code allows, are read as their push followed by the
// operator. Code that fits none of these (short-circuit jumps, criteria
// code) is refused. What row edits leave behind reads as what it gives: a
// reference into deleted rows as "@ERR".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/model.h"

enum class ExprKind : uint8_t {
  kInteger,     // INT: `integer`
  kLong,        // LONG: `integer`
  kReal,        // REAL#: `real`
  kString,      // STR: `text`
  kCell,        // CELL and its truth and arithmetic forms: `cell`
  kRange,       // a range argument: `range`
  kIndirect,    // "@@" used as a range argument (range from text): child 0 the text
  kRangeValue,  // a range pushed as a value (arguments of "@APP" and add-ins)
  kUnary,       // `code` 8 or 22: child 0
  kBinary,      // `code` 9..21 or 24: child 0 left, child 1 right (as the text has them)
  kCall,        // `code` a function 31..121 (114 "@APP": `selector`): children the arguments in text order
};

struct ExprNode {
  ExprKind kind = ExprKind::kInteger;
  int code = 0;
  int32_t integer = 0;
  double real = 0;
  std::string text;
  CellAddress cell{0, 0};
  CellRange range{0, 0, 0, 0};
  int selector = 0;             // "@APP": 114 a user routine, 156..255 an add-in number
  std::vector<int> children;    // indices into the tree's nodes
  // The code laid out the right operand first (text order is kept in
  // `children`).
  bool rightFirst = false;
};

struct ExprTree {
  std::vector<ExprNode> nodes;
  int root = -1;
};

// The reason given for code that row edits left without a text: a cell
// pushed past the last row, a range whose rows were all deleted. A
// reference into deleted rows, which gives ERR, reads as "@ERR".
constexpr const char* kDeletedReferenceProblem = "a reference to rows that are gone, which formula text cannot write";

// Reads expression code (a unit's expression, or a stand-alone expression
// with its final 508). False with a short reason when the code has a form
// the reader does not know.
bool readExpressionTree(const uint8_t* code, int length, ExprTree* tree, std::string* problem);

// Every cell the formula reads directly and every range it reads through
// (ranges as stored; a last row of 0 or less reaches through the last row
// in use).
void exprReferences(const ExprTree& tree, std::vector<CellAddress>* cells, std::vector<CellRange>* ranges);
