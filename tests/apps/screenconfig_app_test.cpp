// The loan calculator's Colours menu as its user meets it: choosing a set,
// editing a colour with the two choosers, writing and reading colour files
// (".VID"), and the screen lines a display class allows. What the colours
// became is read back from the colour files the engine writes; what the
// saved application keeps shows in the next run's colour file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "codec/colourfile.h"
#include "store/settings.h"

namespace {

using enginetest::readAll;

constexpr int kAlternative = 0, kNormal = 1, kMono = 2;   // the file's sets in order

class LoanColours : public enginetest::LoanTest {
 protected:
  // The three sets of a colour file the engine wrote; empty when it is
  // missing or unreadable.
  std::vector<std::vector<uint8_t>> sets(const std::string& name) {
    std::string bytes = readAll(dir_ + "/" + name);
    ColourFileImage image{};
    if (bytes.empty() || !decodeColourFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image))
      return {};
    std::vector<std::vector<uint8_t>> out;
    for (int s = 0; s < kColourFileSets; ++s)
      out.emplace_back(image.begin() + s * kColourSetBytes, image.begin() + (s + 1) * kColourSetBytes);
    return out;
  }
  static std::vector<uint8_t> builtIn(int set) {
    const uint8_t* column = set == kAlternative ? kBuiltInColourColumn : kBuiltInMonoColumn;
    return std::vector<uint8_t>(column, column + kColourSetBytes);
  }
};

// /O opens Colours; N, A, M choose a set (the menu stays), W and I edit
// the worksheet's and the inputs' colour and S and L write and read a
// colour file (each back to the top ring, where S is the data file's
// Save), B toggles the blink bit (the menu closes).
TEST_F(LoanColours, AnEditGoesIntoTheSetChosenLast) {
  struct Case {
    const char* what;
    const char* keys;
    int set;         // the set that changes; -1 none
    int entry;
    uint8_t colour;
  };
  const Case cases[] = {
      {"normal set, then worksheet yellow on red", "/ONW4~14~OSC.VID~{ESC}", kNormal, 0, 0x4E},
      {"alternative set, then inputs: 9 is light blue", "/OAI{ESC}9~OSC.VID~{ESC}", kAlternative, 1, 0x19},
      {"Esc twice keeps a colour", "/ONW{ESC}{ESC}OSC.VID~{ESC}", -1, 0, 0},
      {"no set chosen: only the screen changes", "/OW4~14~OSC.VID~{ESC}", -1, 0, 0},
      {"blink after an edit", "/ONW1~7~OB/OSC.VID~{ESC}", kNormal, 0, 0x97},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ + "/C.VID");
    auto r = talyx(c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err << r.screen;
    auto written = sets("C.VID");
    ASSERT_EQ(written.size(), 3u) << c.what << "\n" << r.err << r.screen;
    for (int s : {kAlternative, kNormal, kMono}) {
      std::vector<uint8_t> expected = builtIn(s);
      if (s == c.set) expected[size_t(c.entry)] = c.colour;
      EXPECT_EQ(written[size_t(s)], expected) << c.what << ", set " << s;
    }
  }
}

TEST_F(LoanColours, TheSavedApplicationKeepsTheEditedSet) {
  // Edit after choosing the normal set, then save the data (which saves the
  // application with it): the next run writes the edited set.
  auto r = talyx("/ONW4~14~S~R");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.screen;
  r = talyx("/OSNEXT~{ESC}");
  auto written = sets("NEXT.VID");
  ASSERT_EQ(written.size(), 3u) << r.err;
  EXPECT_EQ(written[kNormal][0], 0x4E);

  // Without a set chosen the edit is gone in the next run.
  std::filesystem::copy_file(std::string(TALYX_EXAMPLES_DIR) + "/LOAN.OVR", dir_ + "/LOAN.OVR",
                             std::filesystem::copy_options::overwrite_existing);
  talyx("/OW4~14~S~R");
  talyx("/OSNEXT2~{ESC}");
  written = sets("NEXT2.VID");
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[kNormal], builtIn(kNormal));
}

TEST_F(LoanColours, ALoadedFileReplacesTheSetsAndADamagedOneChangesNothing) {
  talyx("/ONW4~14~OSMINE~{ESC}");   // the extension comes with the selector
  ASSERT_EQ(sets("MINE.VID").size(), 3u);

  // A fresh run loads it and writes what it then holds.
  auto r = talyx("/OLMINE~OSBACK~{ESC}");
  EXPECT_EQ(sets("BACK.VID"), sets("MINE.VID")) << r.err;

  // Damaged and short files: the message, and the sets stay the built-in ones.
  const std::string bytes = readAll(dir_ + "/MINE.VID");
  const std::string damaged[] = {bytes.substr(0, bytes.size() / 2), "not a colour file", ""};
  for (const std::string& d : damaged) {
    enginetest::writeAll(dir_ + "/BAD.VID", d);
    std::filesystem::remove(dir_ + "/AFTER.VID");
    r = talyx("/OLBAD~{ESC}OSAFTER~{ESC}");
    EXPECT_NE(r.err.find("File seek error: " + dir_ + "/BAD.VID"), std::string::npos) << d.size() << "\n" << r.err;
    auto after = sets("AFTER.VID");
    ASSERT_EQ(after.size(), 3u) << r.err;
    for (int s : {kAlternative, kNormal, kMono}) EXPECT_EQ(after[size_t(s)], builtIn(s)) << d.size();
  }
}

TEST_F(LoanColours, ScreenLinesAndDisplayKinds) {
  struct Case {
    const char* display;   // TALYX_DISPLAY
    const char* keys;
    size_t rows;           // of the screen dump
    bool refused;          // message 14
  };
  const Case cases[] = {
      {"vga", "/OE5", 50, false},
      {"ega", "/OE4", 43, false},
      {"ega", "/OE5", 25, true},
      {"cga", "/OE4", 25, true},
      {"vga", "/OE5E2", 25, false},
  };
  for (const Case& c : cases) {
    auto r = talyx(c.keys, std::string("TALYX_DISPLAY=") + c.display);
    SCOPED_TRACE(std::string(c.display) + " " + c.keys);
    EXPECT_EQ(enginetest::lines(r.screen).size(), c.rows) << r.screen;
    EXPECT_EQ(r.err.find("This display cannot show that many lines") != std::string::npos, c.refused) << r.err;
  }
  // A monochrome display refuses the colour sets and takes its own.
  auto r = talyx("/OMW7~0~OSMONO~{ESC}", "TALYX_DISPLAY=vga,mono");
  auto written = sets("MONO.VID");
  ASSERT_EQ(written.size(), 3u) << r.err;
  std::vector<uint8_t> mono = builtIn(kMono);
  mono[0] = 0x70;
  EXPECT_EQ(written[kMono], mono);
  r = talyx("/ONW7~0~OSMONO2~{ESC}", "TALYX_DISPLAY=vga,mono");
  written = sets("MONO2.VID");
  ASSERT_EQ(written.size(), 3u) << r.err;
  EXPECT_EQ(written[kNormal], builtIn(kNormal)) << "3041 is refused: nothing is named to keep the edit";
}

}  // namespace
