// The program stamp's bytes as a bound program carries them.
#include <gtest/gtest.h>

#include "codec/stamp.h"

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

}  // namespace
