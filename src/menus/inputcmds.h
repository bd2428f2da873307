// Input commands: the macro commands that ask the user for something and
// put the answer into a cell ({GET}, {GETLABEL}, {GETNUMBER}, {LOOK},
// {GETRANGE}, {GETPASSWORD}, {GETFILE}, {FEXISTREPL}), the default-entry
// switch ({GETDEFAULTON}, {GETDEFAULTOFF}), {CHARCODE}, which hands a
// code to whoever waits for a key, and the old /XL and /XN forms.
//
// They live above the screen because they ask through its line editor
// (screen/entry.h) and POINT mode (screen/ready.h), and below start-up,
// which knows the run's own files: what they need of it (whether a name
// is the data file or the application file, and whether that file is held
// open) comes through `inputHooks`.
//
// Owns `inputSettings` (the default-entry switch, the last dialog result),
// the family's handlers and its registration table. Keys are read through
// the key fetch with the input-state bit 0x02 set (0x80 exactly while
// {GETRANGE} points), so they come from the user although a macro runs;
// answers go into cells through the interpreter's value-to-cell helpers,
// which note the change for recalculation.
#pragma once

#include <string>

#include "store/model.h"

struct InputSettings {
  bool defaultEntry = false;   // {GETDEFAULTON}: prompts start with the target's content
  int lastDialogResult = 0;    // the result code of the last built-in dialog ({FEXISTREPL})
};
extern InputSettings inputSettings;

// What the input commands need of start-up. Every entry may be null.
struct InputHooks {
  // The run's data file and application file are held open by the engine:
  // before one of them is deleted or renamed it is closed and let go; when
  // it is not held, message 51 is shown and false given. True for every
  // other name.
  bool (*letGoOfRunFile)(const std::string& fullPath);
  // The replace question for an existing file (the application's "FER"
  // menu): 1045 replace, 1046 back up, anything else cancels. Null, or -1
  // for an application without that menu: the panel line asks with the
  // file's name and a question mark, taking R (replace), B (back up) or
  // Esc.
  int (*replaceQuestion)(const std::string& fullPath);
};
extern InputHooks inputHooks;

// Puts the input commands into their slots of the macro command table;
// false when an entry was refused. Also installs the /XL and /XN forms.
bool registerInputCommands();

// The default-entry switch off, no dialog result (a new application, tests).
void resetInputCommands();

// Messages of these commands (texts from the application's table).
constexpr int kMsgFileSelectorPrompt = 124;
constexpr int kMsgPasswordPrompt = 176;
constexpr int kMsgRangePrompt = 201;
constexpr int kMsgBackupFailed = 387;   // the old file could not become the backup
constexpr int kMsgFileNotHeld = 51;
constexpr int kMsgDeleteDenied = 63;
constexpr int kMsgDeleteNotFound = 364;

// Command results of the replace question.
constexpr int kReplaceAnswer = 1045;
constexpr int kBackUpAnswer = 1046;

// The replace question's answer carried out on an existing file, as
// {FEXISTREPL} does: 1045 deletes it, 1046 makes it the "BAK" file (the
// run's own files let go of first), anything else keeps it. 0 when the
// caller may now write the file, 1 when not (a failure has shown its
// message).
int carryOutReplaceAnswer(const std::string& fullPath, int answer);
