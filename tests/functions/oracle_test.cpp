// The oracle table: calls of the string, date and time, financial, lookup
// and database functions with the results an independent spreadsheet engine gave for
// them, recorded once by tools/oracle/record.py (which documents how each
// call maps to the other engine's form). Where our rule differs on
// purpose, the row carries our value and its note says why.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace formulatest {
namespace {

struct OracleRow {
  int line;
  std::string call, cells, expected, engine, note;
};

std::string oraclePath() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/oracle/functions.tsv";
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

std::vector<OracleRow> readOracle() {
  std::vector<OracleRow> rows;
  std::ifstream in(oraclePath());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    if (++number == 1) continue;   // the header
    std::vector<std::string> f = splitTabs(line);
    f.resize(6);
    rows.push_back({number, f[0], f[1], f[2], f[3], f[5]});
  }
  return rows;
}

// "\xNN" escapes back into bytes.
std::string decodeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += char(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whether a result matches the table's form: numbers of any kind to
// within a relative 1e-9 (the other engine writes 15 digits) or the
// tolerance after "~", texts byte for byte, NA and ERR by kind.
bool matches(const Val& v, const std::string& expected, std::string* why) {
  if (expected == "NA") return v.kind == Val::kNa;
  if (expected == "ERR") return v.kind == Val::kErr;
  if (expected.rfind("s:", 0) == 0) return v.kind == Val::kString && v.text == decodeText(expected.substr(2));
  if (expected.rfind("n:", 0) == 0) {
    if (v.kind != Val::kInteger && v.kind != Val::kLong && v.kind != Val::kReal) return false;
    char* end = nullptr;
    double want = std::strtod(expected.c_str() + 2, &end);
    double tolerance = std::max(1e-12, std::fabs(want) * 1e-9);
    if (*end == '~') tolerance = std::strtod(end + 1, nullptr);   // iterations that stop early
    return std::fabs(v.number - want) <= tolerance;
  }
  *why = "unreadable expected value";
  return false;
}

class Oracle : public TextFunctionTest {
 public:
  void SetUp() override {
    TextFunctionTest::SetUp();
    registerAllFunctions();
  }
};

// "g:" and rows joined by "|" of cells joined by ";" from A1: a number,
// "s:" and a label, or nothing for a blank position.
struct GridCell {
  int column, row;
  std::string item;
};
std::vector<GridCell> gridCells(const std::string& grid) {
  std::vector<GridCell> cells;
  std::stringstream rows(grid.substr(2));
  std::string line;
  for (int row = 1; std::getline(rows, line, '|'); ++row) {
    std::vector<std::string> items;
    std::stringstream in(line);
    std::string item;
    while (std::getline(in, item, ';')) items.push_back(item);
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].empty()) cells.push_back({int(i) + 1, row, items[i]});
  }
  return cells;
}

void removeCell(int column, int row) {
  if (findCell(column, row)) {
    ASSERT_TRUE(deleteCells(column, row, column, row));
  }
}

TEST_F(Oracle, EveryRecordedCallGivesTheRecordedResult) {
  std::vector<OracleRow> rows = readOracle();
  ASSERT_GT(rows.size(), 100u) << "oracle table missing or short: " << oraclePath();
  for (const OracleRow& row : rows) {
    // A table goes into the sheet from A1.
    std::vector<GridCell> grid;
    if (row.cells.rfind("g:", 0) == 0) grid = gridCells(row.cells);
    for (const GridCell& g : grid) {
      removeCell(g.column, g.row);
      std::string name = std::string(1, char('A' + g.column - 1)) + std::to_string(g.row);
      if (g.item.rfind("s:", 0) == 0)
        setLabel(name, decodeText(g.item.substr(2)));
      else
        setNumber(name, std::strtod(g.item.c_str(), nullptr));
    }
    // The cash flows of a row go into A1, A2, ... (blank items stay blank).
    std::vector<std::string> cells;
    if (!row.cells.empty() && grid.empty()) {
      std::stringstream in(row.cells);
      std::string item;
      while (std::getline(in, item, ';')) cells.push_back(item);
      if (row.cells.back() == ';') cells.push_back("");
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      std::string name = "A" + std::to_string(i + 1);
      if (findCell(1, int(i + 1))) {
        ASSERT_TRUE(deleteCells(1, int(i + 1), 1, int(i + 1)));
      }
      if (!cells[i].empty()) setNumber(name, std::strtod(cells[i].c_str(), nullptr));
    }
    Val v = eval(row.call);
    std::string why;
    if (!matches(v, row.expected, &why)) {
      ADD_FAILURE() << "line " << row.line << ": " << row.call << " gave " << v << ", expected "
                    << row.expected << " (" << row.engine << ")" << (row.note.empty() ? "" : "; ")
                    << row.note << (why.empty() ? "" : "; ") << why;
    }
    for (size_t i = 0; i < cells.size(); ++i) removeCell(1, int(i + 1));
    for (const GridCell& g : grid) removeCell(g.column, g.row);
  }
}

}  // namespace
}  // namespace formulatest
