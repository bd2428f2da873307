// The engine program ordering the file selector's list with the data
// sort's engine: names in capitals and small letters mixed, the
// subdirectories first, the highlight starting on the first file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;

class ChoiceListEngine : public enginetest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"b.dat", "Zed.dat", "A.dat", "c.DAT", "other.txt"}) std::ofstream(dir_ + "/" + name) << "";
    for (const char* name : {"Sub2", "sub1"}) std::system(("mkdir '" + dir_ + "/" + name + "'").c_str());
    std::ofstream(dir_ + "/sub1/x.dat") << "";
    std::string source =
        "[worksheet]\nused_area = \"H20\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[cells]\nA1 = { label = \"\" }\n\n"
        "[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [" +
        enginetest::tomlString("{GETFILE \"*.DAT\",\"\",A1}") + "]\n";
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }
};

TEST_F(ChoiceListEngine, TheFileListIsInNameOrderWithoutRegardToCase) {
  // The list reads "../ sub1/ Sub2/ A.dat b.dat c.DAT Zed.dat" (the
  // directory gives them in byte order: capitals first); Enter on an
  // empty entry opens it on A.dat.
  struct Pick {
    const char* keys;
    const char* chosen;
  } cases[] = {
      {"~~", "A.dat"},
      {"~{RIGHT}~", "b.dat"},
      {"~{RIGHT}{RIGHT}~", "c.DAT"},
      {"~{END}~", "Zed.dat"},
      {"~{HOME}{RIGHT}~~", "sub1/x.dat"},
  };
  for (const Pick& c : cases) {
    SCOPED_TRACE(c.keys);
    EngineResult r = enginetest::runHeadless(dir_, c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(enginetest::dumpedCell(r.cells, "A1"), "label\t'" + dir_ + "/" + c.chosen) << r.screen;
  }
}

}  // namespace
