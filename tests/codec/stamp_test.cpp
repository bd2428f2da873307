// The program stamp's bytes as a bound program carries them.
#include <gtest/gtest.h>

#include "codec/stamp.h"

#include <string>

namespace {

TEST(ProgramStamp, PatchedBytesDecode) {
  struct Case { const char* bytes; const char* name; bool bound; };
  const Case cases[] = {{"BUDGET++0", "BUDGET", true}, {"LONGNAME1", "LONGNAME", false},
                        {"A+++++++0", "A", true}, {"++++++++1", "", false}};
  for (const auto& c : cases) {
    ProgramStamp s = decodeStamp(c.bytes);
    EXPECT_EQ(s.appName, c.name) << c.bytes;
    EXPECT_EQ(s.boundMode, c.bound) << c.bytes;
  }
}

// The stamp is found where a name and a digit follow the marker; the
// marker's text alone (a copy among an unoptimised program's constants,
// ended by a zero) is passed over, wherever it stands.
TEST(ProgramStamp, IsFoundOnlyWhereANameAndADigitFollowTheMarker) {
  const std::string m(kStampMarker);
  const std::string bare = m + std::string(1, '\0') + "xx";
  struct Case { std::string image; size_t field; };
  const Case cases[] = {
      {"junk" + m + "BUDGET++0tail", 4 + m.size()},
      {bare + m + "TALYX+++1", bare.size() + m.size()},
      {m + "TALYX+++1" + bare, m.size()},
      {bare, std::string_view::npos},
      {m + "SHORT", std::string_view::npos},
      {m + "TALYX+++7", std::string_view::npos},
      {m + "A+++++++0" + m + "B+++++++1", kStampTwice},
      {"", std::string_view::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(findStampField(c.image), c.field) << c.image.size();
}

}  // namespace
