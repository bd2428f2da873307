// Graphs in the real engine: the graph dump of a headless run, and the
// graph shown by F10 in place of the text screen until a key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "codec/graphrecord.h"
#include "store/cellfunc.h"

namespace {

using enginetest::quote;
using enginetest::readAll;

struct GraphRun {
  int exitCode = -1;
  std::string err, screen;
};

class GraphAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-graph-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }

  GraphRun talyx(const std::vector<std::string>& args) {
    std::string cmd = "cd " + quote(dir_) + " && " + quote(TALYX_BINARY);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >/dev/null 2>" + quote(dir_ + "/err.txt") + " </dev/null";
    int status = std::system(cmd.c_str());
    GraphRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readAll(dir_ + "/err.txt");
    r.screen = readAll(dir_ + "/screen.txt");
    return r;
  }

  // Three months in A1..A3 and their figures in B1..B3; the current graph
  // a bar graph of them (or none).
  void writeApplication(bool withGraph, const std::string& macro = "") {
    ApplicationDescription d;
    if (!macro.empty()) {
      d.cells.push_back(plainLabelCell(2, 5, macro));
      d.rangeNames.push_back(RangeNameSpec{"\\0", CellRange{2, 5, 2, 5}});
    }
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(plainLabelCell(1, 1, "Jan"));
    d.cells.push_back(plainLabelCell(1, 2, "Feb"));
    d.cells.push_back(plainLabelCell(1, 3, "Mar"));
    for (int row = 1; row <= 3; ++row) d.cells.push_back(realCell(2, int16_t(row)));
    d.worksheet.lastColumnInUse = 2;
    d.worksheet.lastRowInUse = 5;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.initialValues = {{2, 1, realEntry(10)}, {2, 2, realEntry(30)}, {2, 3, realEntry(20)}};
    if (withGraph) {
      GraphRecord g;
      resetGraphRecord(&g);
      g.type = kGraphBar;
      g.options3 |= kOptColour;
      g.xRange = CellRange{1, 1, 1, 3};
      g.data[0] = CellRange{2, 1, 2, 3};
      g.firstTitle = "Quarter";
      d.layoutBase.assign(kLayoutBlockBytes, 0);
      packGraphRecord(g, d.layoutBase.data() + kLayoutCurrentGraph);
    }
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/G.OVR", &error)) << error;
  }

  std::string dir_;
};

TEST_F(GraphAppTest, TheGraphDumpIsAPngOfTheCurrentGraph) {
  writeApplication(true);
  GraphRun r = talyx({"--headless", "--dump-graph", "graph.png", "G"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readAll(dir_ + "/graph.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(GraphAppTest, NoGraphToDumpFailsTheRun) {
  writeApplication(false);
  GraphRun r = talyx({"--headless", "--dump-graph", "graph.png", "G"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no graph to write to"), std::string::npos) << r.err;
  EXPECT_EQ(readAll(dir_ + "/graph.png"), "");
  GraphRun bad = talyx({"--headless", "--dump-graph", "nodir/graph.png", "G"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--dump-graph: no directory for nodir/graph.png"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

TEST_F(GraphAppTest, F10ShowsTheGraphInBlocksAndTheScreenComesBack) {
  writeApplication(true);
  // The keys run out while the graph waits: the dump shows it.
  GraphRun shown = talyx({"--headless", "--keys", "{F10}", "--dump-screen", "screen.txt", "G"});
  EXPECT_EQ(shown.exitCode, 1);
  std::vector<std::string> rows = enginetest::lines(shown.screen);
  ASSERT_EQ(rows.size(), 25u);
  // The frame's top edge, the tallest bar (Feb), the second (Mar) and the
  // first (Jan), each bar three text cells apart, and the bottom edge.
  EXPECT_EQ(rows[2], "           ▀▀▀█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█");
  EXPECT_EQ(rows[3], "           ▀▀▀█                        ████████████████                        █");
  EXPECT_EQ(rows[9], "           ▄▄▄█                        ████████████████    ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄    █");
  EXPECT_EQ(rows[16], "           ████    ████████████████    ████████████████    ████████████████    █");
  EXPECT_EQ(rows[22], "            ▄▄█▄▄▄▄████████████████▄▄▄▄████████████████▄▄▄▄████████████████▄▄▄▄█");
  GraphRun before = talyx({"--headless", "--dump-screen", "screen.txt", "G"});
  GraphRun after = talyx({"--headless", "--keys", "{F10}{ESC}", "--dump-screen", "screen.txt", "G"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.screen, before.screen);
}

// {GRAPHON} leaves the graph on the screen while the macro goes on (here
// into a {GET} that waits when the keys have run out: the dump shows what
// the user sees); {GRAPHOFF} brings the text screen back, and so do a
// prompt and the end of the macro.
TEST_F(GraphAppTest, GraphOnHoldsTheGraphUntilGraphOffOrTheMacrosEnd) {
  struct Case {
    const char* macro;
    bool graphShown;
  } cases[] = {
      {"{GRAPHON}{GET A4}", true},
      {"{GRAPHON}{GRAPHOFF}{GET A4}", false},
      {"{GRAPHON \"NOSUCH\"}{GET A4}", false},   // no graph of that name: the command fails
      // A prompt needs the text screen: the graph closes.
      {"{GRAPHON}{GETLABEL \"Name?\",A4}", false},
      {"{GRAPHON}{GETNUMBER \"Amount?\",A4}", false},
      // So does a menu (here the macro's own cell as a one-item menu).
      {"{GRAPHON}{MENUBRANCH B5}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    writeApplication(true, c.macro);
    GraphRun r = talyx({"--headless", "--dump-screen", "screen.txt", "G"});
    EXPECT_EQ(r.screen.find("▀▀▀█▀▀▀") != std::string::npos, c.graphShown) << r.screen;
  }
  // The macro ends: READY mode shows the worksheet again.
  writeApplication(true, "{GRAPHON}");
  GraphRun ended = talyx({"--headless", "--dump-screen", "screen.txt", "G"});
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.screen.find("▀▀▀█▀▀▀"), std::string::npos) << ended.screen;
}

}  // namespace
