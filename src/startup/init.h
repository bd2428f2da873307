// Start-up and run control (module "INIT"): the engine's spine.
//
// Owns the run state that every module may read (the stamped name and mode,
// the run paths, the display and keyboard classes), process start in its
// fixed order, the command line and the usage message, the application
// start, the main loop step, the command menu entry, the fatal exit with
// its exit handlers, the handler for store and virtual-memory errors and
// the assertion messages, and the installation of every layer's hooks
// (installEngine; the macro interpreter's wiring is startup/wiring.h). The
// menus, the save command and the value-stack check plug in through
// RunHooks; an empty hook does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/settings.h"

// Run paths are full paths. A Linux adaptation: they may be longer than
// the 143 characters that DOS allowed, up to this bound.
constexpr size_t kMaxRunPath = 1023;

struct RunState {
  std::string appName;      // from the stamp, at most 8 characters
  bool boundMode = false;
  std::string appPath;      // the file that holds the compiled application
  std::string dataPath;     // the data file of the run; empty until chosen
  std::string startDir;     // current directory at start-up; restored at exit
  std::string swapPath;     // the directory of the swap file ("VMPATH")
  bool noEms = false;
  // Display class, kept across the loading of the settings block.
  bool isVga = false, isEga = false, isColour = false, isMono = false, isHercules = false;
  bool enhancedKeyboard = false;
  double randomSeed = 0;    // time of day at start
  bool started = false;     // the first application start has run
  int commandResult = 0;    // what the last command asks the menu to do
  int menuStyle = 1, menuWidth = 80;
  std::string dataFileExtension;  // the application's setting; "" until loaded
  ColourSet colourSet = ColourSet::kNormal;  // the active colour table's set
};
extern RunState run;

// Plug-in points for the modules above the screen (the menus, the save
// command) and for the main loop's own steps. Every entry may be null;
// then the step does nothing (or, for the key fetch, reads the keyboard
// directly).
struct RunHooks {
  void (*buildPrimitiveIndex)();
  void (*queueAutoStartMacros)();
  int (*valueStackLevel)();
  void (*resetValueStack)();
  void (*repaint)();             // worksheet window and control panel
  int (*nextKey)();              // one key code; 300: none
  void (*readyKey)(int keyCode);
  void (*runMainMenu)();
  void (*releaseMenus)();
  bool (*saveOffer)();           // the save command; true when it saved
};
extern RunHooks runHooks;

// Key code that means "no key" (nothing to hand to the READY dispatch).
constexpr int kNoKey = 300;

// Messages of the start-up that the application's table holds.
constexpr int kMsgOtherDataFile = 124;
constexpr int kMsgOtherApplication = 241;
constexpr int kMsgNotAProgram = 365;

// Process start up to the main loop. `args` are the positional arguments
// (the data file in bound mode; the application and the data file in
// runtime mode).
void processStart(const std::vector<std::string>& args);

// The command line: validates and fills appPath and dataPath; shows the
// usage message (and ends the engine) when it has to.
void readCommandLine(const std::vector<std::string>& args);

// Validates a command-line path: length, an existing directory part, no
// ":" in the name part; gives the full path, or "" when invalid.
std::string validateCommandPath(std::string_view path);
// The application file for a name as given: "OVR" added when it has no
// extension (".OVR", then ".ovr", then any case), an exact match first.
std::string resolveApplicationName(std::string_view path);

// The usage message: shown, then the fatal exit (non-zero exit code).
[[noreturn]] void usageMessage();

// One key code from the macro interpreter's key fetch (or, until it is
// there, from the keyboard). A used-up key script ends the engine.
int engineNextKey();

// The hooks and handler tables through which the layers reach each other
// (messages, the panel, the store's and the disks' errors, the @functions,
// the parser, the macro interpreter and its commands): set at process
// start and again after an engine reset.
void installEngine();

void applicationStart();
// After the application switch: the engine is reset (resetEngine) but for
// the process part of the run, its hooks are installed again, and the
// application that run.appPath names starts.
void restartApplication();
// The application switch's release: the data file is closed, its name
// emptied and the virtual memory released, so that the next application
// start makes everything anew.
bool releaseForSwitch();
int mainLoopStep();
[[noreturn]] void runForever();
void runCommandMenu();

// The fatal exit. Exit code 0 for the quit command; every exit after an
// error uses a non-zero code, and its message also goes to standard error.
[[noreturn]] void fatalExit(int exitCode = 1);
// The quit command's end of the engine.
[[noreturn]] void quitEngine();
// A file to which the last text screen is written when the engine ends.
void setScreenDumpPath(std::string_view path);
// A file to which every worksheet cell is written when the engine ends.
void setCellDumpPath(std::string_view path);

// Module assertion: message 381 with the module name and the line, then
// the fatal exit.
[[noreturn]] void assertionFailed(const char* module, int line);

// The handler of store and virtual-memory errors (installed at start).
void storeErrorHandler(int code);
// The handler of disk and device errors (installed at start).
void criticalErrorHandler(int code);
