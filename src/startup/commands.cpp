// Command dispatch and the commands of the second group.
#include "startup/commands.h"

#include "exchange/wk1.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "print/print.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/prompt.h"

namespace {

struct CommandGroup {
  int first;
  int count;
  const BuiltInCommandHandler* handlers;
};

// 2003 (load the file links) and 2004 (restore formulas) arrive with the
// file links and the first command group.
constexpr BuiltInCommandHandler kGroup2000[] = {switchApplication, holdDataFile, releaseDataFile, nullptr, nullptr};

constexpr CommandGroup kGroups[] = {
    {2000, static_cast<int>(sizeof kGroup2000 / sizeof kGroup2000[0]), kGroup2000},
};

constexpr int kMsgDataFileHeld = 114;
constexpr int kMsgAccessDenied = 63;
constexpr int kMsgDataFileNotHeld = 51;

BuiltInCommandHandler handlerFor(int code) {
  for (const auto& g : kGroups)
    if (code >= g.first && code < g.first + g.count) return g.handlers[code - g.first];
  return printCommandHandler(code);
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
