// Extension code: the ten external routine slots that {CALL} reaches by
// name, the numeric call hook that {CALL} reaches with a number, and the
// ways for C++ code linked into the engine to attach itself to a slot, to
// a keyword of its own ({NAME args}) and to an add-in @function.
//
// Owns the slot table (routine and name per slot), the numeric hook and
// the record of the running call's arguments. The keyword and add-in
// tables stay with macro/keycodes.h and functions/addins.h; this header
// only attaches to them. The engine's own slot bodies are placeholders
// that report message 333 with the slot's name through the message path.
//
// A routine sees the {CALL} arguments after the first on the value stack
// (formula/evaluator.h): entries first .. first + count - 1, a location
// as a range value, anything else as its value. It must leave the stack
// as it found it (the call cuts it back anyway).
#pragma once

#include <string>
#include <string_view>

#include "functions/addins.h"
#include "macro/keycodes.h"

constexpr int kRoutineSlots = 10;
constexpr int kRoutineNameLength = 8;
constexpr int kRoutineRequestCall = 0;    // {CALL}
constexpr int kRoutineRequestStart = 1;   // once, after the application is loaded

// Slot 1 is "AAADUMMY", slot 10 "JJJDUMMY".
extern const char* const kRoutineSlotNames[kRoutineSlots];

using RoutineFunction = void (*)(int request, int parameter);
using NumericCallFunction = void (*)(int number);

struct RoutineCall {
  int firstArgument = 0;   // value stack level of the first argument
  int argumentCount = 0;
};
// The arguments of the call that is running (count 0 outside a call).
const RoutineCall& routineCall();

// A name as {CALL} compares it: upper case, cut or padded with blanks to 8.
std::string routineSlotName(std::string_view name);
// The slot 1..10 of an 8-character name, 0 when none has it.
int findRoutineSlot(std::string_view paddedName);

// Attaches a routine to slot 1..10; nullptr puts the placeholder back.
// False for a slot outside 1..10.
bool attachRoutine(int slot, RoutineFunction routine);
// {CALL}'s number goes here; nullptr: the engine's empty hook.
void attachNumericCall(NumericCallFunction hook);
// A keyword of extension code: see registerKeyword (names in ascending
// order; 301 + index, or 0 when refused).
int attachKeyword(std::string_view name, KeywordCallback callback);
// An add-in @function the application declares in its add-in list (the
// source's [addins] table): attaches `routine` to the declared name and
// gives its function number (156..255), or 0 when the application declares
// no such name in capitals, the name is longer than 254 characters or a
// routine is attached already. Formulas that name the function call the
// routine with reason kAddInReasonCall and that number; the routine reads
// its arguments through addInArguments() and pushes one result (see
// functions/addins.h). A declared name that no routine serves gives NA.
// Attach after the application is loaded (loading clears the table), for
// instance from the routine slots' start request; docs/addins.md walks
// through an example.
int attachAddInFunction(std::string_view name, AddInRoutine routine);

// Calls of the slots and the hook (by {CALL} and start-up).
void callRoutineSlot(int slot, int request, int parameter, const RoutineCall& arguments = {});
void callNumericHook(int number, const RoutineCall& arguments = {});
// Every slot once with request 1, after the application is loaded.
void startRoutineSlots();

// The placeholders in every slot and the empty numeric hook.
void resetExtensions();
