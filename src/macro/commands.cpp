// The macro command slot table, by code.
#include "macro/commands.h"

#include <string>

#include "macro/interp.h"

namespace {

// Maps macro command codes to handlers through one array that covers two separate code ranges.
// kSlots lists the codes at compile time, slotOf turns a code into an index, and g_handlers holds
// the current handler at the same index. The handler array is filled on first use with starting
// handlers, which setCommandHandler and registerMacroCommands then replace. runCommand looks the
// handler up, calls it on private copies of the text and turns a failure into the macro error
// message.
struct CommandSlot {
  int code;
  const char* what;
  bool beepsOnly = false;   // an unassigned standard code: the error beep, no message
};

// Every code of both ranges, in code order, with what it does once its
// family has registered it.
constexpr CommandSlot kSlots[] = {
    {256, "WINDOWSOFF: the worksheet area is not repainted"},
    {257, "WINDOWSON: the worksheet area is repainted again"},
    {258, "PANELOFF: the control panel is not repainted"},
    {259, "PANELON: the control panel is repainted again"},
    {260, "unassigned", true},
    {261, "unassigned", true},
    {262, "unassigned", true},
    {263, "unassigned", true},
    {264, "BREAKOFF: Ctrl-Break and Ctrl-C are refused"},
    {265, "BREAKON: breaks are honoured again"},
    {266, "QUIT: every level ends"},
    {267, "RETURN: the running level ends"},
    {268, "RESTART: the running position becomes level 1"},
    {269, "INDICATE: the mode indicator's text"},
    {270, "GET: one key into a cell"},
    {271, "GETLABEL: a typed label into a cell"},
    {272, "GETNUMBER: a typed number into a cell"},
    {273, "LOOK: a waiting key into a cell"},
    {274, "MENUBRANCH: a menu of macro cells"},
    {275, "MENUCALL: a menu of macro cells as a subroutine"},
    {276, "WAIT: until a date and time"},
    {277, "BRANCH: the running level goes on elsewhere"},
    {278, "DEFINE: the arguments of the call into cells"},
    {279, "DISPATCH: a branch to the location a cell names"},
    {280, "FOR: a counted loop over a subroutine"},
    {281, "FORBREAK: leaves the innermost loop"},
    {282, "IF: the rest of the cell only when the formula is true"},
    {283, "ONERROR: the error trap"},
    {284, "BLANK: erases a range"},
    {285, "CONTENTS: a cell's display text into a cell"},
    {286, "LET: a value into a cell"},
    {287, "PUT: a value into a cell of a range"},
    {288, "RECALC: a range, row by row"},
    {289, "RECALCCOL: a range, column by column"},
    {290, "CLOSE: the text file"},
    {291, "FILESIZE: the text file's size into a cell"},
    {292, "GETPOS: the text file's position into a cell"},
    {293, "OPEN: a text file"},
    {294, "READ: characters of the text file into a cell"},
    {295, "READLN: a line of the text file into a cell"},
    {296, "SETPOS: the text file's position"},
    {297, "WRITE: text into the text file"},
    {298, "WRITELN: a line into the text file"},
    {299, "MACSUB and {name args}: a subroutine call"},
    {900, "BORDERSON: the frame is shown"},
    {901, "BORDERSOFF: no frame"},
    {902, "ESCAPEON: Esc is a key again"},
    {903, "ESCAPEOFF: Esc is refused"},
    {904, "SLASHON: the menu key opens the menu"},
    {905, "SLASHOFF: the menu key is refused"},
    {906, "CHARCODE: a code as a key"},
    {907, "SAVEOVRON: saving may overwrite"},
    {908, "SAVEOVROFF: saving asks before it overwrites"},
    {909, "BOTLINEON: the bottom line is shown"},
    {910, "BOTLINEOFF: no bottom line"},
    {911, "GETDEFAULTON: prompts offer the cell's value"},
    {912, "GETDEFAULTOFF: prompts start empty"},
    {913, "SETTITLE: a panel title line"},
    {914, "PAUSEPG: a pause for paging"},
    {915, "FON: function keys normal"},
    {916, "SFON: Shift function keys normal"},
    {917, "AFON: Alt function keys normal"},
    {918, "CFON: Ctrl function keys normal"},
    {919, "FOFF: function keys refused"},
    {920, "SFOFF: Shift function keys refused"},
    {921, "AFOFF: Alt function keys refused"},
    {922, "CFOFF: Ctrl function keys refused"},
    {923, "FDO: a function key runs a macro"},
    {924, "SFDO: a Shift function key runs a macro"},
    {925, "AFDO: an Alt function key runs a macro"},
    {926, "CFDO: a Ctrl function key runs a macro"},
    {927, "CELLPOINTERON: the cell pointer is shown"},
    {928, "CELLPOINTEROFF: no cell pointer"},
    {929, "unassigned"},
    {930, "SETBORDER: the frame's texts"},
    {931, "SETBOTLINE: the bottom line's text"},
    {932, "CONTEXT: the help context"},
    {933, "RESTRICT: the pointer's movement limits"},
    {934, "WKTCOMPATIBLEON: worksheet-file compatible saving"},
    {935, "WKTCOMPATIBLEOFF: the application's own saving"},
    {936, "DRILL: the drill-down table"},
    {937, "DRILLDOWN: one drill level down"},
    {938, "DRILLRESTRICTON: the drill restriction"},
    {939, "DRILLRESTRICTOFF: no drill restriction"},
    {940, "GRAPHON: the graph view"},
    {941, "GETFILE: a file name from a list"},
    {942, "FEXISTREPL: whether a file exists"},
    {943, "PAUSE: a pause until Enter"},
    {944, "SETBOTLINESHIFT: the bottom line with Shift"},
    {945, "SETBOTLINEALT: the bottom line with Alt"},
    {946, "SETBOTLINECTRL: the bottom line with Ctrl"},
    {947, "GRAPHOFF: no graph view"},
    {948, "SYSTEM: another program"},
    {949, "GETDEFDIR: the default directory into a cell"},
    {950, "RESTOREPOS: the pointer back where it was saved"},
    {951, "SAVEPOS: the pointer's position into a cell"},
    {952, "DRILLRESTRICTRI: the drill restriction to the right"},
    {953, "GETDIR: a directory from a list"},
    {954, "CALL: an external routine slot or the numeric hook"},
    {955, "AUTOTITLE: titles follow the pointer"},
    {956, "DISPLAY: a screen of text"},
    {957, "unassigned"},
    {958, "HELPBOX: a box of help text"},
    {959, "HELPTABLE: the help table"},
    {960, "NAMEBOX: a list of range names"},
    {961, "POPUPMENU: a pop-up menu"},
    {962, "PULLDOWNMENU: a pull-down menu"},
    {963, "RINGMENU: a ring menu"},
    {964, "SETKEY: a key runs a macro"},
    {965, "TEMPLATETABLE: the template table"},
    {966, "INCELLON: entries are edited in the cell"},
    {967, "INCELLOFF: entries are edited on the panel"},
    {968, "APPMENU: the application's menu"},
    {969, "BOXCHARSOFF: boxes of plain characters"},
    {970, "BOXCHARSON: boxes of line characters"},
    {971, "CLS: clears the screen"},
    {972, "COLOR: a colour entry"},
    {973, "COLORTABLE: the colour table"},
    {974, "DELMENU: removes a menu"},
    {975, "DIALOGOFF: the dialog box closes"},
    {976, "DIALOGON: a dialog box"},
    {977, "DIALOGSHOW: shows a dialog box"},
    {978, "EDITBOX: a box with an edit line"},
    {979, "ENCRYPTOFF: data files saved plain"},
    {980, "ENCRYPTON: data files saved scrambled"},
    {981, "FATAL: the halt box, then every level ends"},
    {982, "GETPASSWORD: a typed password into a cell"},
    {983, "GETRANGE: a pointed range into a cell"},
    {984, "HINTTABLE: the hint table"},
    {985, "NONFATAL: the halt box, then the macro goes on"},
    {986, "PRODUCT: the product's name into a cell"},
    {987, "REDISPLAY: repaints the screen"},
    {988, "VERSION: the version into a cell"},
    {989, "APPENDBELOW: a range below another"},
    {990, "APPENDRIGHT: a range right of another"},
    {991, "FORM: an input form"},
    {992, "FORMBREAK: leaves the form"},
};
// Guards the length of the table; the order check further down guards the place of each entry. A
// code added to a range needs its entry here, or the build stops.
static_assert(sizeof kSlots / sizeof kSlots[0] == kStandardCommandSlots + kExtensionCommandSlots,
              "one entry for every command code");

// Parallel to kSlots. The entries are null until resetCommandTable has run, so they are read and
// written only behind ensureTable or by the reset itself.
MacroCommandHandler g_handlers[kStandardCommandSlots + kExtensionCommandSlots];
bool g_tableReady = false;

// Joins the two ranges without a gap: 256 gives 0, 299 gives 43, 900 gives 44 and 992 gives 136.
constexpr int slotOf(int code) {
  if (code >= kFirstCommandCode && code <= kLastStandardCommand) return code - kFirstCommandCode;
  if (code >= kFirstExtensionCommand && code <= kLastExtensionCommand)
    return kStandardCommandSlots + code - kFirstExtensionCommand;
  // Codes between the ranges or outside them have no slot. Callers must test for -1 before they
  // index with the result.
  return -1;
}

// A slot's index is its entry's place in kSlots.
constexpr bool slotsInCodeOrder() {
  // Runs at compile time. setCommandHandler reads kSlots by slot number, so an entry out of place
  // would give a code the starting handler of another one.
  for (int i = 0; i < int(sizeof kSlots / sizeof kSlots[0]); ++i)
    if (slotOf(kSlots[i].code) != i) return false;
  return true;
}
static_assert(slotsInCodeOrder(), "the slots in code order, without gaps");

MacroCommandHandler startHandler(const CommandSlot& s) {
  // Codes 260 to 263 only beep. The others start as commandNotBuilt, including 929 and 957, which
  // are called unassigned but lack the flag and so lead to the error message.
  return s.beepsOnly ? commandUnassigned : commandNotBuilt;
}

void ensureTable() {
  // Filling on demand lets a family register before anyone has reset the table, and the flag keeps
  // later calls from wiping what was registered.
  if (!g_tableReady) resetCommandTable();
}

}  // namespace

