// The graph commands of the run: 1026 saves the current graph as a
// picture file, 1027 shows a named graph, 4000 the current one; the keys
// come from a key script as a user would type them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/graphrecord.h"
#include "macro/keyscript.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "store/store_fixture.h"

namespace {

std::vector<std::string> g_boxes;
void recordBox(const std::string& text) { g_boxes.push_back(text); }

class GraphCommands : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    saved_ = run;
    g_boxes.clear();
    setMessageBoxHook(recordBox);
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    run.isVga = run.isColour = true;
    ASSERT_TRUE(createCells(2, 1, 2, 3, kKindReal));
    for (int row = 1; row <= 3; ++row) {
      ASSERT_TRUE(findCell(2, row));
      ASSERT_TRUE(setReal(row * 10.0));
    }
    bar_.type = kGraphBar;
    bar_.data[0] = CellRange{2, 1, 2, 3};
  }
  void TearDown() override {
    scriptKeysClear();
    setMessageBoxHook(nullptr);
    run = saved_;
    StoreFixture::TearDown();
  }
  static void type(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    ASSERT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
  }
  GraphRecord bar_;
  RunState saved_;
};

TEST_F(GraphCommands, SavePictureAddsTheExtensionAndReportsWhatFails) {
  setCurrentGraph(bar_);
  std::string name = dir_ + "/SALES";
  type(name + "~");
  EXPECT_EQ(runBuiltInCommand(1026), 2);
  EXPECT_TRUE(std::filesystem::exists(name + ".PIC"));
  EXPECT_TRUE(g_boxes.empty());

  type(dir_ + "/nodir/X.PIC~");
  runBuiltInCommand(1026);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Can't open file", 0), 0u) << g_boxes[0];

  type("{ESC}");   // no name: nothing written
  EXPECT_EQ(runBuiltInCommand(1026), 2);
}

TEST_F(GraphCommands, ShowNamedGraphMakesItCurrent) {
  ASSERT_GT(addGraphName("SALES", packedGraphRecord(bar_)), 0);
  setCurrentGraph(GraphRecord{});
  type("sales~x");   // the name, then any key ends the graph
  EXPECT_EQ(runBuiltInCommand(1027), 1);
  EXPECT_EQ(currentGraph().type, kGraphBar);
  EXPECT_EQ(scriptKeysLeft(), 0u);

  type("nothere~");
  EXPECT_EQ(runBuiltInCommand(1027), 1);
  EXPECT_EQ(currentGraph().type, kGraphBar);
}

TEST_F(GraphCommands, DrawGraphWaitsForAKeyAndClosesTheMenu) {
  setCurrentGraph(bar_);
  // (A row the command's panel update before it leaves alone.)
  screenWrite(10, 0, "before", 0x07);
  type("x");
  EXPECT_EQ(runBuiltInCommand(4000), 0);
  EXPECT_EQ(scriptKeysLeft(), 0u);
  EXPECT_EQ(screenRowText(10), "before");
}

}  // namespace
