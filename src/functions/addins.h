// The add-in function table: @function names that an application declares
// and extension code serves.
//
// Owns the 100 slots for function numbers 156 to 255 (slot s - 156): the
// name as formula text writes it, the number, and the routine attached
// while the application runs. The application-file loader fills the names
// (loadAddIns); the formula parser finds them (findAddInFunction);
// extension code attaches routines (registerAddInFunction). Calling a
// routine from "@APP" belongs to the evaluator. The record's format is
// codec/appformat.h's. Touches nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/appformat.h"   // the record of the application file's list

constexpr int kAddInSlots = 100;
constexpr int kFirstAddInNumber = 156;
constexpr int kLastAddInNumber = 255;

// Reason 3 is a function call; the number is the slot's function number.
using AddInRoutine = void (*)(int reason, int number);
constexpr int kAddInReasonCall = 3;

// The call a routine serves: its arguments are the value stack entries
// first .. first + count - 1 (formula/evaluator.h), the first argument
// lowest, each a value as the formula gave it; a range of more than one
// cell comes as a range value (kind kRange). The routine pushes exactly
// one result above them (pushReal, pushString, ...) and leaves the
// arguments alone; the evaluator then puts the result in their place.
// Pushing none or more than one gives ERR. Count 0 outside a call.
struct AddInArguments {
  int first = 0;
  int count = 0;
};
const AddInArguments& addInArguments();

struct AddInSlot {
  std::string name;              // "" when no record filled the slot
  int16_t number = 0;
  AddInRoutine routine = nullptr;
};
extern AddInSlot addInTable[kAddInSlots];

// Called by loadAddIns before it fills the table: the registered macro
// keywords are cleared with it (the macro module sets this).
extern void (*clearRegisteredKeywords)();

// Empties every slot (no name, no routine).
void clearAddIns();
// Clears the table (and the registered keywords), then fills one slot per
// record: byte 0 is the function number; the name follows, ending at a
// zero byte or at a "(" directly behind it. Records whose number lies
// outside 156..255 are skipped.
void loadAddIns(const uint8_t* records, size_t count);
// The name is upper-cased; a name longer than 254 characters, no slot of
// that name, or a slot that has a routine already: 0. Otherwise the routine
// is attached and the slot's number returned.
int registerAddInFunction(std::string_view name, AddInRoutine routine);
// 156 + the index of the first slot whose name has exactly `name`'s
// length and equals it without regard to the case of A-Z; 0 when none.
int findAddInFunction(std::string_view name);
