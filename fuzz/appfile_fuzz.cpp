// Fuzz target of the application-file loader.
//
// The input is written to a file, which is opened and loaded as the
// application of a new run (a fresh virtual memory and cell store each
// time). The checked forms of opening and loading report a fatal failure
// as a result instead of ending the process; the engine's own entries
// (openApplication, loadApplication) turn that result into the fatal exit.
// A damaged file must give a message and a failure, never a crash, a hang
// or an unbounded allocation; a loaded one must leave a consistent store.
// The loaded formula list then becomes the recalculation program and runs
// once in full: damaged code is refused or gives ERR, never a crash. The
// loaded menu resource is walked and its command menu run headless with a
// few keys, dialogs switched on; then every dialog record (the first few)
// is opened and driven through its controls and fields, and "FER" is
// asked by name: a resource that loaded draws and ends, whatever its
// records, and leaves no box open.
//
// Seeds: the compiler tests write some with TALYX_FUZZ_CORPUS set to the
// corpus directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "formula/formulalist.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "macro/keyscript.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/keyboard.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

bool g_shown = false;
void quietBox(const std::string&) { g_shown = true; }

using fuzzsupport::require;

std::string g_dir;

bool prepare() {
  g_dir = fuzzsupport::scratchDirectory("appfuzz");
  // A companion named by the input is looked for in the current directory
  // only (libFuzzer's own files are found from there, so it stays).
  setenv("PATH", "", 1);
  keyboardUseSource(&kScriptSource);
  return true;
}

// The menu keys: along, down, in, back out of every level.
void runTheMenu() {
  static std::vector<BiosKey> keys = [] {
    std::vector<BiosKey> k;
    require(keyScriptToBios("{RIGHT}{DOWN}~{END}~{HOME}~xyz{ESC 13}", &k, nullptr));
    return k;
  }();
  std::vector<int32_t> walk = menuStateWalk(menuResource);
  require(walk.size() <= menuResource.items.size());
  std::vector<uint8_t> state = menuStateBytes(menuResource);
  applyMenuState(menuResource, state.data(), state.size());
  findResource(menuResource, "VQ");
  int32_t first = topMenuFirstItem(menuResource);
  if (first == kNoRecord) return;
  scriptKeysClear();
  scriptKeysAppend(keys);
  resetKeyFetch();
  menuSettings.dialogBoxes = true;
  runMenuOrDialog(first);
  require(openBoxCount() == 0);
}

// Every control activated in turn, fields given text, groups opened and
// left, then OK; a second round ends in Esc.
void driveTheDialogs() {
  static std::vector<BiosKey> keys = [] {
    std::vector<BiosKey> k;
    require(keyScriptToBios("{TAB}~12x~{TAB}~{BS}7~ {TAB}~A1..B2~{TAB}~{TAB}~q~{SHIFT-TAB}~{END}~{TAB 2}~~"
                            "{ESC}{HOME}{TAB}{TAB}~3~{HOME}~",
                            &k, nullptr));
    return k;
  }();
  resetDialogVariables();
  int dialogs = 0;
  for (size_t i = 0; i < menuResource.items.size() && dialogs < 4; ++i) {
    if (menuResource.items[i].type != kDialogBox) continue;
    ++dialogs;
    for (int round = 0; round < 2; ++round) {
      scriptKeysClear();
      scriptKeysAppend(keys);
      resetKeyFetch();
      runDialog(static_cast<int32_t>(i));
      require(openBoxCount() == 0);
      require(!dialogOnScreen());
    }
  }
  scriptKeysClear();
  resetKeyFetch();
  askNamedResource("FER", 27, 0);
  require(openBoxCount() == 0);
}

void freshRun() {
  fuzzsupport::freshEngine(g_dir);
  setMessageBoxHook(quietBox);
  registerAllFunctions();
  clearStoreError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  freshRun();
  run.appPath = g_dir + "/FUZZ.OVR";
  FileHandle f = fileCreate(run.appPath);
  require(f != kNoFile);
  require(fileWrite(f, data, static_cast<long>(size)) == static_cast<long>(size));
  fileClose(f);

  g_shown = false;
  AppResult result = openApplicationChecked(false);
  if (result == AppResult::kOk) result = loadApplicationChecked();
  if (result == AppResult::kOk) {
    std::string problem;
    require(storeCheck(&problem));
    // Every message of the table can be asked for.
    for (size_t i = 0; i < appFile.messageIndex.size() && i < 64; ++i) messageText(appFile.messageIndex[i].number);
    runTheMenu();
    driveTheDialogs();
    BuildReport report = startRecalculation(formulaList);
    if (report.result == BuildResult::kBuilt) {
      recalculate();
      require(storeCheck(&problem));
    }
  } else {
    require(g_shown);
  }
  closeApplication();
  return 0;
}
