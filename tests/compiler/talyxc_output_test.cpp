// The compiler's outputs are one save: a fault while the second file is
// written or put in place leaves both old files as they were.
#include <gtest/gtest.h>

#include "compiler/output.h"
#include "compiler/talyxc_fixture.h"
#include "platform/save_fixture.h"

namespace {

using talyxctest::compileText;

using OutputSave = SaveDirTest;

TEST_F(OutputSave, AFaultAtTheDataFileKeepsBothOldFiles) {
  talyxctest::Compiled c = compileText("[cells]\nA1 = \"Total\"\nB1 = 12\n");
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  const std::string app = at("APP.OVR"), data = dataFilePathFor(c.description, app);
  struct Case {
    const char* name;
    fault::Kind kind;   // the second call of this kind is the data file's
    int err;
    SaveError reason;
  } cases[] = {
      {"write", fault::Kind::Write, ENOSPC, SaveError::DiskFull},
      {"fsync", fault::Kind::Fsync, EIO, SaveError::DeviceFault},
      {"rename", fault::Kind::Rename, EACCES, SaveError::NoPermission},
  };
  // Where each call falls, from a save without faults.
  fault::install({});
  std::string error;
  ASSERT_TRUE(writeCompiledApplication(c.description, app, &error)) << error;
  const std::vector<fault::Kind> kinds = fault::plan.kinds;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write(app, "old application");
    write(data, "old data");
    fault::Plan plan;
    for (size_t i = 0, seen = 0; i < kinds.size() && plan.failAt < 0; ++i)
      if (kinds[i] == k.kind && ++seen == 2) plan.failAt = int(i);
    ASSERT_GE(plan.failAt, 0);
    plan.err = k.err;
    fault::install(plan);
    bool notWritten = false;
    EXPECT_FALSE(writeCompiledApplication(c.description, app, &error, &notWritten));
    saveCalls = kSystemSaveCalls;
    EXPECT_TRUE(notWritten);
    EXPECT_NE(error.find(saveErrorText(k.reason)), std::string::npos) << error;
    EXPECT_EQ(read(app), "old application");
    EXPECT_EQ(read(data), "old data");
    EXPECT_TRUE(tempsIn(dir).empty());
  }
}

}  // namespace
