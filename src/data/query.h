// The data query: a range of the worksheet read as a table of records
// (field names in its first row, one record per row below), searched with
// a criteria range. Find walks the matching records in FIND mode; extract
// and unique copy them (unique only the distinct ones) to an output range;
// delete removes them from the table. Commands 3015 to 3023, and F7, which
// repeats the last of find, extract, unique and delete.
//
// Owns the meaning of the three query ranges and the last query command in
// the store layout block, and the find's state while it runs. Compiles and
// steps through the criteria with the function library's criteria
// machinery (functions/criteria.h), loading the evaluator's range
// registers 2 and 3 for it and putting them, the run-time code buffer's
// fill position and the current-record offset back afterwards. Writes
// cells through the keyboard-entry path of the edit line (screen/entry.h)
// and then gives them their source's style, protection mark and value
// state through the cell store; asks through POINT mode; moves the pointer
// and highlights through the screen layer.
//
//   input range      A1..C6   names | rec 0 | rec 1 | ... (offset 0 = row 2)
//   criteria range   E1..E2   names | alternatives (rows OR, cells AND)
//   output range     G1..H9   names | room for copied records
//                    G1..H1   one row: room down to the last row in use
#pragma once

#include "store/model.h"

// Message numbers of the data query.
constexpr int kMsgQueryInput = 230;
constexpr int kMsgQueryCriteria = 231;
constexpr int kMsgQueryOutput = 232;
constexpr int kMsgQueryOutputFull = 234;

// The command numbers.
constexpr int kQuerySetInput = 3015;
constexpr int kQuerySetCriteria = 3016;
constexpr int kQuerySetOutput = 3017;
constexpr int kQueryFind = 3018;
constexpr int kQueryExtract = 3019;
constexpr int kQueryUnique = 3020;
constexpr int kQueryDelete = 3021;
constexpr int kQueryLeave = 3022;
constexpr int kQueryClear = 3023;

// Commands 3015 to 3023: the handler of the command table. Find gives 2
// when ended by Esc or Enter (the window as it was before) or when no
// record is found, 0 when ended by F7 (the pointer stays on the record);
// extract and unique give 2, delete 1, 3022 gives 1; a missing range or
// criteria that do not compile beep and give 2.
int queryCommand(int number);

// F7 in READY mode: runs the last of find, extract, unique and delete
// again with the ranges as they are now; beeps when none has run.
void repeatLastQuery();

// FIND mode's Up, Down, Home and End (the movement engine routes them
// here): the previous, next, first or last matching record. False (the
// move beeps) when there is none in that direction, or outside a find.
bool findMove(int key);
