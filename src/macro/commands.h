// The macro command slot table: one slot for every command code of the
// standard range (256..299) and of the extension range (900..992), with a
// line on what the code does. The fetch loop calls runCommand for every
// command code it meets; the slot holds whatever handler a command family
// registered for it. The interpreter knows slots, not families: each
// family keeps its handlers and one registration table (MacroCommandEntry)
// in its own file, in the layer whose services it needs (flow control in
// macro/flow.cpp; input, menu, dialog and data commands above the
// screen), and start-up installs every family through
// registerMacroCommands.
//
// Owns the slots. Touches nothing else but the interpreter's error report
// (macro/interp.h) and the error beep.
//
// A handler gets the code, the argument text (valid until the handler
// asks for a key: copy what is needed before that) and, for a call
// `{name args}`, the name as written. It gives a key to deliver to the
// fetch's caller ({CHARCODE} does), kKeyDone when it has done its work,
// or kCommandFailed, for which the dispatcher reports message 278.
// Handlers that fail with 255 call macroError themselves.
#pragma once

#include <span>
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
// The handler of a macro command code (not to be confused with the
// built-in menu commands by number, startup/commands.h).
using MacroCommandHandler = int (*)(const CommandCall& call);

constexpr int kStandardCommandSlots = kLastStandardCommand - kFirstCommandCode + 1;       // 44
constexpr int kExtensionCommandSlots = kLastExtensionCommand - kFirstExtensionCommand + 1;  // 93

// One line of a family's registration table: the code, its keyword as the
// keyword table spells it, and the handler.
struct MacroCommandEntry {
  int code;
  const char* keyword;
  MacroCommandHandler handler;
};

// Installs a family's table; false (and that entry skipped) for a code
// outside both ranges or a keyword that does not name the code.
bool registerMacroCommands(std::span<const MacroCommandEntry> family);

// Carries out one command code; codes outside both ranges give kKeyDone.
int runCommand(const CommandCall& call);
// The handler in a code's slot (nullptr outside both ranges).
MacroCommandHandler commandHandler(int code);
// Fills one slot (nullptr: not built); false for a code outside both ranges.
bool setCommandHandler(int code, MacroCommandHandler handler);
// Every slot back to its start: no family's handler in any (a new engine,
// tests). Start-up registers the families again.
void resetCommandTable();

// Slots that no family has filled: message 278, as for an unknown
// command. The unassigned standard codes 260..263 only beep.
int commandNotBuilt(const CommandCall& call);
int commandUnassigned(const CommandCall& call);
