// Fuzz target of the macro interpreter: the input is macro text, run on a
// small sheet as the engine runs an auto-start macro.
//
// The input's lines become the label cells H1, H2, ... (at most 16 lines of
// at most 240 characters), named "\0"; beside them stand numbers, a label
// and open input cells, and the names SUB (H10) and DATA (A1..B3) give
// branches and subroutine calls somewhere to go. The application is built,
// loaded and painted on the headless screen as a run is, then the main
// loop hands keys to READY mode until the macro gives the keyboard back.
// No keys are typed: every wait for the user ends at once. A macro that
// never gives the keyboard back is stopped after a bounded number of fetch
// passes, as Ctrl-Break would stop it. Afterwards the store must be
// consistent. Messages and halt boxes are swallowed.
//
// {WAIT} waits on the wall clock, so inputs that name it are skipped.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "compiler/builder.h"
#include "formula/formulalist.h"
#include "formula/recalc.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using fuzzsupport::require;

constexpr int kMostLines = 16;
constexpr size_t kMostLineLength = 240;
constexpr long kMostPasses = 20000;
constexpr int kMostKeys = 2000;

std::string g_dir;

bool prepare() {
  g_dir = fuzzsupport::scratchDirectory("macrofuzz");
  setenv("PATH", "", 1);
  soundSetWaitForTones(false);
  return true;
}

void quietBox(const std::string&) {}
void quietHalt(const std::string&, int) {}

long g_passes = 0;
void watchdog(int*) {
  if (++g_passes == kMostPasses) stopAllMacros();
}

bool mentionsWait(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return upper.find("WAIT") != std::string::npos;
}

ApplicationDescription sheetWithMacro(std::string_view text) {
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(realCell(1, 1));
  d.cells.push_back(longCell(1, 2));
  d.cells.push_back(plainLabelCell(1, 3, "label"));
  d.cells.push_back(realCell(2, 1, 0, 0));
  d.cells.push_back(styledLabelCell(2, 2));
  d.cells.push_back(realCell(2, 3));
  int row = 1;
  size_t start = 0;
  while (start <= text.size() && row <= kMostLines) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, std::min(end - start, kMostLineLength));
    if (!line.empty()) d.cells.push_back(plainLabelCell(8, row, line));
    ++row;
    start = end + 1;
  }
  d.rangeNames.push_back(RangeNameSpec{"\\0", CellRange{8, 1, 8, 1}});
  d.rangeNames.push_back(RangeNameSpec{"SUB", CellRange{8, 10, 8, 10}});
  d.rangeNames.push_back(RangeNameSpec{"DATA", CellRange{1, 1, 2, 3}});
  d.worksheet.lastColumnInUse = 8;
  d.worksheet.lastRowInUse = int16_t(std::max(row, 10));
  d.settings = defaultSettings();
  d.initialValues = {{1, 1, realEntry(2.5)}, {1, 2, longEntry(7)}, {2, 1, realEntry(-1)}};
  d.writeDataFile = false;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (mentionsWait(text)) return 0;

  fuzzsupport::freshEngine(g_dir);
  installEngine();
  setStoreErrorHandler(nullptr);
  setMessageBoxHook(quietBox);
  macroHooks.haltBox = quietHalt;
  macroHooks.inputHook = watchdog;
  keyboardUseSource(&kScriptSource);
  scriptKeysClear();

  run.appPath = g_dir + "/MAC.OVR";
  std::string error;
  ApplicationDescription d = sheetWithMacro(text);
  if (!writeApplicationFile(d, run.appPath, &error)) return 0;   // a line the builder refuses
  require(openApplicationChecked(false) == AppResult::kOk);
  require(loadApplicationChecked() == AppResult::kOk);
  BuildResult built = startRecalculation(formulaList).result;
  require(built == BuildResult::kBuilt || built == BuildResult::kEmpty);

  activateColourSet(appSettings, ColourSet::kNormal);
  screenSetMode(25);
  layoutScreen();
  panelState.applicationLoaded = true;
  panelState.globalProtection = true;
  setWindowPointer(0, CellAddress{1, 1});
  repaintAll();

  g_passes = 0;
  if (startMacro("\\0")) {
    for (int i = 0; i < kMostKeys; ++i) {
      setBreakRequest(kBreakNone);
      int key = nextKeyForMainLoop();
      if (key == kKeyScriptEnd) break;
      if (key == kKeyNone) continue;
      readyKey(key);
    }
    stopAllMacros();
  }
  std::string problem;
  require(storeCheck(&problem));
  closeApplication();
  return 0;
}
