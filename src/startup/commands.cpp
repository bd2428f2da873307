// Command dispatch and the commands of the second group.
#include "startup/commands.h"

#include <array>

#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "menus/engine.h"
#include "menus/resource.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "startup/appfile.h"
#include "startup/graphs.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/prompt.h"
#include "store/settings.h"

namespace {

struct CommandGroup {
  int first;
  int count;
  const BuiltInCommandHandler* handlers;
};

// The answer of the quit confirmation: 1139 quit, 1140 stay, 0 none yet.
int g_quitAnswer = 0;

int answerQuit() {
  g_quitAnswer = 1139;
  return kResultClose;
}
int answerStay() {
  g_quitAnswer = 1140;
  return kResultClose;
}
int backOneLevel() { return 1; }
int backTwoLevels() { return 3; }

// The first group as far as it is built: the graph picture and the named
// graph, quitting, its two answers, and the two plain result codes.
constexpr int kGroup1000Size = 143;
constexpr std::array<BuiltInCommandHandler, kGroup1000Size> firstGroup() {
  std::array<BuiltInCommandHandler, kGroup1000Size> t{};
  t[26] = savePictureCommand;
  t[27] = viewNamedGraphCommand;
  t[138] = quitCommand;
  t[139] = answerQuit;
  t[140] = answerStay;
  t[141] = backOneLevel;
  t[142] = backTwoLevels;
  return t;
}
constexpr std::array<BuiltInCommandHandler, kGroup1000Size> kGroup1000 = firstGroup();

// 2003 (load the file links) and 2004 (restore formulas) arrive with the
// file links and the first command group.
constexpr BuiltInCommandHandler kGroup2000[] = {switchApplication, holdDataFile, releaseDataFile, nullptr, nullptr};

// 4000, the only command of its group, shows the current graph.
constexpr BuiltInCommandHandler kGroup4000[] = {drawGraphCommand};

constexpr CommandGroup kGroups[] = {
    {1000, kGroup1000Size, kGroup1000.data()},
    {2000, static_cast<int>(sizeof kGroup2000 / sizeof kGroup2000[0]), kGroup2000},
    {4000, 1, kGroup4000},
};

constexpr int kMsgDataFileHeld = 114;
constexpr int kMsgAccessDenied = 63;
constexpr int kMsgDataFileNotHeld = 51;

BuiltInCommandHandler handlerFor(int code) {
  for (const auto& g : kGroups)
    if (code >= g.first && code < g.first + g.count) return g.handlers[code - g.first];
  return nullptr;
}

bool endsWithCaseless(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = name[name.size() - tail.size() + i], b = tail[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

int switchRuntime(const std::string& answer) {
  std::string wanted = validateCommandPath(answer);
  if (!wanted.empty()) wanted = resolveApplicationName(wanted);
  if (wanted.empty() || !fileExists(wanted)) {
    showMessageWithName(kMsgFileNotFound, answer);
    return kResultClose;
  }
  std::string old = run.appPath;
  closeApplication();
  run.appPath = wanted;
  if (!openApplication(false)) {
    run.appPath = old;
    if (!openApplication(false)) fatalExit(1);
    return kResultClose;
  }
  releaseForSwitch();
  return kResultRestart;
}

// A bound program is replaced by the named one; when that fails the
// engine goes on as before.
int switchBound(const std::string& answer) {
  if (!endsWithCaseless(answer, ".COM") && !endsWithCaseless(answer, ".EXE")) {
    showMessageWithName(kMsgNotAProgram, answer);
    return kResultClose;
  }
  std::string program = findProgram(answer);
  if (program.empty()) {
    showMessageWithName(kMsgFileNotFound, answer);
    return kResultClose;
  }
  closeDataFile();
  closeApplication();
  breakUnhook();
  changeDirectory(run.startDir);
  replaceProgram(program, {program});
  breakHook();
  openApplication(false);
  return kResultClose;
}

}  // namespace

bool builtInCommandExists(int code) { return handlerFor(code) != nullptr; }

int runBuiltInCommand(int code) {
  BuiltInCommandHandler handler = handlerFor(code);
  if (!handler) {
    soundBeep();
    run.commandResult = kResultClose;
    return run.commandResult;
  }
  run.commandResult = handler();
  return run.commandResult;
}

int switchApplication() {
  std::string answer = promptForText(kMsgOtherApplication, run.boundMode ? "*.EXE" : "*.OVR");
  if (answer.empty()) return kResultClose;
  return run.boundMode ? switchBound(answer) : switchRuntime(answer);
}

int holdDataFile() {
  if (dataFile.handle != kNoFile) {
    showMessage(kMsgDataFileHeld);
    return kResultClose;
  }
  if (!fileExists(run.dataPath)) {
    showMessageWithName(kMsgFileNotFound, run.dataPath);
    return kResultClose;
  }
  FileHandle f = fileOpen(run.dataPath, FileAccess::ReadWrite, FileShare::DenyWrite);
  if (f == kNoFile) {
    if (fileLastError() == kAccessDenied) showMessage(kMsgAccessDenied);
    else showMessageWithName(kMsgCantOpenFile, run.dataPath);
    return kResultClose;
  }
  dataFile.handle = f;
  dataFile.readOnly = false;
  dataFile.path = run.dataPath;
  openApplication(false);  // message texts then need no reopening
  return kResultClose;
}

int releaseDataFile() {
  if (dataFile.handle == kNoFile) {
    showMessage(kMsgDataFileNotHeld);
    return kResultClose;
  }
  closeDataFile();
  closeApplication();
  return kResultClose;
}

bool worksheetHasUnsavedWork() {
  return (changedCells.count != 0 && changedCells.count != kChangedAfterLoad) || recalcState.recalculatedSinceSave;
}

int quitCommand() {
  if (quitConfirmation(appSettings) && worksheetHasUnsavedWork()) {
    int32_t confirmation = findResource(menuResource, "VQ");
    // An application without the confirmation quits as without the
    // setting: there is nothing to ask with.
    if (confirmation != kNoRecord) {
      // The "VQ" record itself holds the boxed flag of its menu.
      int32_t holder = menuResource.items[static_cast<size_t>(confirmation)].parent;
      if (holder > 0) {
        MenuItem& vq = menuResource.items[static_cast<size_t>(holder)];
        if (applicationScreenLayout(appSettings)) {
          vq.x = 10;
          vq.y = 0;
          vq.height = 1;
        } else {
          vq.height = 0;
        }
      }
      g_quitAnswer = 0;
      runMenuOrDialog(confirmation);
      if (g_quitAnswer == 1140) return kResultClose;
      if (g_quitAnswer != 1139) return 2;   // Esc: back in the menu
    }
  }
  quitEngine();
}
