// Drilling with keys in a running application: PgDn on a marked cell
// drills while the drill view is on (the drill-down table's marks are
// painted) and the application lets the user drill; on an unmarked cell,
// with no table, or with the marks taken off it pages down. With the
// application's drill-down option off, Enter, PgDn and {DRILL} drill
// nowhere, and {DRILLRESTRICTON} moves the pointer onto the next marked
// cell at once.
#include <gtest/gtest.h>

#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;

// B2..B3 and D2 are marked, with a macro each; C1 counts the drills.
const char* kSource = R"([worksheet]
used_area = "J80"

SETTINGS

[names]
DT = "A20..B22"

[cells]
A20 = "B2..B3"
B20 = "{LET C1,C1+1}"
A22 = "D2"
B22 = "{LET C1,C1+10}"
B2 = 5
B3 = 6
D2 = 7

[[macros]]
name = "\\0"
at = "H1"
lines = ["START"]
)";

// One run: the settings, the auto-start macro and the keys typed; what C1
// (the drill count) and the pointer's cell are after it.
struct DrillCase {
  const char* settings;
  const char* start;
  const char* keys;
  const char* c1;
  std::string at;
  const char* why;
};

class Drill : public enginetest::TempDirTest {
 protected:
  // The application with `settings` in its [settings] table and `start`
  // as its auto-start macro, run with `keys`.
  enginetest::EngineResult run(const std::string& settings, const std::string& start, const std::string& keys) {
    std::string source = kSource;
    source.replace(source.find("SETTINGS"), 8, settings.empty() ? "" : "[settings]\n" + settings);
    source.replace(source.find("START"), 5, start);
    EXPECT_TRUE(enginetest::compileApp(dir_, source));
    return enginetest::runHeadless(dir_, keys, "", "APP.OVR");
  }
  // The cell the pointer is on, from the first row of the screen dump.
  static std::string pointerCell(const enginetest::EngineResult& r) { return r.screen.substr(0, r.screen.find(':')); }
  // Where PgDn from B2 goes when it pages: one window of data rows down.
  std::string pageDownFromB2() {
    std::string at = pointerCell(run("", "{GOTO}B2~", "{PGDN}"));
    EXPECT_NE(at, "B2");
    EXPECT_EQ(at.substr(0, 1), "B");
    return at;
  }
  void check(const DrillCase& c) {
    auto r = run(c.settings, c.start, c.keys);
    ASSERT_EQ(r.exitCode, 0) << c.why << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "C1"), c.c1) << c.why;
    EXPECT_EQ(pointerCell(r), c.at) << c.why;
  }
};

TEST_F(Drill, PgDnDrillsOnAMarkedCellOnlyAndPagesDownElsewhere) {
  std::string pageDown = pageDownFromB2();
  const DrillCase cases[] = {
      {"", "{DRILLDOWN DT}{GOTO}B2~", "{PGDN}", "long\t1", "B2", "PgDn on a marked cell drills"},
      {"", "{DRILLDOWN DT}{GOTO}D2~", "{PGDN}", "long\t10", "D2", "each range runs its own macro"},
      {"", "{DRILLDOWN DT}{GOTO}B2~", "~", "long\t1", "B2", "so does Enter"},
      {"", "{DRILLDOWN DT}{GOTO}C2~", "{PGDN}", "(none)", "C" + pageDown.substr(1),
       "on an unmarked cell PgDn pages down"},
      {"", "{GOTO}B2~", "{PGDN}", "(none)", pageDown, "with no table PgDn pages down"},
      {"", "{DRILLDOWN DT}{DRILLDOWN}{GOTO}B2~", "{PGDN}", "(none)", pageDown,
       "with the marks taken off the drill view is off: PgDn pages down"},
      {"", "{DRILLDOWN DT}{GOTO}B2~", "{PGUP}", "(none)", "B1", "PgUp pages up in the drill view"},
  };
  for (const DrillCase& c : cases) check(c);
}

TEST_F(Drill, WithTheOptionOffNothingDrillsAndTheRestrictionMovesAtOnce) {
  std::string pageDown = pageDownFromB2();
  const DrillCase cases[] = {
      {"drill_down = false", "{DRILLDOWN DT}{GOTO}B2~", "~", "(none)", "B2", "Enter does not drill"},
      {"drill_down = false", "{DRILLDOWN DT}{GOTO}B2~", "{PGDN}", "(none)", pageDown, "PgDn pages down"},
      {"drill_down = false", "{DRILLDOWN DT}{GOTO}B2~{DRILL}", "", "(none)", "B2", "{DRILL} does nothing"},
      {"drill_down = true", "{DRILLDOWN DT}{GOTO}B2~{DRILL}", "", "long\t1", "B2", "on, {DRILL} drills"},
      {"drill_down = false", "{DRILLDOWN DT}{GOTO}B2~{DRILLRESTRICTON}", "", "(none)", "D2",
       "the restriction makes its Right move onto the next marked cell"},
      {"drill_down = true", "{DRILLDOWN DT}{GOTO}B2~{DRILLRESTRICTON}", "", "(none)", "B2",
       "on, the restriction waits for the user's first move"},
      {"drill_down = false", "{GOTO}B2~{DRILLRESTRICTON}", "", "(none)", "B2",
       "no Right move without a drill-down table"},
  };
  for (const DrillCase& c : cases) check(c);
}

}  // namespace
