// The matrix and regression commands' handler table.
#include "startup/matrixcommands.h"

#include "data/matrix.h"
#include "data/regression.h"
#include "startup/commands.h"

namespace {

// The seven numbers from 3027 to 3033 share one handler, while 3025 and 3026 have one each; a new
// number needs its own entry here to be registered.
constexpr BuiltInCommandEntry kMatrixCommands[] = {
    {3025, invertCommand},     {3026, multiplyCommand},   {3027, regressionCommand},
    {3028, regressionCommand}, {3029, regressionCommand}, {3030, regressionCommand},
    {3031, regressionCommand}, {3032, regressionCommand}, {3033, regressionCommand},
};

}  // namespace

bool registerMatrixCommands() { return registerBuiltInCommands(kMatrixCommands); }
