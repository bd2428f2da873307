// Golden rasters: small graphs of every type drawn at fixed modes, checked
// by the raster's hash. The pictures lie in tests/graph/golden as PNG so
// that a person can look at them; a changed raster is written to the
// build's graph-actual directory, and TALYX_UPDATE_GOLDEN=1 rewrites the
// golden pictures (then the hashes below are printed to be pasted).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "graph/picture.h"
#include "graph/png.h"
#include "graph_fixture.h"

namespace {

// Draws one small budget worksheet through many graph records and compares the results with stored
// answers. Each drawing test fills the sheet, makes a device and draws a record into a picture,
// which is then either rasterised and hashed or encoded as a picture file. Rasters are judged by
// the hash in the case table, picture files by the bytes on disk. A mismatch leaves the new output
// in the actual directory; the update variable replaces the golden files instead of comparing. The
// last test draws nothing: it packs records into files as fuzzing seeds.
struct GoldenCase {
  const char* name;
  GraphMode mode;
  bool colour;
  std::function<GraphRecord()> record;
  uint64_t hash;
};

// Reaches the mode through a display class, since screenGraphDevice picks the mode itself. The
// colour flag has a say in that: both CGA modes share one class, and true gives kCga4 where false
// gives kCga2, so a kCga2 case must pass false.
GraphDevice deviceFor(GraphMode mode, bool colour) {
  GraphDevice d;
  GraphDisplayClass display;
  switch (mode) {
    case GraphMode::kPicture: return pictureGraphDevice(colour);
    case GraphMode::kVga: display = {true, false, true, false}; break;
    case GraphMode::kEga: display = {false, true, true, false}; break;
    case GraphMode::kHercules: display = {false, false, false, true}; break;
    case GraphMode::kCga4:
    case GraphMode::kCga2: display = {false, false, true, false}; break;
  }
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a GraphDevice.
  EXPECT_TRUE(screenGraphDevice(display, colour, true, &d));
  return d;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // An ofstream creates the file but not its directory, so missing parents are made first.
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

class GoldenGraphs : public GraphFixture {};

TEST_F(GoldenGraphs, EveryTypeDrawsItsGoldenRaster) {
  budgetSheet();
  using G = GraphFixture;
  const GoldenCase cases[] = {
      {"line", GraphMode::kVga, true, [] { return G::budgetGraph(kGraphLine); }, 0xdc7537c8e4781b48},
      {"bar", GraphMode::kVga, true, [] { return G::budgetGraph(kGraphBar); }, 0xe535e14a011d09ce},
      {"bar_mono_ega", GraphMode::kEga, false, [] { return G::budgetGraph(kGraphBar); }, 0xdf1f8e5afbb71845},
      {"stacked", GraphMode::kVga, true, [] { return G::budgetGraph(kGraphStacked, 2); }, 0xedddb92af441d086},
      {"bar_3d", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphBar, 2);
         r.options1 |= kOpt3D;
         r.options3 |= kOptGridAcross;
         return r;
       }, 0x51aedddce58eac9d},
      {"bar_horizontal", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphBar, 2);
         r.options1 |= kOptHorizontal;
         return r;
       }, 0x721be02da782ca2e},
      {"stacked_horizontal", GraphMode::kEga, true,
       [] {
         // The third series brings in column D, whose February and May values are -20 and -10, so
         // these stacks mix signs. The "stacked" case above stops at two series, all positive.
         GraphRecord r = G::budgetGraph(kGraphStacked, 3);
         r.options1 |= kOptHorizontal;
         return r;
       }, 0x396e0d6b2743d1d8},
      // Horizontal graphs with the value scale below, above, on both
      // sides and nowhere: the scale on top stands under the value-axis
      // title and its caption, clear of the titles and the frame.
      {"bar_horizontal_top", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphBar, 2);
         r.options1 |= kOptHorizontal;
         // Setting the right bit alone would leave the left one as it was and could give two
         // scales, so the left bit is cleared first. On a horizontal graph left means below and
         // right means above.
         r.options3 = uint16_t((r.options3 & ~kOptScaleLeft) | kOptScaleRight);
         return r;
       }, 0x7a5aa6198f054bf0},
      {"bar_horizontal_both_caption_3d", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphBar, 2);
         r.options1 |= kOptHorizontal | kOpt3D;
         r.options3 |= kOptScaleLeft | kOptScaleRight;
         r.manualBits = kManualValue;
         r.valueLower = 0;
         // Far above the largest value, 175, so the longest bar covers less than 6 percent of the
         // scale.
         r.valueUpper = 3000;
         r.valueCaption = 1;
         return r;
       }, 0x7f909c48ee1e8709},
      {"line_horizontal_no_scale", GraphMode::kEga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphLine, 3);
         r.options1 |= kOptHorizontal;
         r.options3 = uint16_t(r.options3 & ~(kOptScaleLeft | kOptScaleRight));
         return r;
       }, 0x422bd1b9af795b23},
      {"bar_horizontal_both_untitled", GraphMode::kEga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphBar, 2);
         r.options1 |= kOptHorizontal;
         r.options3 |= kOptScaleLeft | kOptScaleRight;
         r.firstTitle = r.secondTitle = r.xTitle = r.valueTitle = "";
         return r;
       }, 0x6e417cf0204e74c3},
      {"xy_horizontal", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphXY, 2);
         // Costs serve as x values: 80, 95, 70, 100, 90, 85, which are not in ascending order.
         // Series B is the same column, so its points have equal x and y.
         r.xRange = G::column(3, 2, 7);
         r.styles[0] = kStyleSymbols;
         r.options1 |= kOptHorizontal;
         r.options3 |= kOptScaleRight | kOptGridCategory;
         return r;
       }, 0x4b9b2f0cfa35aba1},
      {"xy", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphXY, 1);
         r.xRange = G::column(3, 2, 7);
         r.styles[0] = kStyleSymbols;
         return r;
       }, 0xf0cc743b3aede5ef},
      {"pie", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphPie, 1);
         // The second range of a pie is not another series: it holds the slice codes from column
         // E.
         r.data[1] = G::column(5, 2, 7);
         return r;
       }, 0xdcec55f37cb22341},
      {"pie_mono_cga", GraphMode::kCga2, false,
       [] {
         GraphRecord r = G::budgetGraph(kGraphPie, 1);
         r.data[1] = G::column(5, 2, 7);
         return r;
       }, 0x869629fc1d5c8f02},
      {"highlow", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphHighLow, 4);
         // Overwrites the range that budgetGraph put on column E. With the next two lines, ranges
         // A and C read column B, and B and D read column C. Column B is the larger in every
         // month, for example 120 over 80 in January.
         r.data[3] = G::column(3, 2, 7);
         r.data[2] = G::column(2, 2, 7);
         r.data[1] = G::column(3, 2, 7);
         return r;
       }, 0xceecb8a08bd2284d},
      {"mixed", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphMixed, 1);
         // Only the first and fourth ranges are set here; budgetGraph leaves the two between them
         // as resetGraphRecord made them. Its fourth legend is empty, hence the text below.
         r.data[3] = G::column(3, 2, 7);
         r.legends[3] = "Costs";
         return r;
       }, 0xca1301bff5e4c796},
      {"area", GraphMode::kVga, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphLine, 2);
         r.options1 |= kOptAreaA;
         r.options2 |= 0x08;
         return r;
       }, 0xd1186a793b16e508},
      {"manual_scale_cga4", GraphMode::kCga4, true,
       [] {
         GraphRecord r = G::budgetGraph(kGraphLine, 3);
         r.manualBits = kManualValue;
         // The scale 50 to 150 is narrower than the data: 160 and 175 in column B lie above it,
         // and 40, -20, 30 and -10 in column D below it.
         r.valueLower = 50;
         r.valueUpper = 150;
         return r;
       }, 0xb539d88d7fdf2d63},
      {"missing_points_hercules", GraphMode::kHercules, false,
       [] {
         GraphRecord r = G::budgetGraph(kGraphLine, 2);
         r.data[1] = G::column(3, 1, 9);   // rows 1, 8 and 9 have no cells
         return r;
       }, 0x55edf8dd7d7abbee},
  };
  // Only the variable's presence counts, so an empty value or "0" also turns updating on.
  bool update = std::getenv("TALYX_UPDATE_GOLDEN") != nullptr;
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    GraphDevice device = deviceFor(c.mode, c.colour);
    GraphPicture picture;
    // A graph that is refused ends the whole test here, while a changed hash further down is only
    // recorded, so one run reports every changed raster.
    ASSERT_EQ(drawGraphPicture(c.record(), device, &picture), DrawResult::kDrawn);
    Raster raster = renderPicture(picture);
    uint64_t hash = rasterHash(raster);
    std::string png;
    // Encoded even when the hash will match, so that the PNG encoder runs on every device in the
    // table.
    ASSERT_TRUE(encodePng(raster, device, &png));
    std::string file = std::string(c.name) + ".png";
    if (update) {
      writeFile(std::filesystem::path(TALYX_GRAPH_GOLDEN_DIR) / file, png);
      // Padded to 16 digits so that leading zeros survive. The line holds just the name and the
      // hash: paste the hash into the case, not the whole line over it.
      std::printf("      {\"%s\", 0x%016" PRIx64 "},\n", c.name, hash);
      continue;
    }
    // The decision rests on the hash in the table; the golden PNG is not read. Replacing the PNG
    // alone therefore changes nothing, and a new hash without a new PNG leaves a stale picture for
    // people to compare with.
    if (hash != c.hash) {
      writeFile(std::filesystem::path(TALYX_GRAPH_ACTUAL_DIR) / file, png);
      ADD_FAILURE() << "the raster changed: compare " << TALYX_GRAPH_ACTUAL_DIR << "/" << file << " with "
                    << TALYX_GRAPH_GOLDEN_DIR << "/" << file << std::hex << " (hash 0x" << hash << ")";
    }
  }
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty string, so an absent golden file shows up as a
// mismatch rather than as an error of its own.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture files of a colour bar graph and a monochrome pie, byte for
// byte as kept in tests/graph/golden (rewritten with TALYX_UPDATE_GOLDEN=1).
TEST_F(GoldenGraphs, PictureFilesMatchTheirGoldenBytes) {
  budgetSheet();
  GraphRecord pie = budgetGraph(kGraphPie, 1);
  pie.data[1] = column(5, 2, 7);
  const struct {
    const char* file;
    GraphRecord record;
    bool colour;
  } cases[] = {{"bar.pic", budgetGraph(kGraphBar, 2), true}, {"pie.pic", pie, false}};
  bool update = std::getenv("TALYX_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    GraphPicture picture;
    ASSERT_EQ(drawGraphPicture(c.record, pictureGraphDevice(c.colour), &picture), DrawResult::kDrawn);
    std::string bytes = encodePicFile(picture);
    std::filesystem::path golden = std::filesystem::path(TALYX_GRAPH_GOLDEN_DIR) / c.file;
    if (update) {
      // No hash needs pasting for these: the test reads the golden file itself, so rewriting it is
      // the whole update.
      writeFile(golden, bytes);
      continue;
    }
    if (bytes != readFile(golden)) {
      writeFile(std::filesystem::path(TALYX_GRAPH_ACTUAL_DIR) / c.file, bytes);
      ADD_FAILURE() << "the picture file changed: compare " << TALYX_GRAPH_ACTUAL_DIR << "/" << c.file << " with "
                    << golden.string();
    }
  }
}

}  // namespace

