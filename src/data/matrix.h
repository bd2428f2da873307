// Matrix algebra on worksheet ranges: inversion (3025) and multiplication
// (3026), and the in-place inversion the regression shares.
//
// Owns the meaning of the matrix settings in the store layout block (the
// matrix to invert, the two factors and the two output ranges; only an
// output range's first cell counts). Results are entered as keyboard
// entries (screen/entry.h), so protection and the edit locks apply; the
// inversion then works on the output block's records themselves, as it
// does on the regression's work matrix in the store columns above the
// sheet. Asks through the POINT mode.
#pragma once

#include <vector>

#include "store/cellentry.h"
#include "store/model.h"

constexpr int kMsgFirstMatrix = 303;
constexpr int kMsgSecondMatrix = 304;
constexpr int kMsgMatrixOutput = 305;
constexpr int kMsgMatrixToInvert = 306;
constexpr int kMsgNotSquare = 307;
constexpr int kMsgSingular = 308;
constexpr int kMsgMatricesDoNotFit = 310;
constexpr int kMsgNotNumeric = 311;

// The largest matrix the inversion takes (its row permutation table).
constexpr int kMaxInvertOrder = 256;

// Inverts the n x n matrix `a` (row after row) in place by elimination
// with scaled partial pivoting. False when it is singular: a row of
// zeros, a pivot column without a non-zero entry, or a pivot whose scaled
// size falls below 1e-11 of the largest so far; `a` then holds what the
// elimination had reached (rows in their first order).
bool invertMatrix(std::vector<double>& a, int n);

// The same on the n x n block of records whose top-left cell is (column,
// row), in any store column: every cell of the block must be a record
// holding a number (false otherwise, nothing written). Every cell ends as
// a real, failure or not.
bool invertInPlace(int column, int row, int n);

// Every cell of the range exists, is no label, and holds a value (no
// empty, ERR or NA cell).
bool rangeIsNumeric(const CellRange& range);
// The number a cell holds; 0 when it holds none.
double cellNumber(int column, int row);

// A computed number as a keyboard entry would hold it; ERR when it is no
// finite number.
EntryValue computedEntry(double value);

// Commands 3025 and 3026: 0, or 2 when left at the first prompt.
int invertCommand(int number);
int multiplyCommand(int number);
