// Graphs in the source: [graph] becomes the current graph record in the
// layout block, [graphs.NAME] the named graphs; their faults are reported
// with their places; the dump writes them back so that the file comes out
// the same.
#include "compiler/dump.h"
#include "compiler/output.h"
#include "codec/graphrecord.h"
#include "store/cellfunc.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

// Graph tables in a source text are compiled, and the packed record that results is unpacked again
// to look at its fields. The current graph lies inside the layout block at a fixed offset, while
// named graphs carry a record of their own in the graph name table; both are read with the same
// unpacking function. Faulty tables are checked by their messages. The last test takes the way
// through a file: source, application, dump and a second application that must match the first.
GraphRecord currentOf(const ApplicationDescription& d) {
  return unpackGraphRecord(d.layoutBase.data() + kLayoutCurrentGraph);
}

TEST(TalyxcGraphs, FieldsBecomeTheRecord) {
  auto c = compileText(R"src(
[graph]
type = "stacked"
x = "A2..A7"
title = "Budget"
subtitle = "Über alles"
x_title = "Month"
y_title = "\\B1"
a = { range = "B2..B7", legend = "Sales", style = "lines", labels = "C2..C7", placement = "above", area = true }
c = { range = "D2..D7", style = "symbols" }
f = { range = "G2..G7", area = true }
colour = true
grid = "both"
scale = "right"
horizontal = true
three_d = true
no_frame = ["top", "right"]
no_margin = true
no_y_zero = true
y_scale = [0, 1500]
skip = 2
y_format = { format = "fixed", decimals = 1 }
y_caption = true
)src");
  ASSERT_TRUE(c.ok) << problems(c.errors);
  GraphRecord g = currentOf(c.description);
  EXPECT_EQ(g.type, kGraphStacked);
  // A range is first column, first row, last column, last row, counted from 1, so A2..A7 is 1, 2,
  // 1, 7.
  EXPECT_EQ(g.xRange, (CellRange{1, 2, 1, 7}));
  EXPECT_EQ(g.firstTitle, "Budget");
  // The UTF-8 letter becomes one byte. The literal is split because "b" and "e" are hex digits and
  // would otherwise be taken into the \x escape.
  EXPECT_EQ(g.secondTitle, "\x9A" "ber alles");   // code page 437
  EXPECT_EQ(g.valueTitle, "\\B1");
  // The series a to f are the indexes 0 to 5 of the record's arrays, so c is checked at index 2.
  EXPECT_EQ(g.data[0], (CellRange{2, 2, 2, 7}));
  EXPECT_EQ(g.legends[0], "Sales");
  EXPECT_EQ(g.styles[0], kStyleLines);
  EXPECT_EQ(g.styles[1], 3);   // not given: lines and symbols
  EXPECT_EQ(g.styles[2], kStyleSymbols);
  EXPECT_EQ(g.dataLabels[0], (CellRange{3, 2, 3, 7}));
  EXPECT_EQ(g.placements[0], kPlaceAbove);
  // Comparing the whole word also proves that bits the source did not ask for, such as those of
  // the left and bottom edges, stay clear.
  EXPECT_EQ(g.options1, kOptHorizontal | kOpt3D | kOptAreaA | kOptNoRightEdge | kOptNoTopEdge);
  EXPECT_EQ(g.options2, kOptNoMargin | kOptNoHorizontalZero | 0x80);
  EXPECT_EQ(g.options3, kOptGridAcross | kOptGridCategory | kOptColour | kOptScaleRight);
  // Only y_scale is given, so the value axis alone is marked as manual.
  EXPECT_EQ(g.manualBits, kManualValue);
  EXPECT_EQ(g.valueUpper, 1500);
  EXPECT_EQ(g.skipFactor, 2);
  // The low four bits of the number word hold the decimals; the mask drops the rest, which is not
  // checked here.
  EXPECT_EQ(g.valueFormat.numberWord & 0x0F, 1);
  EXPECT_EQ(g.valueCaption, 1);
  EXPECT_EQ(g.xCaption, 0);
}

