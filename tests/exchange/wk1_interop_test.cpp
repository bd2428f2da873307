// Data files the engine saves, read by independent WK1 readers: what
// wks2csv (libwps) reads must be what the engine holds: numbers, labels,
// formulas' values and blanks. Gnumeric's ssconvert and LibreOffice run
// on request (TALYX_INTEROP=1, the CTest label "interop"). And WK1 files
// written by those programs (kept in tests/exchange/files/) load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "wk1_fixture.h"

#ifndef TALYX_EXCHANGE_FILES
#define TALYX_EXCHANGE_FILES "tests/exchange/files"
#endif

namespace {

using namespace wk1test;

bool onPath(const char* program) {
  std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// A CSV file as rows of fields ("" quotes a field, "" inside it is one ").
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
      continue;
    }
    if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
      any = true;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  (void)any;
  return rows;
}

// What a reader should show for each cell the engine holds: a number,
// a text or nothing.
struct Expected {
  bool number = false;
  double value = 0;
  std::string text;
};

class Wk1Interop : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    sheet.lastColumnInUse = 6;
    sheet.lastRowInUse = 12;
  }
  void TearDown() override {
    closeDataFile();
    StoreFixture::TearDown();
  }

  // Numbers of every width the save tells apart, labels with each prefix,
  // formula values (a number and a text) and blanks.
  std::map<std::pair<int, int>, Expected> buildSheet() {
    std::map<std::pair<int, int>, Expected> want;
    auto real = [&](int c, int r, double v, CellHeader marks = 0) {
      makeReal(c, r, v, 0, marks);
      want[{c, r}] = {true, v, {}};
    };
    real(1, 1, 1);
    real(1, 2, 32767);
    real(1, 3, 32768);
    real(1, 4, -32768);
    real(1, 5, 2.5);
    real(1, 6, -0.125);
    real(1, 7, 1234567.875);
    real(1, 8, 1e-7);
    real(2, 1, 10, kFormulaMark);       // a formula's value
    real(2, 2, 0.1 + 0.2, kFormulaMark);
    makeStyledLabel(3, 1, "Amount", 0);
    want[{3, 1}] = {false, 0, "Amount"};
    makeCell(3, 2, CellHeader(kKindStyledLabel | 0 | kFormulaMark));
    EXPECT_TRUE(setCellText("from a formula"));
    want[{3, 2}] = {false, 0, "from a formula"};
    makePlainLabel(4, 1, "Right", kAlignRight);
    want[{4, 1}] = {false, 0, "Right"};
    makePlainLabel(4, 2, "Centre", kAlignCentre);
    want[{4, 2}] = {false, 0, "Centre"};
    makePlainLabel(4, 3, "with, comma \"quoted\"");
    want[{4, 3}] = {false, 0, "with, comma \"quoted\""};
    // A blank input cell: nothing shown.
    makeReal(5, 1, 0, 0);
    EXPECT_TRUE(setHeader(CellHeader((store.currentHeader & ~kValueStateMask) | kValueEmpty)));
    want[{5, 1}] = {false, 0, ""};
    real(6, 12, 7);   // the far corner
    return want;
  }

  std::string saveSheet(const std::string& name) {
    setSaveScope(-1);
    DataSaveRequest request;
    request.path = path(name);
    request.range = {1, 1, sheet.lastColumnInUse, sheet.lastRowInUse};
    DataSaveResult r = saveDataFile(request);
    EXPECT_EQ(r.message, 0) << r.name;
    closeDataFile();
    return request.path;
  }

  // Compares a reader's CSV with the engine's cells, numbers within the
  // relative precision the reader prints with; gives the differences, one
  // a line. A first row of column titles ("Col1", ...) is dropped.
  static std::string compare(std::vector<std::vector<std::string>> rows,
                             const std::map<std::pair<int, int>, Expected>& want, double precision) {
    if (!rows.empty() && !rows[0].empty() && rows[0][0] == "Col1") rows.erase(rows.begin());
    std::string diffs;
    for (const auto& [at, e] : want) {
      auto [c, r] = at;
      std::string got;
      if (size_t(r - 1) < rows.size() && size_t(c - 1) < rows[size_t(r - 1)].size()) got = rows[size_t(r - 1)][size_t(c - 1)];
      std::string where = addressText({int16_t(c), int16_t(r)});
      if (e.number) {
        char* end = nullptr;
        double v = std::strtod(got.c_str(), &end);
        bool same = !got.empty() && *end == 0 && std::fabs(v - e.value) <= precision * std::max(1e-300, std::fabs(e.value));
        if (!same) diffs += where + ": wanted " + std::to_string(e.value) + ", read \"" + got + "\"\n";
      } else if (got != e.text) {
        diffs += where + ": wanted \"" + e.text + "\", read \"" + got + "\"\n";
      }
    }
    return diffs;
  }
};

