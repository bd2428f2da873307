// The file commands of the first command group: retrieve (1028), save
// (1029), the combine modes (1030 to 1032), extract (1033), the save
// scopes (1039 to 1041), combine a file or a named range (1042, 1043) and
// the refresh of the file links (2003).
//
// Owns the replace question's hook and the read-only offer of loads (set
// into exchange/wk1.h at install). Asks through the panel's prompts
// (screen/entry.h, screen/ready.h), reads and writes data files through
// exchange/wk1.h, shows every message through the message path.
#pragma once

#include <string_view>

#include "startup/commands.h"

// Command numbers the replace question gives (the application's menu
// "FER" offers them as items): replace the old file, or keep it as the
// "BAK" file; any other number cancels the save.
constexpr int kReplaceOldFile = 1045;
constexpr int kBackUpOldFile = 1046;

// The application's menus named "FER" (before a save over an existing
// file) and "RO" (before a load opens a write-protected file read-only),
// run by the menu engine: gives the command number of the chosen item, 0
// for Esc, -1 when the application has no menu of that name. Null until
// the menu engine sets it.
using NamedMenuHook = int (*)(std::string_view menuName);
extern NamedMenuHook namedMenu;

// Before a save over an existing file: 1045, 1046 or anything else. The
// "FER" menu when there is one; otherwise a question on the panel's edit
// line (message 28, the name, message 130) where "Y" replaces the file.
int replaceQuestion(std::string_view name);
// Before a load opens a write-protected file read-only: the "RO" menu,
// whose Esc and item 1045 give up the load; an application without one
// opens the file read-only without asking.
bool readOnlyDecision(std::string_view name);

// Puts the handlers into the first group's table (indexed by number -
// 1000) and the second group's 2003.
// Fills the slots of the file commands (installBuiltInCommands calls it)
// and the read-only offer; false when an entry was refused.
bool registerFileCommands();

int retrieveDataCommand();        // 1028
int saveDataCommand();            // 1029
int combineCopyCommand();         // 1030
int combineAddCommand();          // 1031
int combineSubtractCommand();     // 1032
int extractRangeCommand();        // 1033
int saveScopeResetCommand();      // 1039
int saveScopeUpCommand();         // 1040
int saveScopeDownCommand();       // 1041
int combineFileCommand();         // 1042
int combineRangeCommand();        // 1043
int refreshLinksCommand();        // 2003

// Loads the data file at `path` as the start-up and retrieve do, showing
// the message of a failure; true when it loaded (dataPath is then its
// name).
bool retrieveDataFile(std::string_view path);
