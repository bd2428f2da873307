// A running virtual memory and cell store for formula tests, cells set by
// name, and values compared by kind and content.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "asm.h"
#include "formula/evaluator.h"
#include "formula/program.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace formulatest {

// What a test expects of a stack value or a cell.
struct Val {
  // The order is relied on in operator<<, which uses a kind as the index of its name and prints a
  // number for every kind up to kReal. A new kind needs its name at the same place there.
  enum Kind { kInteger, kLong, kReal, kString, kNa, kErr, kBlank, kMissing, kRange, kOther };
  Kind kind = kMissing;
  double number = 0;
  std::string text;
};
inline Val I(int v) { return {Val::kInteger, double(v), {}}; }
inline Val L(int32_t v) { return {Val::kLong, double(v), {}}; }
inline Val R(double v) { return {Val::kReal, v, {}}; }
inline Val S(std::string v) { return {Val::kString, 0, std::move(v)}; }
inline Val NA() { return {Val::kNa, 0, {}}; }
inline Val ERR() { return {Val::kErr, 0, {}}; }
inline Val Blank() { return {Val::kBlank, 0, {}}; }
inline Val Missing() { return {Val::kMissing, 0, {}}; }

// Comparison is exact, with no tolerance for reals, and the kind counts: I(5), L(5) and R(5) all
// differ. An expected value therefore also fixes which numeric kind the engine must produce.
inline bool operator==(const Val& a, const Val& b) {
  return a.kind == b.kind && a.number == b.number && a.text == b.text;
}
inline std::ostream& operator<<(std::ostream& os, const Val& v) {
  static const char* names[] = {"integer", "long", "real", "string", "NA", "ERR", "blank", "missing", "range", "other"};
  os << names[v.kind];
  if (v.kind <= Val::kReal || v.kind == Val::kRange) os << " " << v.number;
  if (v.kind == Val::kString) os << " '" << v.text << "'";
  return os;
}

// A range has to fit one number and one text, so the first corner goes into the number as column *
// 1000000 + row and the last corner into the text. B3..C5 becomes 2000003 and "3:5".
inline Val valOf(const StackEntry& e) {
  switch (e.kind) {
    case ValueKind::kInteger: return I(e.integer);
    case ValueKind::kLong: return L(e.longValue);
    case ValueKind::kReal: return R(e.real);
    case ValueKind::kString: return S(std::string(entryText(e)));
    case ValueKind::kNa: return NA();
    case ValueKind::kErr: return ERR();
    case ValueKind::kRange: {
      const CellRange& r = e.range;
      return {Val::kRange, double(r.firstColumn * 1000000 + r.firstRow), std::to_string(r.lastColumn) + ":" + std::to_string(r.lastRow)};
    }
    default: return {Val::kOther, 0, {}};
  }
}

// A bad name marks the test as failed but does not stop it. The caller still gets an address, made
// from whatever the parse left in column and row, which start at 0.
inline CellAddress cellNamed(std::string_view name) {
  int column = 0, row = 0;
  if (!parseCellName(name, &column, &row)) ADD_FAILURE() << "bad cell name " << name;
  return CellAddress{int16_t(column), int16_t(row)};
}

class FormulaTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "formulaXXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer,
    // and dir_ can be taken from pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Engine, DOS memory and EMS outlive a single test, so they are reset before the virtual
    // memory starts, and the store starts last. Clearing the store error lets a test read
    // lastStoreError as its own.
    resetEngine();
    dosMemoryReset();
    emsReset(0);
    VmSettings settings;
    settings.swapDirectory = dir_;
    ASSERT_TRUE(vmStart(settings));
    ASSERT_TRUE(storeStart());
    clearStoreError();
  }

  // The engine is reset before the directory goes, because the virtual memory was given that
  // directory for swapping. The error_code form of remove_all keeps a failed removal from
  // throwing.
  void TearDown() override {
    resetEngine();
    emsReset(0);
    dosMemoryReset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A fresh record for the cell, replacing whatever was there.
  static void place(std::string_view name, CellHeader header) {
    CellAddress a = cellNamed(name);
    if (findCell(a.column, a.row)) {
      ASSERT_TRUE(deleteCells(a.column, a.row, a.column, a.row));
    }
    ASSERT_TRUE(createCells(a.column, a.row, a.column, a.row, header));
    // This lookup does more than check: setReal, setLong and setCellText take no address and work
    // on the cell found last, so the new record must be the current one when place returns.
    ASSERT_TRUE(findCell(a.column, a.row));
  }
  static void setNumber(std::string_view name, double value, CellHeader marks = 0) {
    place(name, CellHeader(kKindReal | marks));
    ASSERT_TRUE(setReal(value));
  }
  static void setLongCell(std::string_view name, int32_t value) {
    place(name, kKindLong);
    ASSERT_TRUE(setLong(value));
  }
  static void setLabel(std::string_view name, std::string_view text, CellHeader marks = 0) {
    place(name, CellHeader(kKindStyledLabel | marks));
    ASSERT_TRUE(setCellText(text));
  }
  // A formula cell as the application file brings it: present, no value yet.
  static void setFormulaCell(std::string_view name) {
    place(name, CellHeader(kKindReal | kValueEmpty | kFormulaMark));
  }

  static Val cell(std::string_view name) {
    CellAddress a = cellNamed(name);
    if (!findCell(a.column, a.row)) return Missing();
    CellValue v = currentCellValue();
    switch (v.kind) {
      case CellValueKind::kReal: return R(v.real);
      case CellValueKind::kLong: return L(v.integer);
      case CellValueKind::kLabel:
      case CellValueKind::kPlainLabel: return S(v.text);
      case CellValueKind::kEmpty: return Blank();
      case CellValueKind::kErr: return ERR();
      case CellValueKind::kNa: return NA();
    }
    return Missing();
  }

  // A stand-alone expression; its result is taken off the stack.
  static Val eval(std::string_view source) {
    std::vector<uint8_t> code = assemble(std::string(source) + " ExpressionEnd");
    int level = valueStack.level;
    runExpression(code.data(), int(code.size()));
    // The expression must leave exactly one value above the old level. The value is copied into a
    // Val before the level is put back, which drops the result and leaves older entries as they
    // were.
    EXPECT_EQ(valueStack.level, level + 1) << source;
    Val v = valOf(stackTop());
    valueStack.level = level;
    return v;
  }

  static FormulaRecord formula(std::string_view target, std::string_view expression,
                               bool integerMode = false) {
    CellAddress a = cellNamed(target);
    return FormulaRecord{a.column, a.row, unitCode(target, expression, integerMode)};
  }

  static BuildReport build(std::vector<FormulaRecord> records, CellAddress switchOver = {0, 0}) {
    FormulaList list;
    list.records = std::move(records);
    return buildProgram(list, switchOver);
  }

  // One formula into a formula cell, run as a recalculation; gives the cell.
  static Val unitResult(std::string_view expression, bool integerMode) {
    // IV is column 9 * 26 + 22 = 256, far from the cells around A1 that expressions refer to.
    // Placing the cell anew wipes the result of an earlier call, so a stale value cannot pass for
    // the new one.
    setFormulaCell("IV1");
    BuildReport report = build({formula("IV1", expression, integerMode)});
    EXPECT_EQ(report.result, BuildResult::kBuilt) << expression;
    EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd) << expression;
    return cell("IV1");
  }

  std::string dir_;
};

}  // namespace formulatest
