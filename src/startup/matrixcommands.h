// The matrix and regression commands of the third group (3025 to 3033).
//
// Owns their registration table; the commands live in the data layer
// (data/matrix.h, data/regression.h).
#pragma once

// Fills the slots of 3025 to 3033 (installBuiltInCommands calls it).
bool registerMatrixCommands();
