// The picture file, byte for byte on a hand-worked picture and in its
// structure for drawn graphs; PNG output; whole-file writes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "graph/picture.h"
#include "graph/png.h"
#include "graph_fixture.h"

namespace {

// Checks what is written to disk for a graph, from single points up to whole files. The first
// tests compare the picture encoder with bytes worked out by hand. The fixture tests then draw
// budget graphs, look for known records in the encoded bytes and save the current graph to see
// that a failed save spoils nothing. The last test encodes a tiny raster as PNG.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  // The list is of int because values such as 0xA7 would be narrowing errors in a char list where
  // char is signed.
  for (int b : list) s += char(b);
  return s;
}

TEST(PicFileTest, PointsAreScaledAndOutOfFramePointsBecomeZero) {
  struct Case {
    Point p;
    int X, Y;
  };
  // x is multiplied by 5; y is turned over and counted down from 2311 at about 6.6 units a row, so
  // row 175 lies 1155 down, at 1156, and row 349 lies 2304 down, at 7. One coordinate outside the
  // frame sends both to 0: (10, 351) does not keep its x.
  const Case cases[] = {
      {{0, 0}, 0, 2311},    {{639, 349}, 3195, 7}, {{320, 175}, 1600, 1156},
      {{641, 10}, 0, 0},    {{10, 351}, 0, 0},     {{-1, 10}, 0, 0},
  };
  for (const Case& c : cases) {
    int X, Y;
    picPoint(c.p, &X, &Y);
    EXPECT_EQ(X, c.X) << c.p.x << "," << c.p.y;
    EXPECT_EQ(Y, c.Y) << c.p.x << "," << c.p.y;
  }
}

TEST(PicFileTest, HandWorkedPicture) {
  GraphPicture picture;
  picture.device = pictureGraphDevice(true);
  auto text = [](Point at, const char* t, TextRole role, uint8_t colour = 15) {
    DrawStep s;
    s.kind = StepKind::kText;
    s.a = at;
    s.text = t;
    s.role = role;
    s.colour = colour;
    return s;
  };
  DrawStep line;
  line.kind = StepKind::kLine;
  line.colour = 15;
  line.a = {0, 0};
  line.b = {100, 0};
  DrawStep joined = line;   // starts where the last ended: no move
  joined.a = {100, 0};
  joined.b = {100, 10};
  DrawStep bar;
  bar.kind = StepKind::kFillRect;
  bar.colour = 14;
  bar.a = {10, 20};
  bar.b = {20, 30};
  // Titles do not keep their own x: 276 and 296 both come out at 320, the middle of the frame. The
  // label is placed by its centre, with 8 by 8 pixel characters: 100 + 3 * 8 / 2 = 112 and 200 + 8
  // / 2 = 204.
  picture.steps = {text({276, 0}, "Sales", TextRole::kFirstTitle), line, joined, bar,
                   text({296, 16}, "1990", TextRole::kSecondTitle), text({100, 200}, "Jan", TextRole::kLabel, 14)};
  std::string expected = bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C,
                                0x7F, 0x09, 0x06});
  // First title: font 0, size 130 x 120, at (320, 8) = (1600, 2311 - 52).
  expected += bytes({0xA7, 0x00, 0xAC, 0x00, 130, 0x00, 120, 0xA0, 0x06, 0x40, 0x08, 0xD3, 0xA8, 0x00});
  expected += "Sales";
  // Added on its own because appending a C string stops at its first zero byte.
  expected += '\0';
  // The line: move to (0, 2311), line to (500, 2311); then on to (500, 2311 - 66).
  expected += bytes({0xA0, 0x00, 0x00, 0x09, 0x07, 0xA2, 0x01, 0xF4, 0x09, 0x07});
  // Coordinates are two bytes, high byte first: 500 is 0x01F4 and 2245 is 0x08C5.
  expected += bytes({0xA2, 0x01, 0xF4, 0x08, 0xC5});
  // Colour 14 is code 1; the rectangle's corners (50, 2179) (100, 2179)
  // (100, 2113) (50, 2113).
  expected += bytes({0xB1, 0x30, 0x03, 0x00, 50, 0x08, 0x83, 0x00, 100, 0x08, 0x83, 0x00, 100, 0x08, 0x41, 0x00, 50,
                     0x08, 0x41});
  // Second title in white (code 0): font 1, size 70 x 60, row 3: y 24 = 2311 - 158.
  expected += bytes({0xA7, 0x01, 0xAC, 0x00, 70, 0x00, 60, 0xB0, 0xA0, 0x06, 0x40, 0x08, 0x69, 0xA8, 0x00});
  expected += "1990";
  expected += '\0';
  // A label in yellow, centred: (112, 204) -> (560, 2311 - 1346).
  expected += bytes({0xB1, 0xA0, 0x02, 0x30, 0x03, 0xC5, 0xA8, 0x05});
  // No font or size bytes precede the label, since those of the second title still hold; the
  // colour is written again because the title had changed it to white.
  expected += "Jan";
  expected += '\0';
  expected += char(0x60);
  EXPECT_EQ(encodePicFile(picture), expected);
}

