// Helpers for the application compiler's tests: compile a source text in
// memory and look at what came out.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "compiler/dump.h"
#include "compiler/output.h"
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
  c.ok = compileSourceText(text, "app.toml", &c.source, &c.description, &c.errors, &c.warnings);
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

// Tests that write application files: a directory of their own, named
// after the test suite, a file's bytes to compare, and the dump's round
// trip.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    dir_ = (std::filesystem::temp_directory_path() / ("talyxc-" + suite + "-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::vector<uint8_t> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The application written to APP.OVR, its file dumped, the dump compiled
  // again and written to AGAIN.OVR (without a data file of its own): that
  // file must be the first byte for byte. `text` gets the dump, `back`
  // (when given) the dump compiled.
  void roundTrip(const Compiled& compiled, std::string* text, Compiled* back = nullptr) {
    std::string app = dir_ + "/APP.OVR", again = dir_ + "/AGAIN.OVR", error;
    ASSERT_TRUE(writeCompiledApplication(compiled.description, app, &error)) << error;
    ASSERT_TRUE(dumpApplicationFile(app, text, &error)) << error;
    Compiled recompiled = compileText(*text);
    ASSERT_TRUE(recompiled.ok) << problems(recompiled.errors) << *text;
    recompiled.description.writeDataFile = false;
    ASSERT_TRUE(writeCompiledApplication(recompiled.description, again, &error)) << error;
    EXPECT_TRUE(bytes(app) == bytes(again)) << "the dump compiles to another file\n" << *text;
    if (back) *back = std::move(recompiled);
  }
  // The same from a source text, which must compile.
  void roundTrip(const std::string& source, std::string* text, Compiled* back = nullptr) {
    Compiled compiled = compileText(source);
    ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
    roundTrip(compiled, text, back);
  }
  std::string dir_;
};

}  // namespace talyxctest
