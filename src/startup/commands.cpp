// Command dispatch and the commands of the second group.
#include "startup/commands.h"

#include "startup/datacommands.h"

#include "exchange/wk1.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "print/print.h"
#include "startup/appfile.h"
#include "startup/datacommands.h"
#include "startup/datatablecommands.h"
#include "startup/filecommands.h"
#include "startup/graphs.h"
#include "startup/menuwiring.h"
#include "startup/init.h"
#include "startup/menucommands.h"
#include "startup/matrixcommands.h"
#include "startup/messages.h"
#include "startup/prompt.h"
#include "startup/querycommands.h"
#include "startup/rowcommands.h"
#include "startup/runcommands.h"
#include "startup/screenconfig.h"
#include "screen/panel.h"

namespace {

// The groups of numbers and their slots.
struct CommandGroup {
  // A slot's index is its number minus `first`, so a group covers `first` to `first + count - 1`;
  // `handlers` points into one of the static arrays below and owns nothing.
  int first;
  int count;
  BuiltInCommandHandler* handlers;
};

BuiltInCommandHandler g_group1000[143];   // 1000..1142
BuiltInCommandHandler g_group2000[5];     // 2000..2004
BuiltInCommandHandler g_group3000[90];    // 3000..3089
BuiltInCommandHandler g_group4000[1];     // 4000
BuiltInCommandHandler g_group5000[284];   // 5000..5283

// N is deduced from the array itself, so a group's count follows the array's size when that is
// changed.
template <size_t N>
constexpr CommandGroup group(int first, BuiltInCommandHandler (&slots)[N]) {
  return CommandGroup{first, int(N), slots};
}

const CommandGroup kGroups[] = {
    group(1000, g_group1000), group(2000, g_group2000), group(3000, g_group3000),
    group(4000, g_group4000), group(5000, g_group5000),
};

// Finds the slot by range, not by content: 3089 gives index 89, the last slot of its group, while
// 3090 lies in no group and gives nullptr. A slot that is found may still be empty.
BuiltInCommandHandler* slotFor(int code) {
  for (const auto& g : kGroups)
    if (code >= g.first && code < g.first + g.count) return &g.handlers[code - g.first];
  return nullptr;
}

bool g_installed = false;

// The first lookup fills the tables, so callers need no set-up call. Null means either a number
// outside the groups or a slot that no family has filled.
BuiltInCommandHandler handlerFor(int code) {
  if (!g_installed) installBuiltInCommands();
  BuiltInCommandHandler* slot = slotFor(code);
  return slot ? *slot : nullptr;
}

constexpr int kMsgDataFileHeld = 114;
constexpr int kMsgAccessDenied = 63;
constexpr int kMsgDataFileNotHeld = 51;

// Only `name` is folded to upper case, and only for a to z, so `tail` must be passed in capitals.
// With "calc.exe" and ".EXE" the comparison starts at index 4.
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
  // The old path is kept because openApplication works on `run.appPath`. If the new application
  // does not open, the old one is opened again, and the engine ends when that fails too.
  std::string old = run.appPath;
  closeApplication();
  run.appPath = wanted;
  if (!openApplication(false)) {
    run.appPath = old;
    if (!openApplication(false)) fatalExit(1);
    return kResultClose;
  }
  // Reached only once the new application is open, since until then the old one may still be
  // needed. The restart is passed on through `run.commandResult`; the return value is the same as
  // on failure.
  releaseForSwitch();
  run.commandResult = kResultRestart;
  return kResultClose;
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
  // Files are closed and the break hook removed before the program is replaced. The lines after
  // replaceProgram run only when it comes back, which means the replacement failed.
  closeDataFile();
  closeApplication();
  breakUnhook();
  changeDirectory(run.startDir);
  replaceProgram(program, {program});
  breakHook();
  openApplication(false);
  return kResultClose;
}

// 2003 (load the file links) arrives with the file links.
constexpr BuiltInCommandEntry kSecondGroup[] = {
    {2000, [](int) { return switchApplication(); }},
    {2001, [](int) { return holdDataFile(); }},
    {2002, [](int) { return releaseDataFile(); }},
};

}  // namespace

bool builtInCommandExists(int code) { return handlerFor(code) != nullptr; }

namespace {

// The print module keeps its own table of the numbers it serves (in the
// first and fifth groups); each of them runs through it.
bool registerPrintCommands() {
  // The lambda captures nothing, so it fits a plain function pointer and learns its number from
  // the argument. A print command takes over a slot that an earlier family filled.
  for (const auto& g : kGroups)
    for (int i = 0; i < g.count; ++i)
      if (printCommandHandler(g.first + i) != nullptr) g.handlers[i] = [](int code) { return runPrintCommand(code); };
  return true;
}

}  // namespace

// A refused entry does not stop the loop: the remaining ones are still placed and the result is
// false. A number registered twice keeps the later handler without any report.
bool registerBuiltInCommands(std::span<const BuiltInCommandEntry> family) {
  bool all = true;
  for (const BuiltInCommandEntry& e : family) {
    BuiltInCommandHandler* slot = slotFor(e.number);
    if (slot == nullptr || e.handler == nullptr) all = false;
    else *slot = e.handler;
  }
  return all;
}

void installBuiltInCommands() {
  // Set before the tables are filled, so that a lookup during registration cannot start the
  // installation again.
  g_installed = true;
  for (const auto& g : kGroups)
    for (int i = 0; i < g.count; ++i) g.handlers[i] = nullptr;
  bool all = registerBuiltInCommands(kSecondGroup) && registerRunCommands() && registerFileCommands() &&
             registerGraphCommands() && registerMenuCommands() && registerPrintCommands() &&
             registerDialogSwitchCommands() && registerDataGroupCommands() &&
             registerScreenConfigCommands() && registerDataTableCommands() &&
             registerRowCommands() && registerQueryCommands() &&
             registerMatrixCommands();
  // A refused entry is a table of this program that names a number no
  // group has: a fault found by its tests.
  if (!all) assertionFailed("INIT", 2);
}

int runBuiltInCommand(int code) {
  BuiltInCommandHandler handler = handlerFor(code);
  if (!handler) {
    soundBeep();
    return kResultClose;
  }
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
  return handler(code);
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
    // The error code is read straight after the failed open, before another file call can change
    // it.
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
  // The application file is closed along with the data file; its loaded records stay in memory.
  closeDataFile();
  closeApplication();
  return kResultClose;
}
