// The run-control commands of the first command group (1000 to 1142):
// protection on and off and for ranges, the recalculation mode, erasing
// and clearing cells, window titles, hidden columns, the zero display,
// the current directory, the plain result codes that menus of choices
// use, erasing a file, the command shell and quitting; and the restoring
// of typed-over formulas (2004). The other file commands of the group
// (retrieve, save, extract, combine, the save scope) are the worksheet
// files'.
//
// Owns `runCommandHooks` and the handlers with their registration table.
// Asks through the prompts of the screen (POINT mode, the line editor),
// changes cells through the store, settings through their owners, runs
// the shell through the platform's run-program service, and ends the
// engine through the fatal exit.
#pragma once

#include <string>

// Extension points and what the menus and dialogs provide; every entry
// may be null.
struct RunCommandHooks {
  // The quit confirmation (the resource record "VQ", run by the menu and
  // dialog engine after its position and box are set from the menu style):
  // the number of the choice (1139 quit, 1140 do not), or 0 for Esc.
  // Null: there is nothing to ask with, and the engine quits as when no
  // confirmation is wanted.
  int (*quitConfirmation)();
  // The exit hook before the engine ends: leaving *flag non-zero keeps it
  // running (the engine's own hook does nothing).
  void (*exitHook)(int* flag);
};
extern RunCommandHooks runCommandHooks;

// Fills the first group's slots and 2004 (installBuiltInCommands calls
// it); false when an entry was refused.
bool registerRunCommands();

// The quit confirmation's choices.
constexpr int kQuitChoice = 1139;
constexpr int kStayChoice = 1140;

// Whether the worksheet holds work that a save has not kept: cells changed
// since the data file was last loaded or saved, or a recalculation run.
bool unsavedWork();

// Before the run's data file or application file is deleted or renamed
// (by the input commands or the file commands): a held file is closed and
// let go; one that is not held gives message 51 and false. True for every
// other name.
bool letGoOfRunFile(const std::string& fullPath);

// Messages of these commands.
constexpr int kMsgShellNotFound = 10;
constexpr int kMsgShellNoRoom = 410;
constexpr int kMsgShellReturn = 9;
constexpr int kMsgZeroLabelPrompt = 146;
constexpr int kMsgHideColumnsPrompt = 239;
constexpr int kMsgShowColumnsPrompt = 238;
constexpr int kMsgColumnWidthPrompt = 212;
constexpr int kMsgDirectoryPrompt = 243;
constexpr int kMsgNoSuchDirectory = 385;
constexpr int kMsgEraseRangePrompt = 201;
constexpr int kMsgProtectRangePrompt = 250;
constexpr int kMsgRunFileNotHeld = 51;
constexpr int kMsgEraseFilePrompt = 27;
constexpr int kMsgEraseFileQuestion = 28;       // then the name
constexpr int kMsgEraseFileQuestionEnd = 130;
constexpr int kMsgEraseDenied = 63;
constexpr int kMsgUnprotectRangePrompt = 251;
