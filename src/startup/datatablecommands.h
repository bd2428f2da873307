// The data-table commands (3004 to 3009) in the third group, and F8.
//
// Owns their registration: the group's slots for the numbers, READY mode's
// F8 hook, and the message path with an appended address that the data
// tables use. The tables themselves live in the data layer
// (data/datatable.h).
#pragma once

// Fills the slots 3004 to 3009 and the hooks (installBuiltInCommands
// calls it).
bool registerDataTableCommands();
