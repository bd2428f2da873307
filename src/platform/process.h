// Processes: running another program and waiting for it (the swap-and-run
// service), replacing the engine by another program, the environment, the
// exit handlers and the Ctrl-Break hook.
//
// Owns the table of exit handlers, the saved SIGINT action and the break
// flag. Ctrl-Break is the terminal's interrupt key (SIGINT); its handler
// only sets the flag, which the macro interpreter, the message box and the
// loader poll. Programs are found with the files layer's caseless lookup
// (platform/files.h) and are started directly, never through a shell,
// unless the caller asks for the command interpreter itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Results of runProgram beyond a child's exit code 0..255.
constexpr int kRunNoSwapRoom = 256;      // no room to start the child
constexpr int kRunNotFound = 512;        // no such program
constexpr int kRunNoEnvironment = 1024;  // environment (or tail) too large

// Runs a program and waits for it. An empty `program` is the command
// interpreter ($SHELL, else /bin/sh): a tail "/C command" (or "-c
// command") runs the command through it, an empty tail starts it for the
// user, any other tail gives it arguments. A named program is searched
// like findProgram and gets the tail split into arguments as a DOS C
// runtime splits a command tail: blanks separate, double quotes group,
// backslash-quote is a quote. A non-empty `environment` ("NAME=value"
// strings) is the child's whole environment; otherwise it inherits ours.
// Gives the exit code, 128 + the signal number (at most 255) for a child
// killed by a signal, or one of the kRun codes.
//
// `swapMode` and `paragraphsNeeded` are accepted for the callers' sake and
// ignored: the engine's memory stays where it is while the child runs, as
// each process has its own, so there is never anything to swap out.
int runProgram(std::string_view program, std::string_view tail, const std::vector<std::string>* environment,
               int swapMode, unsigned paragraphsNeeded);

// runProgram with the terminal given to the program: the display is given
// back (the terminal's own screen shows, then `banner` on a line of its
// own when it is not empty and the output is a terminal); once the
// program has ended the display is taken again and shows the text screen
// as it stands. Ctrl-Break stays hooked, since the terminal's interrupt
// key reaches the engine too: what it set while the program ran is
// cleared.
int runProgramOnTerminal(std::string_view program, std::string_view tail, std::string_view banner);
// The same for a program found like findProgram, with its arguments given
// one by one (none is split or read by a shell).
int runProgramWithArguments(std::string_view program, const std::vector<std::string>& arguments);

// A command tail as runProgram hands it to a named program: `a "b c"
// d\"e` gives a, b c and d"e. Backslashes are literal unless they stand
// before a quote; there each pair gives one backslash.
std::vector<std::string> splitCommandTail(std::string_view tail);

// The full path of an executable program, or "". A name with an extension
// must exist as given; one without is tried as given (Linux programs have
// none), then with ".COM", then with ".EXE"; names match without regard to
// case. A name without a directory is looked for in the current directory,
// then in each directory of $PATH.
std::string findProgram(std::string_view name);

// Replaces the engine by the program at `path` with these arguments (the
// first is the program's own name; none given: the path). Gives false when
// that fails, and the engine goes on.
bool replaceProgram(std::string_view path, const std::vector<std::string>& arguments);

// Environment variables: present even when set to the empty string.
bool envPresent(const char* name);
std::string envValue(const char* name);  // "" when absent

// The engine's own program file, "" when it cannot be told.
std::string selfExecutablePath();

// Exit handlers run at process end in reverse order of registration, each
// once. The table holds 32; registering more gives false.
using ExitHandler = void (*)();
constexpr int kMaxExitHandlers = 32;
bool registerExitHandler(ExitHandler handler);
// Runs and forgets every registered handler; a second call does nothing.
void runExitHandlers();
// Runs the exit handlers, flushes the standard streams and ends the process.
[[noreturn]] void processExit(int code);

// Ctrl-Break: breakHook installs the SIGINT handler that sets the break
// flag to -1 (and remembers the previous action, once, however often it is
// called); breakUnhook puts the previous action back.
void breakHook();
void breakUnhook();

// A file that must not outlive the process (the swap file): when the
// process is ended by SIGTERM or SIGHUP, or dies of a fatal signal, it is
// removed on the way out. The name is kept in fixed storage so that a
// signal handler can use it. An empty name clears it.
void setEmergencyRemoval(std::string_view path);
// Removes that file; safe inside a signal handler.
void emergencyRemoval();
// SIGTERM and SIGHUP remove the file, then end the process as the signal
// would have. Where another handler is already set (the terminal's, which
// calls emergencyRemoval itself), it is left alone.
void hookTerminationSignals();
int breakFlag();
void setBreakFlag(int value);
