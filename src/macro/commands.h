// The macro command table: one slot for every command code of the
// standard range (256..299) and of the extension range (900..992), each
// with its handler and a line on what it does. The fetch loop calls
// runCommand for every command code it meets; the command families
// (flow control in flow.cpp, and the later ones) only fill slots.
//
// Owns the table. The handlers use the interpreter's state and argument
// helpers (macro/interp.h).
//
// A handler gets the code, the argument text (valid until the handler
// asks for a key: copy what is needed before that) and, for a call
// `{name args}`, the name as written. It gives a key to deliver to the
// fetch's caller ({CHARCODE} does), kKeyDone when it has done its work,
// or kCommandFailed, for which the dispatcher reports message 278.
// Handlers that fail with 255 call macroError themselves.
#pragma once

#include <string_view>

#include "macro/keycodes.h"

struct CommandCall {
  int code = 0;
  std::string_view argument;   // as written, quotes kept
  bool hasArgument = false;    // a blank followed the name
  std::string_view name;       // the group's name as written
  bool unknownName = false;    // 299 for a name that is no keyword: a call of `name`
};

constexpr int kCommandFailed = -2;
using CommandHandler = int (*)(const CommandCall& call);

constexpr int kStandardCommandSlots = kLastStandardCommand - kFirstCommandCode + 1;       // 44
constexpr int kExtensionCommandSlots = kLastExtensionCommand - kFirstExtensionCommand + 1;  // 93

// Carries out one command code; codes outside both ranges give kKeyDone.
int runCommand(const CommandCall& call);
// The handler in a code's slot (nullptr outside both ranges).
CommandHandler commandHandler(int code);
// Fills a slot; false for a code outside both ranges.
bool setCommandHandler(int code, CommandHandler handler);
// Back to the table as built (tests that filled slots).
void resetCommandTable();

// Slots not filled yet: message 278, as for an unknown command. The
// unassigned standard codes 260..263 only beep.
int commandNotBuilt(const CommandCall& call);
int commandUnassigned(const CommandCall& call);

// ---- flow control (flow.cpp) ----------------------------------------------------------
int flowBranch(const CommandCall& call);     // {BRANCH location}
int flowSubroutine(const CommandCall& call); // {name args}, {MACSUB name}
int flowDefine(const CommandCall& call);     // {DEFINE loc[:type],...}
int flowDispatch(const CommandCall& call);   // {DISPATCH location}
int flowIf(const CommandCall& call);         // {IF formula}
int flowFor(const CommandCall& call);        // {FOR counter,start,stop,step,body}
int flowForBreak(const CommandCall& call);   // {FORBREAK}
int flowOnError(const CommandCall& call);    // {ONERROR [branch[,message]]}
int flowReturn(const CommandCall& call);     // {RETURN}
int flowQuit(const CommandCall& call);       // {QUIT}
int flowRestart(const CommandCall& call);    // {RESTART}
int flowWait(const CommandCall& call);       // {WAIT time}
int flowBreakOff(const CommandCall& call);   // {BREAKOFF}
int flowBreakOn(const CommandCall& call);    // {BREAKON}
int flowCall(const CommandCall& call);       // {CALL routine[,args]}
int flowFatal(const CommandCall& call);      // {FATAL [message]}
int flowNonFatal(const CommandCall& call);   // {NONFATAL message[,context]}

// "/X" and its letter in macro text: the letter follows at the running
// level's position, the operands come through the fetch.
void runOldCommand();
