// The bound program's stamp: found by its marker followed by a name and
// the mode digit, whatever other copies of the marker's text the engine
// program holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/output.h"
#include "codec/stamp.h"

namespace {

// Starts with 64 filler bytes and puts 16 more after each part, so no two parts touch and a part
// cut short is followed by 0x90, which is no digit.
std::vector<uint8_t> image(const std::vector<std::string>& parts) {
  std::vector<uint8_t> bytes(64, 0x90);
  for (const std::string& part : parts) {
    bytes.insert(bytes.end(), part.begin(), part.end());
    bytes.insert(bytes.end(), 16, 0x90);
  }
  return bytes;
}

std::string marker() { return std::string(kStampMarker); }

TEST(StampImage, OnlyAMarkerFollowedByANameAndADigitIsTheStamp) {
  struct Case {
    std::vector<std::string> parts;
    bool stamped;
    const char* what;
  };
  const std::string real = marker() + "TALYX+++1";
  // A zero byte right behind the marker, as a string constant ends, leaves no name or digit to
  // match.
  const std::string bare = marker() + std::string(1, '\0');
  const Case cases[] = {
      {{real}, true, "the stamp alone"},
      {{bare, real}, true, "the marker's text as a constant before it"},
      {{real, bare}, true, "the marker's text as a constant after it"},
      {{bare}, false, "only the constant"},
      {{}, false, "no marker at all"},
      {{real, marker() + "OTHER+++0"}, false, "two stamps"},
      {{marker() + "TALYX+++"}, false, "cut off before the digit"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = image(c.parts);
    std::string error;
    // The bytes are stamped in place, so the check below reads the same vector.
    EXPECT_EQ(stampEngineImage(&bytes, "LOAN", &error), c.stamped) << c.what << ": " << error;
    if (!c.stamped) continue;
    std::string text(bytes.begin(), bytes.end());
    // The name is filled up with '+' to eight characters before the digit: "TALYX+++1" becomes
    // "LOAN++++0", the same nine bytes long.
    EXPECT_NE(text.find(marker() + "LOAN++++0"), std::string::npos) << c.what;
  }
}

}  // namespace
