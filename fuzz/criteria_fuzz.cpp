// Fuzz target of the criteria compiler, the record search and the
// wildcard match.
//
// The table A1..C7 is fixed (field names NAME, SIZE, PRICE; labels,
// numbers, a blank and a missing cell below). The input fills the criteria
// range E1..G4 cell by cell, left to right and row by row: the cells are
// separated by newlines, and each one's first byte says what it is ('n' a
// number read from the rest, 'e' ERR, 'a' NA, anything else a label of the
// rest; an empty cell stays blank). Compilation must either give code that
// ends with 508 and passes the check of code from outside, or fail with
// the error flag set and the run-time buffer's fill position unchanged.
// The search must visit each record at most once in either direction and
// agree with matchesCriteria; "@DSUM" over the same ranges must leave one
// value on the stack. Every field and pattern pair of the input is also
// checked against a plain reading of the wildcard rules.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "formula/parser.h"
#include "formula/walker.h"
#include "functions/criteria.h"
#include "functions/functions.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string& directoryName() {
  static std::string dir;
  return dir;
}

void removeDirectory() {
  vmRelease();
  std::error_code ignored;
  std::filesystem::remove_all(directoryName(), ignored);
}

void label(int column, int row, std::string_view text) {
  require(createCells(column, row, column, row, kKindStyledLabel));
  require(findCell(column, row));
  require(setCellText(text));
}

void number(int column, int row, double value) {
  require(createCells(column, row, column, row, kKindReal));
  require(findCell(column, row));
  require(setReal(value));
}

bool startEngine() {
  char pattern[] = "/tmp/criteriafuzzXXXXXX";
  require(mkdtemp(pattern) != nullptr);
  directoryName() = pattern;
  std::atexit(removeDirectory);
  resetEngine();
  dosMemoryReset(2048);
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  settings.swapDirectory = directoryName();
  require(vmStart(settings));
  require(storeStart());
  label(1, 1, "NAME"), label(2, 1, "SIZE"), label(3, 1, "PRICE");
  const char* names[] = {"Smith", "small", "Jones", "Sm", nullptr, "X"};
  for (int i = 0; i < 6; ++i) {
    if (names[i] != nullptr) label(1, i + 2, names[i]);
    number(2, i + 2, (i * 7) % 5);
    if (i != 3) number(3, i + 2, i * 2.5);
  }
  require(createCells(3, 5, 3, 5, CellHeader(kKindReal | kValueEmpty)));
  registerAllFunctions();
  installParser();
  return true;
}

constexpr CellRange kInput{1, 1, 3, 7};
constexpr CellRange kCriteria{5, 1, 7, 4};

void clearCriteria() {
  for (int row = kCriteria.firstRow; row <= kCriteria.lastRow; ++row)
    for (int column = kCriteria.firstColumn; column <= kCriteria.lastColumn; ++column)
      if (findCell(column, row)) require(deleteCells(column, row, column, row));
}

void placeCriterion(int column, int row, std::string_view text) {
  if (text.empty()) return;
  std::string rest(text.substr(1));
  switch (text[0]) {
    case 'n': number(column, row, std::strtod(rest.c_str(), nullptr)); return;
    case 'e':
      require(createCells(column, row, column, row, CellHeader(kKindReal | kValueErr)));
      return;
    case 'a':
      require(createCells(column, row, column, row, CellHeader(kKindReal | kValueNa)));
      return;
    default: label(column, row, rest.substr(0, kMaxStringLength)); return;
  }
}

char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The wildcard rules read plainly: before the first "*" every pattern
// character stands for one text character; without a "*" the lengths agree.
bool plainWildcard(std::string_view field, std::string_view pattern) {
  if (field.empty() || pattern.empty()) return false;
  bool invert = pattern[0] == '~';
  if (invert) pattern.remove_prefix(1);
  size_t star = pattern.find('*');
  std::string_view fixed = pattern.substr(0, star);
  bool match = star == std::string_view::npos ? field.size() == fixed.size() : field.size() >= fixed.size();
  for (size_t i = 0; match && i < fixed.size(); ++i) match = fixed[i] == '?' || fixed[i] == capital(field[i]);
  return match != invert;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = startEngine();
  require(ready);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  clearValueStack();
  clearStoreError();
  clearCriteria();

  std::vector<std::string_view> cells;
  for (size_t at = 0; at <= input.size() && cells.size() < 12;) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    cells.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 0; i < cells.size(); ++i)
    placeCriterion(kCriteria.firstColumn + int(i % 3), kCriteria.firstRow + int(i / 3), cells[i]);
  for (size_t i = 0; i + 1 < cells.size(); ++i)
    require(wildcardMatch(cells[i], cells[i + 1]) == plainWildcard(cells[i], cells[i + 1]));

  runtimeCode.fill = runtimeCode.compileStart = 0;
  evaluator.rangeRegister[2] = kInput;
  evaluator.rangeRegister[3] = kCriteria;
  if (compileCriteria()) {
    const uint8_t* code = runtimeCode.bytes + criteriaSearch.codeStart;
    int length = criteriaSearch.codeLength;
    require(length >= 4 && criteriaSearch.codeStart + length == runtimeCode.fill);
    require(readWord(code + length - 2) == kOpExpressionEnd);
    require(checkExpression(code, length, true) == CodeCheck::kOk);
    int records = criteriaRecordCount();
    require(records == 6);
    for (int step : {1, -1}) {
      criteriaSearch.step = step;
      criteriaSearch.ended = false;
      evaluator.currentRecordOffset = step > 0 ? -1 : records;
      int found = 0;
      int last = evaluator.currentRecordOffset;
      while (nextMatchingRecord()) {
        int offset = evaluator.currentRecordOffset;
        require(offset >= 0 && offset < records && (offset - last) * step > 0);
        require(++found <= records);
        last = offset;
        require(matchesCriteria(offset));
        evaluator.currentRecordOffset = offset;
      }
      require(criteriaSearch.ended);
    }
    require(valueStack.level == 0);
  } else {
    require(runtimeCode.fill == 0 && sharedErrorFlag != 0);
  }
  runtimeCode.fill = runtimeCode.compileStart = 0;

  // "@DSUM"(A1..C7, 2, E1..G4) as a formula computes it.
  uint8_t dsum[32];
  int n = 0;
  auto word = [&](int w) {
    dsum[n++] = uint8_t(w);
    dsum[n++] = uint8_t(w >> 8);
  };
  word(kOpInt), word(2);
  for (auto [code, r] : {std::pair{kOpRange2, kInput}, std::pair{kOpRange3, kCriteria}}) {
    word(code);
    dsum[n++] = uint8_t(r.firstColumn - 1);
    dsum[n++] = uint8_t(r.lastColumn - 1);
    word(r.firstRow), word(r.lastRow);
  }
  word(kOpDsum), word(kOpExpressionEnd);
  runExpression(dsum, n);
  require(valueStack.level == 1 && runtimeCode.fill == 0);
  clearValueStack();
  evaluator.rangeRegister[2] = evaluator.rangeRegister[3] = CellRange{};
  return 0;
}
