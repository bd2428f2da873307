// The menu engine: opening the command menu, moving the highlight one
// item and closing it again (key to repainted screen), in µs, beside one
// pointer move of READY mode in the same run ("x_pointer" is the ratio).
// Both must stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

MenuTreeItem commandItem(const std::string& name, int number) {
  MenuTreeItem i;
  i.name = name;
  i.help = "Runs the command " + name;
  i.command = number;
  return i;
}

// A worksheet of numbers on the 25-line screen, and a command menu of six
// items.
bool setUp() {
  static bool ready = [] {
    dosMemoryReset();
    emsReset(0);
    if (!vmStart(VmSettings{}) || !storeStart()) return false;
    if (!createCells(1, 1, 8, 30, CellHeader(kKindReal | kProtectedMark))) return false;
    for (int c = 1; c <= 8; ++c)
      for (int r = 1; r <= 30; ++r)
        if (!findCell(c, r) || !setReal(c * 100.0 + r)) return false;
    appSettings = defaultSettings();
    activateColourSet(appSettings, ColourSet::kNormal);
    resetWindows();
    screenSetMode(25);
    layoutScreen();
    repaintAll();
    std::vector<MenuTreeItem> top;
    for (const char* name : {"&Worksheet", "&Range", "&Copy", "&Move", "&File", "&Quit"})
      top.push_back(commandItem(name, 1138));
    std::vector<MenuRecordFields> records;
    std::vector<uint8_t> pool;
    std::string error;
    if (!menuRecordsFromTree(top, &records, &pool, &error)) return false;
    std::vector<uint8_t> packed(records.size() * kMenuRecordBytes);
    for (size_t i = 0; i < records.size(); ++i) packMenuRecord(records[i], packed.data() + i * kMenuRecordBytes);
    if (!resolveMenuResource(&menuResource, packed.data(), records.size(), pool.data(), pool.size(), &error))
      return false;
    keyboardUseSource(&kScriptSource);
    return true;
  }();
  return ready;
}

double pointerMoveMicros(int rounds) {
  int column = 1;
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    column = column % 7 + 1;
    placePointer(column, 10);
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

void BM_MenuOpenAndMoveHighlight(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("the store or the menu could not be set up");
    return;
  }
  std::vector<BiosKey> right;
  if (!keyScriptToBios("{RIGHT}", &right, nullptr)) {
    state.SkipWithError("no key script");
    return;
  }
  double baseline = pointerMoveMicros(2000);
  int32_t first = topMenuFirstItem(menuResource);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    scriptKeysClear();
    scriptKeysAppend(right);
    resetKeyFetch();
    auto start = Clock::now();
    runMenuOrDialog(first);   // opens, moves, and closes when the keys run out
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++n;
  }
  state.counters["us"] = total / double(n);
  state.counters["pointer_us"] = baseline;
  state.counters["x_pointer"] = (total / double(n)) / baseline;
}
BENCHMARK(BM_MenuOpenAndMoveHighlight);

}  // namespace