TEST(TalyxcGraphs, NamedGraphsGoToTheGraphNameTable) {
  auto c = compileText("[graphs.sales]\ntype = \"pie\"\na = { range = \"B1..B3\" }\n[graphs.COSTS]\nx = \"A1..A3\"\n");
  ASSERT_TRUE(c.ok) << problems(c.errors);
  ASSERT_EQ(c.description.graphNames.size(), 2u);
  // The graph is searched for by name, so the test does not depend on the order of the table. It
  // is written in small letters in the source and must be found in capitals.
  bool found = false;
  for (const GraphNameSpec& n : c.description.graphNames) {
    // The record is held as plain bytes, and its full size must be sure before it is unpacked from
    // a bare pointer.
    ASSERT_EQ(n.graphRecord.size(), 466u);
    GraphRecord g = unpackGraphRecord(reinterpret_cast<const uint8_t*>(n.graphRecord.data()));
    if (n.name == "SALES") {
      found = true;
      EXPECT_EQ(g.type, kGraphPie);
    }
  }
  EXPECT_TRUE(found);
  // No [graph]: the current graph stays empty.
  EXPECT_EQ(currentOf(c.description).type, 0);
}

TEST(TalyxcGraphs, FaultsAreReportedWithTheirPlaces) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Places are line and column from 1: the value in type = "donut" starts at column 8, while an
  // unknown field such as color is reported at its key, column 1. Limits are passed by one: the
  // title has 41 characters, the graph name 16, and offset 466 is the first behind a record of 466
  // bytes.
  const Case cases[] = {
      {"[graph]\ntype = \"donut\"\n", "app.toml:2:8: error: \"type\" must be one of"},
      {"[graph]\nx = \"A1..\"\n", "app.toml:2:5: error: \"A1..\" is no range"},
      {"[graph]\nx = \"A5..C*\"\n", "is no range"},
      {"[graph]\ncolor = true\n", "app.toml:2:1: error:"},
      {"[graph]\na = { range = \"B1..B2\", shape = 3 }\n", "error:"},
      {"[graph]\ntitle = \"" "0123456789012345678901234567890123456789X" "\"\n", "\"title\" holds at most 40 characters"},
      {"[graph]\nno_frame = [\"middle\"]\n", "a frame edge is"},
      {"[graph]\ny_scale = [1]\n", "\"y_scale\" is [lower, upper]"},
      {"[graph]\nskip = 0\n", "error:"},
      {"[graphs.ABCDEFGHIJKLMNOP]\n", "a graph name has 1 to 15 characters"},
      {"[graph]\nraw = [{ offset = 466, bytes = [1] }]\n", "error:"},
  };
  for (const Case& k : cases) {
    auto c = compileText(k.source);
    EXPECT_FALSE(c.ok) << k.source;
    // Searches all the messages together, so a case with the bare "error:" asks only that the
    // fault is reported.
    EXPECT_NE(problems(c.errors).find(k.message), std::string::npos) << k.source << "\n" << problems(c.errors);
  }
}

class GraphDump : public talyxctest::FileTest {};

TEST_F(GraphDump, CompilesBackToTheSameFile) {
  const char* source = R"src(
[worksheet]
used_area = "H20"

[cells]
A1 = "Jan"
B1 = 3

[graph]
type = "mixed"
x = "A1..A3"
title = "Sales"
a = { range = "B1..B3", legend = "North", labels = "C1..C3", placement = "right" }
d = { range = "E1..E3", style = "none", area = true }
grid = "category"
three_d = true
no_frame = ["bottom"]
x_scale = [-1.5, 2.25]
y_format = { format = "percent", decimals = 0 }
x_caption = true
raw = [{ offset = 300, bytes = [65, 66] }]

[graphs.PIE]
type = "pie"
a = { range = "B1..B3" }
b = { range = "D1..D3" }

[graphs."ODD ONE"]
scale = "none"
)src";
  std::string text;
  // Compares the two application files byte for byte; the checks below then pin the wording of the
  // dump, which that comparison cannot see.
  roundTrip(source, &text);
  EXPECT_EQ(text.find("# Note"), std::string::npos) << text;
  EXPECT_NE(text.find("[graph]\ntype = \"mixed\"\nx = \"A1..A3\"\ntitle = \"Sales\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a = { range = \"B1..B3\", legend = \"North\", labels = \"C1..C3\", placement = \"right\" }"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[graphs.PIE]\ntype = \"pie\"\n"), std::string::npos) << text;
  // A bare TOML key cannot hold a space, so this name must come back in quotes, while PIE is
  // written without them.
  EXPECT_NE(text.find("[graphs.\"ODD ONE\"]\nscale = \"none\"\n"), std::string::npos) << text;
  // The bytes after the X title's end come back as a patch of the record.
  EXPECT_NE(text.find("raw = [\n  { offset = 300, bytes = [65, 66] },\n]"), std::string::npos) << text;
}

}  // namespace
