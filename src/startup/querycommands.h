// The data query's place in the third group of built-in commands (3015 to
// 3023) and on the READY-mode keys (F7, and Up, Down, Home and End in FIND
// mode). The commands themselves live in the data layer (data/query.h).
#pragma once

// Fills the query's slots and sets the READY-mode hooks (installBuiltInCommands calls it).
bool registerQueryCommands();