namespace {

// Seeds for the graph fuzz target, written when TALYX_FUZZ_CORPUS names
// the fuzz smoke run's corpus directory: records over the budget sheet's
// cells, which the fuzz target's worksheet also fills.
TEST_F(GoldenGraphs, FuzzSeedsAreWrittenOnRequest) {
  const char* root = std::getenv("TALYX_FUZZ_CORPUS");
  // The empty check matters as well as the null one: an empty root would turn the path below into
  // "/graph_fuzz" at the top of the file system. GTEST_SKIP returns from the test.
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TALYX_FUZZ_CORPUS is not set";
  using G = GraphFixture;
  // Takes the record by value, edits that copy and returns it, so a changed record can be written
  // inside the initialiser list.
  auto with = [](GraphRecord r, auto change) {
    change(r);
    return r;
  };
  // Some seeds are odd by design of their ranges: "highlow" reads the slice codes in column E as
  // its fourth range, and the fifth range of "mixed_area" falls on column F, which the budget
  // sheet leaves empty.
  const std::pair<const char*, GraphRecord> seeds[] = {
      {"bar", G::budgetGraph(kGraphBar)},
      {"stacked_horizontal_3d", with(G::budgetGraph(kGraphStacked), [](GraphRecord& r) {
         r.options1 |= kOptHorizontal | kOpt3D;
       })},
      {"pie_codes", with(G::budgetGraph(kGraphPie, 1), [](GraphRecord& r) { r.data[1] = G::column(5, 2, 7); })},
      {"xy_manual", with(G::budgetGraph(kGraphXY, 2), [](GraphRecord& r) {
         r.xRange = G::column(4, 2, 7);
         r.manualBits = kManualValue;
         // Equal limits give a manual scale with no extent, and the x values from column D include
         // negative ones.
         r.valueLower = 5;
         r.valueUpper = 5;
       })},
      {"highlow", G::budgetGraph(kGraphHighLow, 4)},
      {"mixed_area", with(G::budgetGraph(kGraphMixed, 5), [](GraphRecord& r) { r.options2 |= 0x10; })},
  };
  std::string dir = std::string(root) + "/graph_fuzz";
  // The files hold the packed record alone, without any cells; writeFile makes the graph_fuzz
  // directory if needed.
  for (const auto& [name, record] : seeds) writeFile(std::filesystem::path(dir) / name, packedGraphRecord(record));
}

}  // namespace