void resetCommandTable() {
  // Puts every slot back to its starting handler, so families registered earlier must register
  // again. It writes the array directly, since setCommandHandler would call ensureTable and come
  // back here while the flag is still false.
  for (const CommandSlot& s : kSlots) g_handlers[slotOf(s.code)] = startHandler(s);
  g_tableReady = true;
}

MacroCommandHandler commandHandler(int code) {
  ensureTable();
  int slot = slotOf(code);
  // Null means an unknown code and nothing else: a known slot holds at least its starting handler
  // once the table is filled.
  return slot < 0 ? nullptr : g_handlers[slot];
}

bool setCommandHandler(int code, MacroCommandHandler handler) {
  ensureTable();
  int slot = slotOf(code);
  if (slot < 0) return false;
  // A null handler takes the command out again by restoring the slot's starting handler, so no
  // slot ever becomes null.
  g_handlers[slot] = handler ? handler : startHandler(kSlots[slot]);
  return true;
}

bool registerMacroCommands(std::span<const MacroCommandEntry> family) {
  bool all = true;
  // A bad entry does not stop the loop: the good ones before and after it are still registered,
  // and false tells only that at least one was refused.
  for (const MacroCommandEntry& e : family) {
    // The keyword must look up to the very code of the entry, so a misspelt name or a wrong number
    // is refused instead of landing in another command's slot. The null test comes first because
    // the lookup needs a name.
    bool named = e.keyword != nullptr && lookupKeyword(e.keyword).code == e.code;
    // A null handler is refused here, since setCommandHandler would take it as a request to
    // restore the slot and report success. The tests stop at the first failure, so a refused entry
    // leaves the table unchanged.
    if (!named || e.handler == nullptr || !setCommandHandler(e.code, e.handler)) all = false;
  }
  return all;
}

int runCommand(const CommandCall& call) {
  MacroCommandHandler handler = commandHandler(call.code);
  // An unknown code counts as done, without beep or message.
  if (handler == nullptr) return kKeyDone;
  // The handler may ask for keys, and the fetch then reads other commands
  // into the shared argument buffer: it works on a copy.
  std::string argument(call.argument);
  std::string name(call.name);
  // The other fields are taken over as they are; argument and name are then set from the two local
  // strings. Those live only until this function returns, so a handler that needs the text later
  // must keep its own copy.
  CommandCall own = call;
  own.argument = argument;
  own.name = name;
  int result = handler(own);
  // A handler reports failure by its result alone and the message is raised here, in one place.
  // The caller then sees kKeyDone and never kCommandFailed; other results pass through unchanged.
  if (result == kCommandFailed) {
    macroError(kMsgMacroBadCommand);
    return kKeyDone;
  }
  return result;
}

// Does nothing itself: the failed result makes runCommand raise the bad command error.
int commandNotBuilt(const CommandCall&) { return kCommandFailed; }

int commandUnassigned(const CommandCall&) {
  errorBeep();
  // Done rather than failed, so that the beep is not followed by the error message.
  return kKeyDone;
}
