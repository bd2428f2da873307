// Multiple linear regression by least squares (3027 to 3033): the X, Y
// and output ranges, the intercept setting, and the computation with its
// output block.
//
// Owns the meaning of the regression settings in the store layout block
// (the three ranges, of the output only its first cell counts, and the
// intercept word) and, while a regression runs, the work matrix in store
// columns 519 to 535 (emptied again when it ends). The normal equations
// are inverted with the matrix inversion of data/matrix.h. Labels and
// results are entered as keyboard entries (screen/entry.h). With (c, r)
// the output's first cell, the block reads:
//
//          c                     c+1                 c+2   c+3   ...
//   r                            "Regression Output:"
//   r+1   "Constant"                                       b0
//   r+2   "Std Err of Y Est"                               s
//   r+3   "R Squared"                                      R2
//   r+4   "No. of Observations"                            n
//   r+5   "Degrees of Freedom"                             df
//   r+7   "X Coefficient(s)"                           b1    b2    ...
//   r+8   "Std Err of Coef."                           se1   se2   ...
//
// (the texts are messages 314 to 321 of the application's table).
#pragma once

constexpr int kMsgRegressionX = 162;
constexpr int kMsgRegressionY = 163;
constexpr int kMsgRegressionOutput = 164;
constexpr int kMsgTooFewObservations = 309;
constexpr int kMsgXNotNumeric = 312;
constexpr int kMsgYDoesNotFit = 313;
constexpr int kMsgRegressionHeading = 314;   // 314 to 321: the block's labels
constexpr int kMsgTooManyVariables = 322;

// The most X columns: the work matrix has one store column more, for the
// constant.
constexpr int kMaxRegressionVariables = 16;

// Commands 3027 to 3033.
int regressionCommand(int number);
