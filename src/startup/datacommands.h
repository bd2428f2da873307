// The third group of built-in commands (3000 to 3089): the data commands,
// the file exchange commands and the screen configuration.
//
// Owns the group's registration table. The commands themselves live in
// the data layer (sort, fill, distribution, parse) and here (the DIF
// exchange, which asks through the prompts and writes through the
// exchange layer).
#pragma once

// 3000 DIF export, 3001 DIF import.
int difCommand(int number);

// Fills the third group's slots (installBuiltInCommands calls it).
bool registerDataGroupCommands();
