// The menu engine: opening the command menu, moving the highlight one
// item and closing it again (key to repainted screen), and opening a
// dialog of 20 controls and closing it with Esc (its values saved and
// restored), in µs, beside one pointer move of READY mode in the same run
// ("x_pointer" is the ratio). Both must stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "compiler/menutree.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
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

// A dialog of 20 controls: text fields with texts, number fields, radio
// buttons, check boxes, real-number controls and static texts.
MenuTreeItem dialogItem() {
  MenuTreeItem d;
  d.kind = MenuItemKind::kDialog;
  d.name = "&Settings";
  d.x = 5;
  d.y = 2;
  d.width = 70;
  d.height = 20;
  const int16_t types[] = {16, 16, 16, 16, 18, 18, 18, 12, 12, 12, 14, 14, 14, 14, 19, 19, 19, 20, 21, 22};
  for (int i = 0; i < 20; ++i) {
    MenuTreeItem c;
    c.kind = MenuItemKind::kControl;
    c.recordType = types[i];
    c.name = "&Control " + std::to_string(i + 1);
    c.help = types[i] == 20 ? "static text" : "";
    c.x = uint8_t(7 + (i / 10) * 34);
    c.y = uint8_t(3 + i % 10);
    c.width = uint8_t(types[i] == 12 || types[i] == 14 ? 1 + i % 3 : 12);
    c.value = int16_t(kFirstApplicationVariable + (types[i] == 12 ? 7 : i));
    c.callback = types[i] == 19 ? 1 : 0;
    d.items.push_back(c);
  }
  return d;
}

// A worksheet of numbers on the 25-line screen, and a command menu of six
// items and a dialog.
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
    top.push_back(dialogItem());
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

void BM_DialogOpenAndClose(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("the store or the menu could not be set up");
    return;
  }
  std::vector<BiosKey> esc;
  if (!keyScriptToBios("{ESC}", &esc, nullptr)) {
    state.SkipWithError("no key script");
    return;
  }
  int32_t dialog = kNoRecord;
  for (size_t i = 0; i < menuResource.items.size(); ++i)
    if (menuResource.items[i].type == kDialogBox) dialog = int32_t(i);
  for (int i = 0; i < 4; ++i) setDialogText(kFirstApplicationVariable + i, "a text of twenty ch.");
  double baseline = pointerMoveMicros(2000);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    scriptKeysClear();
    scriptKeysAppend(esc);
    resetKeyFetch();
    auto start = Clock::now();
    runDialog(dialog);   // opens, saves, draws; Esc restores and closes
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++n;
  }
  state.counters["us"] = total / double(n);
  state.counters["pointer_us"] = baseline;
  state.counters["x_pointer"] = (total / double(n)) / baseline;
}
BENCHMARK(BM_DialogOpenAndClose);

}  // namespace
