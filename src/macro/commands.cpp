// The macro command table, by code.
#include "macro/commands.h"

#include "macro/interp.h"

namespace {

struct CommandEntry {
  int code;
  CommandHandler handler;
  const char* what;
};

// Every code of both ranges, in code order. A slot whose family is not
// built yet names commandNotBuilt; later families replace it here.
constexpr CommandEntry kCommands[] = {
    {256, commandNotBuilt, "WINDOWSOFF: the worksheet area is not repainted"},
    {257, commandNotBuilt, "WINDOWSON: the worksheet area is repainted again"},
    {258, commandNotBuilt, "PANELOFF: the control panel is not repainted"},
    {259, commandNotBuilt, "PANELON: the control panel is repainted again"},
    {260, commandUnassigned, "unassigned"},
    {261, commandUnassigned, "unassigned"},
    {262, commandUnassigned, "unassigned"},
    {263, commandUnassigned, "unassigned"},
    {264, flowBreakOff, "BREAKOFF: Ctrl-Break and Ctrl-C are refused"},
    {265, flowBreakOn, "BREAKON: breaks are honoured again"},
    {266, flowQuit, "QUIT: every level ends"},
    {267, flowReturn, "RETURN: the running level ends"},
    {268, flowRestart, "RESTART: the running position becomes level 1"},
    {269, commandNotBuilt, "INDICATE: the mode indicator's text"},
    {270, commandNotBuilt, "GET: one key into a cell"},
    {271, commandNotBuilt, "GETLABEL: a typed label into a cell"},
    {272, commandNotBuilt, "GETNUMBER: a typed number into a cell"},
    {273, commandNotBuilt, "LOOK: a waiting key into a cell"},
    {274, commandNotBuilt, "MENUBRANCH: a menu of macro cells"},
    {275, commandNotBuilt, "MENUCALL: a menu of macro cells as a subroutine"},
    {276, flowWait, "WAIT: until a date and time"},
    {277, flowBranch, "BRANCH: the running level goes on elsewhere"},
    {278, flowDefine, "DEFINE: the arguments of the call into cells"},
    {279, flowDispatch, "DISPATCH: a branch to the location a cell names"},
    {280, flowFor, "FOR: a counted loop over a subroutine"},
    {281, flowForBreak, "FORBREAK: leaves the innermost loop"},
    {282, flowIf, "IF: the rest of the cell only when the formula is true"},
    {283, flowOnError, "ONERROR: the error trap"},
    {284, commandNotBuilt, "BLANK: erases a range"},
    {285, commandNotBuilt, "CONTENTS: a cell's display text into a cell"},
    {286, commandNotBuilt, "LET: a value into a cell"},
    {287, commandNotBuilt, "PUT: a value into a cell of a range"},
    {288, commandNotBuilt, "RECALC: a range, row by row"},
    {289, commandNotBuilt, "RECALCCOL: a range, column by column"},
    {290, commandNotBuilt, "CLOSE: the text file"},
    {291, commandNotBuilt, "FILESIZE: the text file's size into a cell"},
    {292, commandNotBuilt, "GETPOS: the text file's position into a cell"},
    {293, commandNotBuilt, "OPEN: a text file"},
    {294, commandNotBuilt, "READ: characters of the text file into a cell"},
    {295, commandNotBuilt, "READLN: a line of the text file into a cell"},
    {296, commandNotBuilt, "SETPOS: the text file's position"},
    {297, commandNotBuilt, "WRITE: text into the text file"},
    {298, commandNotBuilt, "WRITELN: a line into the text file"},
    {299, flowSubroutine, "MACSUB and {name args}: a subroutine call"},
    {900, commandNotBuilt, "BORDERSON: the frame is shown"},
    {901, commandNotBuilt, "BORDERSOFF: no frame"},
    {902, commandNotBuilt, "ESCAPEON: Esc is a key again"},
    {903, commandNotBuilt, "ESCAPEOFF: Esc is refused"},
    {904, commandNotBuilt, "SLASHON: the menu key opens the menu"},
    {905, commandNotBuilt, "SLASHOFF: the menu key is refused"},
    {906, commandNotBuilt, "CHARCODE: a code as a key"},
    {907, commandNotBuilt, "SAVEOVRON: saving may overwrite"},
    {908, commandNotBuilt, "SAVEOVROFF: saving asks before it overwrites"},
    {909, commandNotBuilt, "BOTLINEON: the bottom line is shown"},
    {910, commandNotBuilt, "BOTLINEOFF: no bottom line"},
    {911, commandNotBuilt, "GETDEFAULTON: prompts offer the cell's value"},
    {912, commandNotBuilt, "GETDEFAULTOFF: prompts start empty"},
    {913, commandNotBuilt, "SETTITLE: a panel title line"},
    {914, commandNotBuilt, "PAUSEPG: a pause for paging"},
    {915, commandNotBuilt, "FON: function keys normal"},
    {916, commandNotBuilt, "SFON: Shift function keys normal"},
    {917, commandNotBuilt, "AFON: Alt function keys normal"},
    {918, commandNotBuilt, "CFON: Ctrl function keys normal"},
    {919, commandNotBuilt, "FOFF: function keys refused"},
    {920, commandNotBuilt, "SFOFF: Shift function keys refused"},
    {921, commandNotBuilt, "AFOFF: Alt function keys refused"},
    {922, commandNotBuilt, "CFOFF: Ctrl function keys refused"},
    {923, commandNotBuilt, "FDO: a function key runs a macro"},
    {924, commandNotBuilt, "SFDO: a Shift function key runs a macro"},
    {925, commandNotBuilt, "AFDO: an Alt function key runs a macro"},
    {926, commandNotBuilt, "CFDO: a Ctrl function key runs a macro"},
    {927, commandNotBuilt, "CELLPOINTERON: the cell pointer is shown"},
    {928, commandNotBuilt, "CELLPOINTEROFF: no cell pointer"},
    {929, commandNotBuilt, "unassigned"},
    {930, commandNotBuilt, "SETBORDER: the frame's texts"},
    {931, commandNotBuilt, "SETBOTLINE: the bottom line's text"},
    {932, commandNotBuilt, "CONTEXT: the help context"},
    {933, commandNotBuilt, "RESTRICT: the pointer's movement limits"},
    {934, commandNotBuilt, "WKTCOMPATIBLEON: worksheet-file compatible saving"},
    {935, commandNotBuilt, "WKTCOMPATIBLEOFF: the application's own saving"},
    {936, commandNotBuilt, "DRILL: the drill-down table"},
    {937, commandNotBuilt, "DRILLDOWN: one drill level down"},
    {938, commandNotBuilt, "DRILLRESTRICTON: the drill restriction"},
    {939, commandNotBuilt, "DRILLRESTRICTOFF: no drill restriction"},
    {940, commandNotBuilt, "GRAPHON: the graph view"},
    {941, commandNotBuilt, "GETFILE: a file name from a list"},
    {942, commandNotBuilt, "FEXISTREPL: whether a file exists"},
    {943, commandNotBuilt, "PAUSE: a pause until Enter"},
    {944, commandNotBuilt, "SETBOTLINESHIFT: the bottom line with Shift"},
    {945, commandNotBuilt, "SETBOTLINEALT: the bottom line with Alt"},
    {946, commandNotBuilt, "SETBOTLINECTRL: the bottom line with Ctrl"},
    {947, commandNotBuilt, "GRAPHOFF: no graph view"},
    {948, commandNotBuilt, "SYSTEM: another program"},
    {949, commandNotBuilt, "GETDEFDIR: the default directory into a cell"},
    {950, commandNotBuilt, "RESTOREPOS: the pointer back where it was saved"},
    {951, commandNotBuilt, "SAVEPOS: the pointer's position into a cell"},
    {952, commandNotBuilt, "DRILLRESTRICTRI: the drill restriction to the right"},
    {953, commandNotBuilt, "GETDIR: a directory from a list"},
    {954, flowCall, "CALL: an external routine slot or the numeric hook"},
    {955, commandNotBuilt, "AUTOTITLE: titles follow the pointer"},
    {956, commandNotBuilt, "DISPLAY: a screen of text"},
    {957, commandNotBuilt, "unassigned"},
    {958, commandNotBuilt, "HELPBOX: a box of help text"},
    {959, commandNotBuilt, "HELPTABLE: the help table"},
    {960, commandNotBuilt, "NAMEBOX: a list of range names"},
    {961, commandNotBuilt, "POPUPMENU: a pop-up menu"},
    {962, commandNotBuilt, "PULLDOWNMENU: a pull-down menu"},
    {963, commandNotBuilt, "RINGMENU: a ring menu"},
    {964, commandNotBuilt, "SETKEY: a key runs a macro"},
    {965, commandNotBuilt, "TEMPLATETABLE: the template table"},
    {966, commandNotBuilt, "INCELLON: entries are edited in the cell"},
    {967, commandNotBuilt, "INCELLOFF: entries are edited on the panel"},
    {968, commandNotBuilt, "APPMENU: the application's menu"},
    {969, commandNotBuilt, "BOXCHARSOFF: boxes of plain characters"},
    {970, commandNotBuilt, "BOXCHARSON: boxes of line characters"},
    {971, commandNotBuilt, "CLS: clears the screen"},
    {972, commandNotBuilt, "COLOR: a colour entry"},
    {973, commandNotBuilt, "COLORTABLE: the colour table"},
    {974, commandNotBuilt, "DELMENU: removes a menu"},
    {975, commandNotBuilt, "DIALOGOFF: the dialog box closes"},
    {976, commandNotBuilt, "DIALOGON: a dialog box"},
    {977, commandNotBuilt, "DIALOGSHOW: shows a dialog box"},
    {978, commandNotBuilt, "EDITBOX: a box with an edit line"},
    {979, commandNotBuilt, "ENCRYPTOFF: data files saved plain"},
    {980, commandNotBuilt, "ENCRYPTON: data files saved scrambled"},
    {981, flowFatal, "FATAL: the halt box, then every level ends"},
    {982, commandNotBuilt, "GETPASSWORD: a typed password into a cell"},
    {983, commandNotBuilt, "GETRANGE: a pointed range into a cell"},
    {984, commandNotBuilt, "HINTTABLE: the hint table"},
    {985, flowNonFatal, "NONFATAL: the halt box, then the macro goes on"},
    {986, commandNotBuilt, "PRODUCT: the product's name into a cell"},
    {987, commandNotBuilt, "REDISPLAY: repaints the screen"},
    {988, commandNotBuilt, "VERSION: the version into a cell"},
    {989, commandNotBuilt, "APPENDBELOW: a range below another"},
    {990, commandNotBuilt, "APPENDRIGHT: a range right of another"},
    {991, commandNotBuilt, "FORM: an input form"},
    {992, commandNotBuilt, "FORMBREAK: leaves the form"},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == kStandardCommandSlots + kExtensionCommandSlots,
              "one entry for every command code");

CommandHandler g_handlers[kStandardCommandSlots + kExtensionCommandSlots];
bool g_tableReady = false;

int slotOf(int code) {
  if (code >= kFirstCommandCode && code <= kLastStandardCommand) return code - kFirstCommandCode;
  if (code >= kFirstExtensionCommand && code <= kLastExtensionCommand)
    return kStandardCommandSlots + code - kFirstExtensionCommand;
  return -1;
}

void ensureTable() {
  if (!g_tableReady) resetCommandTable();
}

}  // namespace

void resetCommandTable() {
  for (const CommandEntry& e : kCommands) g_handlers[slotOf(e.code)] = e.handler;
  g_tableReady = true;
}

CommandHandler commandHandler(int code) {
  ensureTable();
  int slot = slotOf(code);
  return slot < 0 ? nullptr : g_handlers[slot];
}

bool setCommandHandler(int code, CommandHandler handler) {
  ensureTable();
  int slot = slotOf(code);
  if (slot < 0) return false;
  g_handlers[slot] = handler ? handler : commandNotBuilt;
  return true;
}

int runCommand(const CommandCall& call) {
  CommandHandler handler = commandHandler(call.code);
  if (handler == nullptr) return kKeyDone;
  // The handler may ask for keys, and the fetch then reads other commands
  // into the shared argument buffer: it works on a copy.
  std::string argument(call.argument);
  std::string name(call.name);
  CommandCall own = call;
  own.argument = argument;
  own.name = name;
  int result = handler(own);
  if (result == kCommandFailed) {
    macroError(kMsgMacroBadCommand);
    return kKeyDone;
  }
  return result;
}

int commandNotBuilt(const CommandCall&) { return kCommandFailed; }

int commandUnassigned(const CommandCall&) {
  errorBeep();
  return kKeyDone;
}
