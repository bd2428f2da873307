// The data tables' entries in the third group's table and the hooks they
// need from start-up.
#include "startup/datatablecommands.h"

#include "data/datatable.h"
#include "screen/ready.h"
#include "startup/commands.h"
#include "startup/messages.h"

namespace {

constexpr BuiltInCommandEntry kDataTableCommands[] = {
    {3004, dataTableCommand}, {3005, dataTableCommand}, {3006, dataTableCommand},
    {3007, dataTableCommand}, {3008, dataTableCommand}, {3009, dataTableCommand},
};

}  // namespace

bool registerDataTableCommands() {
  readyHooks.repeatDataTable = repeatDataTable;
  dataTableHooks.showMessageWithName = showMessageWithName;
  return registerBuiltInCommands(kDataTableCommands);
}
