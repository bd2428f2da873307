// Criteria: selecting the records of a database table by a criteria range,
// for the database statistics ("@DSUM" and the rest) and the data query.
//
// Owns `criteriaSearch` (the compiled criteria's place in the run-time
// code buffer, the table it was compiled against, the step and the end
// flag) and the wildcard match of code 476. Reads the input range from
// range register 2 and the criteria range from register 3, the cells of
// both, the formula code of criteria formula cells (through their code
// records) and the parser; writes the run-time code buffer behind its fill
// position and the evaluator's current-record offset.
//
// The table's first row holds the field names, every row below is a
// record; record offset 0 is the row under the names. The criteria range's
// first row names fields too; every row below it is one alternative. Each
// non-blank criteria cell is one test of the record:
//
//   number, NA, ERR     field = constant          (260 field, constant, 14)
//   label               its text as a formula, when that compiles and the
//                       first record's field is no label; otherwise the
//                       wildcard match  (260 field, STR capitals, 476)
//   formula cell        its own code, references into the table made
//                       relative to the record under test
//
//   row 1:  test 473 test 473 test      473: and-then, to the row's end
//           474                         474: or-else, to the code's end
//   row 2:  test 473 test
//           475 508                     475: 1 or 0 (NA 1, ERR 0)
//
// A criteria range with no test compiles to "INT 1" (every record).
#pragma once

#include <string_view>

#include "store/model.h"

struct CriteriaSearch {
  CellRange input;          // the table, corners in order
  int codeStart = 0;        // compiled code in runtimeCode.bytes
  int codeLength = 0;
  int step = 1;             // +1 or -1: the direction of nextMatchingRecord
  bool ended = false;       // the search left the table
};
extern CriteriaSearch criteriaSearch;

// Compiles register 3 against register 2 at the run-time buffer's fill
// position, ending with 508, and sets the current-record offset to -1.
// False when a criteria cell names no field of the table, a register is
// invalid, the code does not fit, or the criteria would run inside the
// criteria of a database function that itself runs inside criteria: sharedErrorFlag is set and the fill
// position is back where it was. After success the fill position stands
// behind the code; the caller restores it when done with the criteria.
bool compileCriteria();
// The number of records of the compiled table.
int criteriaRecordCount();
// Moves the current-record offset by the step until the criteria accept
// a record (true) or the offset leaves the table (false, end flag set).
bool nextMatchingRecord();
// Whether the compiled criteria accept the record at `offset`; leaves the
// current-record offset there.
bool matchesCriteria(int offset);

// Code 476's rule: the field, upper-cased, against the pattern (already in
// capitals). "*" matches the rest, "?" one character, a leading "~"
// inverts; an empty field or an empty pattern never matches.
bool wildcardMatch(std::string_view field, std::string_view pattern);

// Installs the handler of code 476.
void registerCriteriaFunctions();