class PictureFiles : public GraphFixture {
 protected:
  void SetUp() override {
    // The base set-up must come first: it prepares the store that budgetSheet puts its cells into.
    GraphFixture::SetUp();
    budgetSheet();
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(PictureFiles, BarAndPieGraphsGivePictureRecords) {
  GraphRecord bar = budgetGraph(kGraphBar, 2);
  GraphPicture picture;
  ASSERT_EQ(drawGraphPicture(bar, pictureGraphDevice(true), &picture), DrawResult::kDrawn);
  std::string pic = encodePicFile(picture);
  EXPECT_EQ(pic.substr(0, 17), bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00,
                                      0x0C, 0x7F, 0x09, 0x06}));
  EXPECT_EQ(pic.back(), char(0x60));
  // Twelve colour bars, each a filled rectangle record.
  size_t rects = 0;
  // A coordinate can contain the same two bytes, as the label at 0x0230, 0x03C5 in the hand-worked
  // picture does, so the count is only a lower bound.
  for (size_t at = pic.find("\x30\x03"); at != std::string::npos; at = pic.find("\x30\x03", at + 1)) ++rects;
  EXPECT_GE(rects, 12u);
  EXPECT_NE(pic.find(bytes({0xA7, 0x00, 0xAC, 0x00, 130, 0x00, 120})), std::string::npos);
  EXPECT_NE(pic.find(std::string("Budget 1990") + '\0'), std::string::npos);
  // The second title on text row 3: y 24.
  EXPECT_NE(pic.find(bytes({0xA0, 0x06, 0x40, 0x08, 0x69, 0xA8, 0x00}) + "First half"), std::string::npos);

  GraphRecord pie = budgetGraph(kGraphPie, 1);
  pie.data[1] = column(5, 2, 7);
  // Draws into the picture that still holds the bar graph. The drawing has to start it afresh, or
  // the old rectangles would fail the check below.
  ASSERT_EQ(drawGraphPicture(pie, pictureGraphDevice(false), &picture), DrawResult::kDrawn);
  std::string piePic = encodePicFile(picture);
  EXPECT_EQ(piePic.find("\x30\x03"), std::string::npos);   // monochrome: no filled rectangles
  // Sales add up to 850, and February's 135 is 15.88 percent of that.
  EXPECT_NE(piePic.find(std::string("Feb (15.9%)") + '\0'), std::string::npos);
}

TEST_F(PictureFiles, SavedWholeOrNotAtAll) {
  std::string dir = dir_ + "/pictures";
  std::filesystem::create_directories(dir);
  GraphRecord bar = budgetGraph(kGraphBar, 2);
  // saveGraphPicture takes no record; it saves the current graph.
  setCurrentGraph(bar);
  int error = 0;
  std::string path = dir + "/BUDGET.PIC";
  ASSERT_EQ(saveGraphPicture(path, &error), GraphFileResult::kWritten);
  std::string first = slurp(path);
  EXPECT_EQ(first.substr(0, 2), bytes({0x01, 0x00}));
  // Saving again replaces it; nothing else stays in the directory.
  ASSERT_EQ(saveGraphPng(path, GraphDevice{GraphMode::kVga, 639, 479, true}, &error), GraphFileResult::kWritten);
  // The PNG went to the same .PIC path, so its signature proves that the old content was replaced.
  // Byte 0 is 0x89, hence the offset of 1.
  EXPECT_EQ(slurp(path).substr(1, 3), "PNG");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // A directory that cannot be written: an error, the old file kept.
  if (geteuid() != 0) {
    // The old file itself stays writable, and overwriting it in place would work. The expected
    // failure thus relies on saving through a new file in the directory.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(saveGraphPicture(path, &error), GraphFileResult::kWriteFailed);
    EXPECT_NE(error, 0);
    // The checks above are EXPECT so that this line is reached even when they fail; otherwise the
    // directory would stay locked for the later saves and for removal.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_EQ(slurp(path).substr(1, 3), "PNG");
  }
  // Saving does not create a missing directory.
  EXPECT_EQ(saveGraphPicture(dir + "/missing/X.PIC", &error), GraphFileResult::kWriteFailed);

  GraphRecord empty;
  setCurrentGraph(empty);
  EXPECT_EQ(saveGraphPicture(dir + "/EMPTY.PIC", &error), GraphFileResult::kNoGraph);
  EXPECT_FALSE(std::filesystem::exists(dir + "/EMPTY.PIC"));
}

TEST(PngTest, PaletteImageOfTheRaster) {
  Raster r = makeRaster(3, 2);
  setPixel(r, 1, 1, 14);
  std::string png;
  // The device holds the largest coordinates, so a 3 by 2 raster goes with 2 and 1.
  ASSERT_TRUE(encodePng(r, GraphDevice{GraphMode::kVga, 2, 1, true}, &png));
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(png.find("PLTE"), std::string::npos);
  std::string again;
  ASSERT_TRUE(encodePng(r, GraphDevice{GraphMode::kVga, 2, 1, true}, &again));
  EXPECT_EQ(png, again);   // no time stamp
  // An empty raster is refused, not written as an image without pixels.
  EXPECT_FALSE(encodePng(Raster{}, GraphDevice{}, &again));
}

}  // namespace
