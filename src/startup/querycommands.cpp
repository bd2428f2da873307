// The data query's command table and READY-mode hooks.
#include "startup/querycommands.h"

#include "data/query.h"
#include "screen/ready.h"
#include "startup/commands.h"

namespace {

// Sends all nine query command numbers to the one handler queryCommand. Registration also points
// the READY-mode hooks at the query functions; a reset of the engine empties readyHooks, so it
// must run again afterwards.
constexpr BuiltInCommandEntry kQueryCommands[] = {
    {kQuerySetInput, queryCommand}, {kQuerySetCriteria, queryCommand}, {kQuerySetOutput, queryCommand},
    {kQueryFind, queryCommand},     {kQueryExtract, queryCommand},     {kQueryUnique, queryCommand},
    {kQueryDelete, queryCommand},   {kQueryLeave, queryCommand},       {kQueryClear, queryCommand},
};

}  // namespace

bool registerQueryCommands() {
  readyHooks.repeatQuery = repeatLastQuery;
  readyHooks.findMove = findMove;
  return registerBuiltInCommands(kQueryCommands);
}
