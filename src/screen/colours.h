// The colour table: 34 one-byte text attributes, each with a fixed role.
//
// Owns the active table that every drawing module reads by entry number
// and the names of the entries' roles. The table is filled from one of the
// three sets of the application's settings block (store/settings.h); it
// reads that block and changes nothing else.
#pragma once

#include <cstdint>

#include "store/settings.h"

constexpr int kColourEntries = kColourSetBytes;   // 34

// Entry numbers by role (entries 23..31 serve menus and dialogs, 32 and 33
// are stored and settable but never drawn with).
enum ColourEntry : int {
  kColourWorksheet = 0,          // worksheet text, blank areas, the bottom line
  kColourUnprotected = 1,
  kColourPointer = 2,            // also the POINT-mode range highlight
  kColourPointerUnprotected = 3,
  kColourChooserBar = 4,
  kColourPanel = 5,              // control panel lines, the indicator on row 1
  kColourEntryRange = 6,         // the range being entered; edit areas
  kColourFrame = 7,              // column letters, row numbers, custom headings
  kColourStatus = 8,             // status indicators on the bottom line
  kColourIndicator = 9,
  kColourDialog10 = 10,
  kColourWait = 11,              // WAIT, error messages, the macro-halt box
  kColourMenu = 12,
  kColourDialog13 = 13,
  kColourDetached = 14,          // cells whose formula is detached
  kColourStyleMarked = 15,       // cells whose style has attrWord 0x0400
  kColourPointerStop = 16,
  kColourHighRow = 17,           // leading characters of row numbers from 10000
  kColourLoadMessage = 18,
  kColourHelp19 = 19,
  kColourHelp20 = 20,
  kColourHelp21 = 21,
  kColourBoxFrame = 22,
  kColourFirstMenu = 23,
  kColourLastMenu = 31,
  kColourSpare32 = 32,
  kColourSpare33 = 33,
};

struct ColourTable {
  uint8_t entry[kColourEntries];
  ColourSet set;
};
extern ColourTable colourTable;

// Copies set `set` of `settings` into the active table (a set the block is
// too short for gives zeros, as the settings read them).
void activateColourSet(const ApplicationSettings& settings, ColourSet set);
// The attribute of an entry; an entry outside 0..33 gives entry 0's.
uint8_t colourAttribute(int entry);
// Changes one entry (the colour commands); false outside 0..33.
bool setColourEntry(int entry, uint8_t attribute);
