// Helpers of the tests that run the real programs: files read and written
// whole, shell quoting, text cut into lines, a directory of the test's
// own, an example application copied into it or a small one compiled
// there, and a headless run of the engine with its dumps.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

inline std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void writeAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// A word for the shell: in single quotes, with single quotes escaped.
inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// A directory made for each test and removed after it.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/talyx-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }
  std::string dir_;
};

struct EngineResult {
  int exitCode = -1;
  std::string cells, screen, err;
};

#ifdef TALYX_BINARY
// The engine, headless, on `app` in `dir` with the keys typed; `environment`
// goes before the command ("NAME=value ..."). The dumps and standard error
// are read back.
inline EngineResult runHeadless(const std::string& dir, const std::string& keys,
                                const std::string& environment = "", const std::string& app = "APP") {
  std::string cmd = "cd " + quote(dir) + " && " + environment + " '" TALYX_BINARY "' --headless --keys " +
                    quote(keys) + " --dump-cells cells.txt --dump-screen screen.txt " + app +
                    " >out.txt 2>err.txt </dev/null";
  int status = std::system(cmd.c_str());
  EngineResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.cells = readAll(dir + "/cells.txt");
  r.screen = readAll(dir + "/screen.txt");
  r.err = readAll(dir + "/err.txt");
  return r;
}
#endif

#ifdef TALYX_EXAMPLES_DIR
// Copies the files of the example application `name` ("BUDGET", "LOAN":
// the application, its data file and its help file) from the build's
// examples directory into `dir`, over any copies there.
inline void copyExample(const std::string& dir, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(TALYX_EXAMPLES_DIR))
    if (entry.is_regular_file() && entry.path().stem() == name)
      std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
}
#endif

#ifdef TALYXC_BINARY
// Writes `source` to app.toml in `dir` and compiles it into APP.OVR
// there; a failure carries what the compiler said, and the source.
inline ::testing::AssertionResult compileApp(const std::string& dir, const std::string& source) {
  writeAll(dir + "/app.toml", source);
  std::string cmd = "cd " + quote(dir) + " && '" TALYXC_BINARY "' app.toml -o APP.OVR >talyxc.txt 2>&1";
  int status = std::system(cmd.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "talyxc failed:\n" << readAll(dir + "/talyxc.txt") << "\nthe source:\n"
                                       << source;
}
#endif

// The help box's first line (screen row 4) of a screen dump, blanks
// trimmed; "" when no box is there.
inline std::string helpHeading(const std::string& screen) {
  std::vector<std::string> rows = lines(screen);
  const std::string frame = "\u2502";
  if (rows.size() < 4 || rows[3].find(frame) == std::string::npos) return {};
  std::string inner = rows[3].substr(rows[3].find(frame) + frame.size());
  inner = inner.substr(0, inner.find(frame));
  size_t a = inner.find_first_not_of(' '), b = inner.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : inner.substr(a, b - a + 1);
}

// Row `row` of a screen dump (counted from 0), or "(no such row)".
inline std::string screenRow(const std::string& screen, int row) {
  std::vector<std::string> rows = lines(screen);
  return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : "(no such row)";
}

// The cell the pointer is on, as the control panel's first line in a
// screen dump names it ("B5").
inline std::string pointerCell(const std::string& screen) {
  std::string line = screenRow(screen, 0);
  return line.substr(0, line.find(':'));
}

// A cell's line of the cell dump without its address ("long\t8"), or
// "(none)".
inline std::string dumpedCell(const std::string& cells, const std::string& address) {
  std::stringstream in(cells);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(address + "\t", 0) == 0) return line.substr(address.size() + 1);
  return "(none)";
}

// A cell and its line of the cell dump without the address ("long\t8";
// "(none)": no line).
struct Expect {
  const char* address;
  const char* dumped;
};

// Each expected cell as the cell dump `cells` gives it.
inline void expectCells(const std::string& cells, const std::vector<Expect>& expected) {
  for (const Expect& e : expected) EXPECT_EQ(dumpedCell(cells, e.address), e.dumped) << e.address << "\n" << cells;
}

// A text as a TOML basic string, quotes and backslashes escaped (a macro
// line of an application's source).
inline std::string tomlString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

#if defined(TALYX_BINARY) && defined(TALYX_EXAMPLES_DIR)
// A directory of the test's own with an example application's files in
// it, and the engine run headless on the example there. A fixture names
// its example in its constructor (`Budget() : ExampleTest("BUDGET") {}`),
// or derives from BudgetTest or LoanTest below.
class ExampleTest : public TempDirTest {
 protected:
  explicit ExampleTest(std::string example) : example_(std::move(example)) {}
  void SetUp() override {
    TempDirTest::SetUp();
    copyExample(dir_, example_);
  }
  EngineResult talyx(const std::string& keys, const std::string& environment = "") {
    return runHeadless(dir_, keys, environment, example_);
  }
  // Keys typed, and the heading of the help screen they leave shown ("":
  // no help box).
  struct HelpCase {
    std::string keys;
    const char* heading;
    const char* why;
  };
  void expectHelpHeadings(const std::vector<HelpCase>& cases) {
    for (const HelpCase& c : cases) {
      EngineResult r = talyx(c.keys);
      EXPECT_EQ(helpHeading(r.screen), c.heading) << c.why << "\n" << r.screen << r.err;
    }
  }
  std::string example_;
};

// The household budget and the loan calculator.
class BudgetTest : public ExampleTest {
 protected:
  BudgetTest() : ExampleTest("BUDGET") {}
};
class LoanTest : public ExampleTest {
 protected:
  LoanTest() : ExampleTest("LOAN") {}
};
#endif

}  // namespace enginetest