TEST_F(Wk1Interop, Wks2csvReadsWhatTheEngineHolds) {
  if (!onPath("wks2csv")) GTEST_SKIP() << "wks2csv (Debian's libwps-tools) is not installed";
  auto want = buildSheet();
  std::string saved = saveSheet("ENGINE.WK1");
  std::string csv = path("ENGINE.csv");
  std::string command = "wks2csv -o '" + csv + "' '" + saved + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // wks2csv prints numbers with six significant digits.
  EXPECT_EQ(compare(readCsv(csv), want, 5e-6), "");
}

// The other readers, on request: ssconvert and LibreOffice headless.
TEST_F(Wk1Interop, GnumericAndLibreOfficeReadWhatTheEngineHolds) {
  if (std::getenv("TALYX_INTEROP") == nullptr) GTEST_SKIP() << "runs with TALYX_INTEROP=1 (ctest -L interop)";
  auto want = buildSheet();
  std::string saved = saveSheet("ENGINE.WK1");
  int ran = 0;
  if (onPath("ssconvert")) {
    std::string csv = path("gnumeric.csv");
    std::string command = "ssconvert '" + saved + "' '" + csv + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Gnumeric prints every digit of the double.
    EXPECT_EQ(compare(readCsv(csv), want, 1e-15), "") << "ssconvert";
    ++ran;
  }
  if (onPath("soffice")) {
    std::string out = path("lo");
    std::string command = "HOME='" + dir_ + "' soffice --headless --convert-to csv --outdir '" + out + "' '" +
                          saved + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // LibreOffice's WK1 import keeps about eight significant digits
    // (1234567.875 becomes 1234567.9, also in its own saved file); the
    // file holds the exact double, as Gnumeric reads it.
    EXPECT_EQ(compare(readCsv(out + "/ENGINE.csv"), want, 1e-7), "") << "LibreOffice";
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "neither ssconvert nor soffice is installed";
}

// A WK1 file written by another program loads: SHEETJS.WK1 is budget.csv
// converted by SheetJS (neither Gnumeric nor LibreOffice writes WK1). Its
// BOF says version 0x0406; its unevaluated formula is a NUMBER holding a
// NaN with the ERR pattern in its last two bytes, which the engine reads
// as ERR (wks2csv shows "nan", Gnumeric "#NUM!").
TEST_F(Wk1Interop, FilesWrittenByOtherProgramsLoad) {
  std::string source = std::string(TALYX_EXCHANGE_FILES) + "/SHEETJS.WK1";
  std::string copy = path("SHEETJS.WK1");
  std::filesystem::copy_file(source, copy);
  DataFileResult r = loadDataFile(copy, kLoadRetrieve);
  ASSERT_TRUE(loaded(r)) << r.message;
  EXPECT_EQ(valueAt(1, 1).text, "Item");
  EXPECT_EQ(valueAt(3, 4).text, "late, again");
  EXPECT_EQ(valueAt(2, 2).integer, 1200);
  EXPECT_EQ(valueAt(2, 3).real, 350.5);
  EXPECT_EQ(valueAt(2, 4).real, -42.25);
  EXPECT_EQ(valueAt(2, 5).real, 1234567.875);
  EXPECT_EQ(valueAt(2, 6).kind, CellValueKind::kErr);
  EXPECT_FALSE(exists(3, 3));   // the empty field wrote no record
  // Saved by the engine again, wks2csv reads the same as from the original.
  if (!onPath("wks2csv")) GTEST_SKIP() << "wks2csv (Debian's libwps-tools) is not installed";
  setSaveScope(-1);
  DataSaveRequest request;
  request.path = path("AGAIN.WK1");
  request.range = {1, 1, 3, 6};
  ASSERT_EQ(saveDataFile(request).message, 0);
  for (const std::string& f : {copy, request.path}) {
    std::string command = "wks2csv -o '" + f + ".csv' '" + f + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  auto original = readCsv(copy + ".csv"), again = readCsv(request.path + ".csv");
  // ERR, written as the +infinity pattern, shows as "nan" too.
  ASSERT_GE(original.size(), 7u);   // the title row, then the six rows
  EXPECT_EQ(again[6][1], "nan");
  EXPECT_EQ(original, again);
}

}  // namespace
